#!/usr/bin/env bash
# Starts the real window under Xvfb with a window manager (openbox), checks that it is
# named "Varnick" and is 400 x 200; presses "Convert Kits" without a folder, dismisses the
# box with Enter and presses Space: the focus is back on "Convert Kits" (the box comes
# again), not on "Set model = 0"; clicks "Exit" and checks that the program ends with 0;
# opens the preview from the keyboard and closes it, and exits with it open;
# then starts it again and ends it as a logout or a kill would (SIGTERM): 143. Then the
# same program without its platform plugins (the toolkit's own message), without any
# display (one line, exit 2) and under a headless Wayland compositor
# (scripts/lib/session-checks.sh); last, the title bar's close during a run on Wayland
# (scripts/wayland-window-check.sh), and pictures of the window in each of its languages
# (scripts/language-screenshots.sh, into BUILD_DIR/screenshots/).
# Usage: scripts/window-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
app="$build/src/gui/varnick"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$work"
# What the window remembers goes to the check's own folder, never the user's.
export XDG_CONFIG_HOME="$work/config"
# The checks find the window's controls and boxes by their English names, whatever the
# language of the system they run on.
export LANGUAGE=en
# A window manager, as on a desktop: it activates the window again when a box closes.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!

"$build/tools/make-kits" sample "$work/uni"
cp "$(dirname "${BASH_SOURCE[0]}")/../data/template_pes5_1024x512.png" "$work/"
(cd "$work" && exec "$app") &
app_pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) || { echo "window-check: no window named Varnick appeared" >&2; exit 1; }
geometry=$(xdotool getwindowgeometry --shell "$wid")
eval "$geometry"
if [ "$WIDTH" != 400 ] || [ "$HEIGHT" != 200 ]; then
  echo "window-check: the window is ${WIDTH}x${HEIGHT}, not 400x200" >&2
  exit 1
fi

