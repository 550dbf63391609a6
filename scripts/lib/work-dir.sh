# Work folders the scripts make and empty again. A script removes only a folder that a
# script made: one that carries the marker file below. Source this file, then:
#   fresh_work_dir DIR   makes DIR anew (removing the one a script made before) and marks it
fresh_work_dir() {
  local dir="$1" marker=".varnick-work-folder"
  if [ -e "$dir" ] && [ ! -e "$dir/$marker" ]; then
    echo "$(basename "$0"): $dir is in the way: it was not made by Varnick's scripts, so it is left as it is;" \
         "move it away, or choose another folder" >&2
    exit 1
  fi
  rm -rf --one-file-system "$dir"
  mkdir -p "$dir"
  : >"$dir/$marker"
}
