# This checkout's files, for a build somewhere else. Source this file, then:
#   checkout_copy DEST   copies the files git sees (committed or not) into DEST; outside a
#                        git checkout, everything but the build folders

checkout_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

checkout_copy() {
  mkdir -p "$1"
  if git -C "$checkout_dir" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$checkout_dir" && git ls-files -z --cached --others --exclude-standard |
      xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} | tar --null -T - -cf -) | tar -xf - -C "$1"
  else
    (cd "$checkout_dir" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$1"
  fi
}