# The focus after a run: the uni folder typed into the chooser ("Select an uni Folder" at
# 140,50), "Convert Kits" (160,110) pressed, the completion box dismissed with Enter; then
# Space must press "Convert Kits" again (a second run, a second box), not tick the box.
varnick_windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
wait_windows() {  # NAME COUNT
  for _ in $(seq 100); do [ "$(varnick_windows "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" 150 60 click 1
wait_windows 'Please select your uni' 1 || { echo "window-check: no folder chooser appeared" >&2; exit 1; }
sleep 0.5
xdotool type --delay 10 "$work/uni"
xdotool key Return
wait_windows 'Please select your uni' 0 || { echo "window-check: the chooser did not take the folder" >&2; exit 1; }
sleep 0.3
xdotool mousemove --window "$wid" 190 120 click 1
for round in 1 2; do
  # The progress box comes and goes; the completion box stays.
  for _ in $(seq 100); do
    [ -s "$work/uni/log.txt" ] && [ "$(varnick_windows '^Varnick$')" = 2 ] && sleep 0.5 &&
      [ "$(varnick_windows '^Varnick$')" = 2 ] && break
    sleep 0.1
  done
  [ "$(varnick_windows '^Varnick$')" = 2 ] || { echo "window-check: run $round showed no completion box" >&2; exit 1; }
  xdotool key Return
  wait_windows '^Varnick$' 1 || { echo "window-check: Enter did not dismiss the box" >&2; exit 1; }
  sleep 0.3
  [ "$round" = 2 ] && break
  rm "$work/uni/log.txt"
  xdotool key space
done
grep -q "model = 28" "$work/uni/001 Lions FC/config.txt" ||
  { echo "window-check: Space ticked Set model = 0: the kit text file was rewritten" >&2; exit 1; }
echo "window-check: after a run's box, Space presses Convert Kits again; Set model = 0 stays clear"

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

# By the keyboard alone, as someone who does not use a mouse would: the program started
# with a folder (chosen without the chooser), Tab to "Keep the originals", Space, Tab to
# "Convert Kits", Space; Enter on the box; Alt+P for "Put Back...", Down and Enter for
# "Put Back Everything Since the First Kept Run", Alt+Y for Yes (No is the default), Enter on the box. The folder
# is then as before the run: names, bytes, times and permissions.
"$build/tools/make-kits" sample "$work/uni3"
find "$work/uni3" -type f -exec touch -d '2024-02-29 12:34:56.789' {} +
chmod 0640 "$work/uni3/001 Lions FC/home.png"
tree_state() { (cd "$1" && find . -printf '%P %y %m %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(tree_state "$work/uni3")
(cd "$work" && exec "$app" "$work/uni3") &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  { echo "window-check: no window when started with a folder" >&2; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || true
sleep 0.5
# Tab goes as the controls stand: Select, Set model, Keep, Convert; their Alt keys too.
xdotool key Tab Tab space Tab space
for _ in $(seq 200); do
  [ -s "$work/uni3/log.txt" ] && [ "$(varnick_windows '^Varnick$')" = 2 ] && sleep 0.5 &&
    [ "$(varnick_windows '^Varnick$')" = 2 ] && break
  sleep 0.1
done
originals=$(ls -d "$work"/uni3\ \(originals\ * 2>/dev/null | head -n1)
[ -n "$originals" ] || { echo "window-check: Keep the originals kept nothing beside the folder" >&2; exit 1; }
[ "$(tree_state "$work/uni3")" != "$before" ] || { echo "window-check: the run changed nothing" >&2; exit 1; }
xdotool key Return
wait_windows '^Varnick$' 1 || { echo "window-check: Enter did not dismiss the completion box" >&2; exit 1; }
sleep 0.3
xdotool key alt+p
sleep 0.5
xdotool key Down Return
wait_windows '^Varnick$' 2 || { echo "window-check: Put Back Everything Since the First Kept Run asked nothing" >&2; exit 1; }
sleep 0.3
xdotool key alt+y
for _ in $(seq 100); do [ "$(tree_state "$work/uni3")" = "$before" ] && break; sleep 0.1; done
[ "$(tree_state "$work/uni3")" = "$before" ] || {
  echo "window-check: the folder was not put back as it was:" >&2
  diff <(echo "$before") <(tree_state "$work/uni3") | head -n 20 >&2
  exit 1
}
sleep 0.5
xdotool key Return
wait_windows '^Varnick$' 1 || { echo "window-check: Enter did not dismiss the box after putting back" >&2; exit 1; }
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
echo "window-check: by the keyboard alone, a folder given at the start kept its originals and was put back as it was"
# The preview, from the keyboard: Alt+P, Up to "Preview...", Return; Down moves in its
# list, Escape closes it. Opened again, "Exit" on the window ends the program with the
# preview open. The folder is as before: names, bytes, times and permissions.
"$build/tools/make-kits" sample "$work/uni4"
find "$work/uni4" -type f -exec touch -d '2024-02-29 12:34:56.789' {} +
before=$(tree_state "$work/uni4")
(cd "$work" && exec "$app" "$work/uni4") &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  { echo "window-check: no window for the preview" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/lib/preview.sh"
preview=$(open_preview "$wid") || { echo "window-check: Alt+P, Up, Return opened no preview" >&2; exit 1; }
sleep 1
xdotool key Down Down Escape
wait_windows '^Preview of ' 0 || { echo "window-check: Escape did not close the preview" >&2; exit 1; }
open_preview "$wid" >/dev/null || { echo "window-check: the preview did not open a second time" >&2; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool mousemove --window "$wid" 190 150 click 1
status=0
timeout 10 tail --pid="$app_pid" -f /dev/null || { echo "window-check: Exit with the preview open did not end the program" >&2; exit 1; }
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || { echo "window-check: Exit with the preview open ended the program with $status" >&2; exit 1; }
[ "$(tree_state "$work/uni4")" = "$before" ] || {
  echo "window-check: the preview changed the folder:" >&2
  diff <(echo "$before") <(tree_state "$work/uni4") | head -n 20 >&2
  exit 1
}
echo "window-check: the preview opened from the keyboard, closed with Escape, and Exit with it open ended the program with 0; the folder is as it was"
# The title bar's close during a long run, pressed as a user presses it (a click on the
# window manager's close button, which sends WM_DELETE_WINDOW): the run stops within one
# file, the window closes and the program ends; every kit is whole, converted or not.
"$build/tools/make-kits" many "$work/long" 3000 >/dev/null
(cd "$work" && exec "$app" "$work/long") &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  { echo "window-check: no window for the long run" >&2; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || true
sleep 0.5
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X/{print "cx="$4} /Absolute upper-left Y/{print "cy="$4} /Width:/{print "cw="$2}')"
top=$(xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *[0-9]*, *[0-9]*, *\([0-9]*\),.*/\1/p')
touch "$work/long.started"
xdotool mousemove --window "$wid" 190 120 click 1
# Pressed once the run has replaced its first kit.
source "$(dirname "${BASH_SOURCE[0]}")/lib/stopped-run.sh"
wait_for_kit_replaced "$work/long" "$work/long.started" || true
# The close button: the last one on the title bar, at its right end.
xdotool mousemove "$((cx + cw - top / 2 - 1))" "$((cy - top / 2))" click 1
timeout 20 tail --pid="$app_pid" -f /dev/null || { echo "window-check: the title bar's close did not stop the run and close the window" >&2; exit 1; }
wait "$app_pid" || true
app_pid=""
converted=$(stopped_run_kits "$work/long" 2>"$work/long.err") || { echo "window-check: $(cat "$work/long.err")" >&2; exit 1; }
echo "window-check: the title bar's close during a run stopped it after $converted of 3000 kits and closed the window"
# The README's first command: scripts/run.sh opens the window on its ready sample, so
# that "Convert Kits" converts it at once.
VARNICK_BUILD_DIR="$build" "$(dirname "${BASH_SOURCE[0]}")/run.sh" >"$work/run.log" 2>&1 &
app_pid=$!
wid=$(timeout 120 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  { echo "window-check: scripts/run.sh opened no window:" >&2; tail -n 5 "$work/run.log" >&2; exit 1; }
xdotool windowactivate --sync "$wid" 2>/dev/null || true
sleep 0.5
xdotool mousemove --window "$wid" 190 120 click 1
wait_windows '^Varnick$' 2 || { echo "window-check: Convert Kits in scripts/run.sh's window showed no box" >&2; exit 1; }
[ -s "$build/try-it/uni/log.txt" ] ||
  { echo "window-check: Convert Kits in scripts/run.sh's window did not convert its sample" >&2; exit 1; }
xdotool key Return
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
echo "window-check: scripts/run.sh opened the window on its sample, and Convert Kits converted it"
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

source "$(dirname "${BASH_SOURCE[0]}")/lib/session-checks.sh"
check_plugin_failure_with_display "$app" "$work" | sed 's/^/window-check: /'
check_without_display "$app" "$work" | sed 's/^/window-check: /'
check_on_wayland "$app" "$work" | sed 's/^/window-check: /'
# On Wayland, the title bar the window draws itself: its close during a run.
"$(dirname "${BASH_SOURCE[0]}")/wayland-window-check.sh" "$build"
# The window in each of its languages, pictured.
"$(dirname "${BASH_SOURCE[0]}")/language-screenshots.sh" "$build"
