#!/usr/bin/env bash
# The window on Wayland as a user meets it: weston, on its X11 backend inside Xvfb so that
# a pointer can press what the window draws itself (on Wayland the toolkit draws the title
# bar and its close button), shows the window; "Convert Kits" starts a run over 3,000 kits
# and the title bar's close, pressed during it, stops the run within one file, closes the
# window and ends the program; every kit is whole, converted or not, and no temporary file
# is left. The compositor places the window where it likes: a screenshot finds it.
# Usage: scripts/wayland-window-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
app="$build/src/gui/varnick"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "wayland window-check: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$work"
export XDG_CONFIG_HOME="$work/config"
# A plain background and no panel, so that the window is all that is drawn.
cat >"$work/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
INI
weston --backend=x11-backend.so --socket=varnick-check --config="$work/weston.ini" --width=1024 --height=768 \
  >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/varnick-check" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/varnick-check" ] || fail "weston did not start: $(tail -n 3 "$work/weston.log")"

"$build/tools/make-kits" many "$work/long" 3000 >/dev/null
(cd "$work" && WAYLAND_DISPLAY=varnick-check QT_QPA_PLATFORM=wayland exec "$app" "$work/long") \
  >"$work/app.log" 2>&1 &
app_pid=$!
# The window, as drawn: its frame (X Y WIDTH HEIGHT) on the screen.
window_box() {
  "$build/tools/grab-screen" "$work/shot.png" 0 0 1024 768 2>/dev/null && "$build/tools/find-window" "$work/shot.png"
}
xdotool mousemove 1200 780  # the pointer outside the compositor's output
box=""
for _ in $(seq 100); do
  box=$(window_box || true)
  read -r _ _ w h <<<"${box:-0 0 0 0}"
  [ "$w" -ge 400 ] && [ "$h" -ge 200 ] && break
  sleep 0.2
done
sleep 1
box=$(window_box) || fail "no window was drawn"
read -r x y w h <<<"$box"
[ "$w" -ge 400 ] && [ "$h" -ge 200 ] || fail "the window drawn is ${w}x${h}"
# The toolkit's frame: an even border round the 400 x 200 window, the title bar above it,
# the close button at the title bar's right end.
border=$(((w - 400) / 2))
left=$((x + border)) top=$((y + h - border - 200))
touch "$work/long.started"
xdotool mousemove $((left + 190)) $((top + 120)) click 1  # "Convert Kits"
source "$(dirname "${BASH_SOURCE[0]}")/lib/stopped-run.sh"
wait_for_kit_replaced "$work/long" "$work/long.started" || fail "Convert Kits started no run"
xdotool mousemove $((x + w - border - 15)) $((y + (top - y) / 2)) click 1
timeout 20 tail --pid="$app_pid" -f /dev/null || fail "the title bar's close did not stop the run and close the window"
wait "$app_pid" || true
app_pid=""
converted=$(stopped_run_kits "$work/long" 2>"$work/long.err") || fail "$(cat "$work/long.err")"
echo "wayland window-check: the title bar's close, drawn by the window on weston, stopped a run after" \
  "$converted of 3000 kits and closed the window"
