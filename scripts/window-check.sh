#!/usr/bin/env bash
# Starts the real window under Xvfb, checks that it is named "Varnick" and is 400 x 200,
# clicks "Exit" and checks that the program ends with 0; then starts it again and ends it
# as a logout or a kill would (SIGTERM), which must close it with 143.
# Usage: scripts/window-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
app="$build/src/gui/varnick"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$work"

(cd "$work" && exec "$app") &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) || { echo "window-check: no window named Varnick appeared" >&2; exit 1; }
geometry=$(xdotool getwindowgeometry --shell "$wid")
eval "$geometry"
if [ "$WIDTH" != 400 ] || [ "$HEIGHT" != 200 ]; then
  echo "window-check: the window is ${WIDTH}x${HEIGHT}, not 400x200" >&2
  exit 1
fi

# "Exit" has its top-left corner at 180,140; click a little inside it.
xdotool mousemove --window "$wid" 190 150 click 1
status=0
timeout 10 tail --pid="$app_pid" -f /dev/null || { echo "window-check: Exit did not end the program" >&2; exit 1; }
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" != 0 ]; then
  echo "window-check: the program ended with $status" >&2
  exit 1
fi
echo "window-check: the window \"Varnick\" is 400x200 and Exit ended it with 0"

# A kill or a logout: the window closes and the program ends with 128 + SIGTERM.
(cd "$work" && exec "$app") &
app_pid=$!
timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' >/dev/null ||
  { echo "window-check: no window appeared the second time" >&2; exit 1; }
kill -TERM "$app_pid"
status=0
timeout 10 tail --pid="$app_pid" -f /dev/null || { echo "window-check: SIGTERM did not end the program" >&2; exit 1; }
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 143 ] || { echo "window-check: SIGTERM ended the program with $status, not 143" >&2; exit 1; }
echo "window-check: SIGTERM closed the window and ended the program with 143"
