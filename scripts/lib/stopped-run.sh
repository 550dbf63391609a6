# The long run the window checks stop with the title bar's close. Source this file, then:
# kit_replaced FOLDER STARTED   true once a kit below FOLDER is newer than the file STARTED
# wait_for_kit_replaced FOLDER STARTED   waits up to 20 s for that
# stopped_run_kits FOLDER       prints how many of the kits below FOLDER (*/*.png) were
#                               converted; says why on standard error and fails when one
#                               is neither converted (1024 wide) nor untouched (512), when
#                               none is untouched (the run went on to its end), or when a
#                               temporary file is left
kit_replaced() { [ -n "$(find "$1" -name '*.png' -newer "$2" -print -quit)" ]; }
wait_for_kit_replaced() {
  for _ in $(seq 400); do
    kit_replaced "$1" "$2" && return 0
    sleep 0.05
  done
  return 1
}
stopped_run_kits() {
  local kit converted=0 untouched=0
  for kit in "$1"/*/*.png; do
    case "$(od -An -tu1 -j16 -N4 "$kit" | awk '{print $1*16777216+$2*65536+$3*256+$4}')" in
      1024) converted=$((converted + 1)) ;;
      512) untouched=$((untouched + 1)) ;;
      *) echo "$kit is neither converted nor untouched" >&2; return 1 ;;
    esac
  done
  [ "$untouched" -gt 0 ] || { echo "the run went on to the end after the title bar's close" >&2; return 1; }
  [ -z "$(find "$1" -name '.varnick-*')" ] || { echo "the stopped run left a temporary file" >&2; return 1; }
  echo "$converted"
}
