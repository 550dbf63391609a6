#!/usr/bin/env bash
# Drives the Windows window (varnick.exe from an unpacked package) under Wine in Xvfb, as
# a user would: the window "Varnick" appears at 400x200; "Convert Kits" without a folder
# shows the box; a folder chosen through the chooser is converted and the completion box
# shows at the end; "Exit" ends the process with 0; last, the window in Spanish and in
# Arabic, the system's language given through the locale. Screenshots land in WORK.
# Wine without a window manager: its folder chooser is called "Select Folder", a first
# click into an inactive window only activates it, and keys reach a window only after a
# click into it, so buttons are pressed with the mouse.
# Usage: scripts/windows-window-check.sh APP_FOLDER WORK   (WINEPREFIX set by the caller)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=$(cd "${1:?the unpacked package folder}" && pwd)
work=${2:?a work folder}
linux_build=${VARNICK_BUILD_DIR:-$root/build}
# The title bar's close, as the system sends it (tests/windows/close_window.cpp).
close_window=${VARNICK_CLOSE_WINDOW:-$root/build-win/base/tests/windows/close-window.exe}
read -r -a run <<<"${VARNICK_WINE_RUN:-}"
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$work"
log="$work/steps.log"

cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() {
  shot "failure"
  echo "windows window-check: $*; screenshots and steps in $work" >&2
  exit 1
}
step() { echo "$*" >>"$log"; }
n=0
shot() {
  n=$((n + 1))
  "$linux_build/tools/grab-screen" "$work/$(printf %02d "$n")-$1.png" 2>/dev/null || true
}

source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
start_xvfb "$work"

# The windows now shown whose name matches, one id per line.
windows_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths="$1"
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The newest window named $1 that is not among the ids in $2; prints its id. (The
# progress dialog of a run is named Varnick too and may linger after the box came.)
new_window() {
  local id
  for id in $(windows_named "$1" | sort -rn); do
    grep -qx "$id" <<<"${2:-}" || { echo "$id"; return 0; }
  done
  return 1
}
shown() { windows_named . | grep -qx "$1"; }
gone() { ! shown "$1"; }
# Presses the point x,y of window $1 until the check after it holds: a first click into
# an inactive window only activates it, so a second one may be needed.
press() {
  local window="$1" x="$2" y="$3"
  shift 3
  for _ in 1 2 3; do
    xdotool mousemove --window "$window" "$x" "$y" click 1 2>/dev/null || true
    wait_for 30 "$@" && return 0
  done
  return 1
}
geometry() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"; }
box_ok() {  # the OK button of a message box sits at its bottom right
  xdotool mousemove --window "$1" $(($(geometry "$1" WIDTH) - 50)) $(($(geometry "$1" HEIGHT) - 22)) click 1
}
new_box() { box=$(new_window '^Varnick$' "$main") || return 1; }

# A uni folder to convert, beside the package as a user's would be.
"$linux_build/tools/make-kits" sample "$work/uni"
uni_windows="Z:$(echo "$work/uni" | tr / '\\')"

(cd "$app" && exec "${run[@]}" wine "$app/varnick.exe" >"$work/varnick.out" 2>"$work/varnick.err") &
app_pid=$!
wait_for 300 new_window '^Varnick$' >/dev/null || fail "no window named Varnick appeared"
main=$(new_window '^Varnick$')
sleep 1
shot "window"
[ "$(geometry "$main" WIDTH)x$(geometry "$main" HEIGHT)" = 400x200 ] ||
  fail "the window is $(geometry "$main" WIDTH)x$(geometry "$main" HEIGHT), not 400x200"
step "window $main 400x200 at $(geometry "$main" X),$(geometry "$main" Y)"

# "Convert Kits" (top-left corner at 160,110) without a folder: the error box.
press "$main" 190 120 new_box || fail "Convert Kits without a folder showed no box"
sleep 0.5
shot "no-folder-box"
step "box $box for the missing folder"
for _ in 1 2 3; do box_ok "$box"; wait_for 20 gone "$box" && break; done
gone "$box" || fail "the box did not close with OK"

# "Select an uni Folder" (140,50): Wine's folder chooser. The folder is typed into its
# name field (430,445 from its corner) and taken with its first button (656,472).
chooser_open() { chooser=$(new_window 'Select Folder|Please select your uni') || return 1; }
press "$main" 160 60 chooser_open || fail "no folder chooser appeared"
sleep 1
step "chooser $chooser $(geometry "$chooser" WIDTH)x$(geometry "$chooser" HEIGHT)"
press "$chooser" 430 445 true
xdotool mousemove --window "$chooser" 430 445 click 1
xdotool type --delay 20 "$uni_windows"
sleep 0.5
shot "chooser"
press "$chooser" 656 472 gone "$chooser" || fail "the chooser did not take the folder"
sleep 1
shot "folder-chosen"
"$linux_build/tools/grab-screen" "$work/window.png" "$(geometry "$main" X)" "$(geometry "$main" Y)" 400 200 || true

# "Convert Kits": the run (with a progress dialog, also named Varnick), then the
# completion box.
press "$main" 190 120 new_box || fail "Convert Kits on the folder started nothing"
converted() {  # every PES6 kit's PNG header says 1024 wide
  local kit
  for kit in "001 Lions FC/home.png" "001 Lions FC/away.png" "002 Harbour United/home.png" \
             "002 Harbour United/gk/keeper.png"; do
    [ "$(od -An -tu1 -j16 -N4 "$work/uni/$kit" | tr -s ' ')" = " 0 0 4 0" ] || return 1
  done
}
wait_for 600 converted || fail "the kits were not converted"
wait_for 100 test -s "$work/uni/log.txt" || fail "no log.txt"
# The progress dialog goes, the box comes: a new window that stays.
completion_box() {
  local first
  new_box && first=$box && sleep 2 && new_box && [ "$box" = "$first" ] && shown "$box"
}
wait_for 100 completion_box || fail "no completion box"
shot "completion-box"
step "completion box $box"
grep -q 'small.png'"'"' 256x256 is not supported' "$work/uni/log.txt" || fail "no log line for the small kit"
for _ in 1 2 3; do box_ok "$box"; wait_for 20 gone "$box" && break; done
gone "$box" || fail "the completion box did not close with OK"

# "Exit" (180,140): the program ends with 0.
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
exit_with_zero() {  # WHEN
  press "$main" 190 150 ended || fail "Exit did not end the program$1"
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "the program ended with $status$1"
}
exit_with_zero ""
echo "windows window-check: varnick.exe under Wine: the window \"Varnick\" at 400x200, the box without a folder," \
  "a folder chosen in \"Select Folder\" and converted, the completion box, and Exit with 0"

# A folder given at the start, as Explorer gives a folder dropped on varnick.exe: chosen
# without the chooser. Its preview opened and closed; "Keep the originals" (250,80) ticked, "Convert Kits" twice, then "Put
# Back..." (10,140) -> "Put Back Everything Since the First Kept Run" (the menu's first entry, below the
# button), "Yes" (left of "No", the default, at a box's bottom right), OK: the folder is
# as before the first run, byte for byte, with its times.
"$linux_build/tools/make-kits" sample "$work/uni2"
find "$work/uni2" -type f -exec touch -d '2024-02-29 12:34:56.789' {} +
cp -a "$work/uni2" "$work/uni2-before"
files_state() { (cd "$1" && find . -type f -printf '%P %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
(cd "$app" && exec "${run[@]}" wine "$app/varnick.exe" "Z:$(echo "$work/uni2" | tr / '\\')" \
  >"$work/varnick2.out" 2>"$work/varnick2.err") &
app_pid=$!
wait_for 300 new_window '^Varnick$' >/dev/null || fail "no window when started with a folder"
main=$(new_window '^Varnick$')
sleep 1
shot "started-with-folder"
# "Put Back..." (10,140) -> "Preview...", the menu's last entry: the preview of the folder
# opens, shows its list and the first kit's sheet, and its Close button (at its bottom
# right) closes it; the folder is as it was.
ids_before=$(windows_named .)
menu_open() { menu=$(new_window . "$ids_before") || return 1; }
press "$main" 40 150 menu_open || fail "\"Put Back...\" showed no menu for the preview"
sleep 0.5
xdotool mousemove --window "$menu" 40 $(($(geometry "$menu" HEIGHT) - 12)) click 1
preview_open() { preview=$(new_window '^Preview of ' "") || return 1; }
wait_for 100 preview_open || fail "\"Preview...\" opened no preview"
sleep 3
shot "preview"
step "preview $preview $(geometry "$preview" WIDTH)x$(geometry "$preview" HEIGHT)"
press "$preview" $(($(geometry "$preview" WIDTH) - 50)) $(($(geometry "$preview" HEIGHT) - 24)) gone "$preview" ||
  fail "the preview's Close did not close it"
[ "$(files_state "$work/uni2")" = "$(files_state "$work/uni2-before")" ] || fail "the preview changed the folder"
step "the preview opened from the Put Back menu and closed with Close; the folder as it was"
press "$main" 258 88 true
sleep 0.5
shot "keep-ticked"
press "$main" 190 120 new_box || fail "Convert Kits on the folder given at the start started nothing"
converted_2() { [ "$(od -An -tu1 -j16 -N4 "$work/uni2/001 Lions FC/home.png" | tr -s ' ')" = " 0 0 4 0" ]; }
wait_for 600 converted_2 || fail "the folder given at the start was not converted"
wait_for 100 completion_box || fail "no completion box after the run with the originals kept"
shot "completion-with-originals"
originals=$(ls -d "$work"/uni2\ \(originals\ * 2>/dev/null | head -n1)
[ -n "$originals" ] && [ -f "$originals/001 Lions FC/home.png" ] || fail "no folder of originals beside uni2"
for _ in 1 2 3; do box_ok "$box"; wait_for 20 gone "$box" && break; done
gone "$box" || fail "the completion box did not close with OK"
step "originals kept in $originals"

# A second run over the same folder logs the converted kits as 1024x512 and keeps the
# log's original in the same folder of originals, whose kits stay the first run's.
log_lines() { grep -c logfile "$work/uni2/log.txt" 2>/dev/null || true; }
lines_before=$(log_lines)
more_lines() { [ "$(log_lines)" -gt "$lines_before" ]; }
press "$main" 190 120 new_box || fail "a second Convert Kits started nothing"
wait_for 600 more_lines || fail "the second run logged nothing"
wait_for 100 completion_box || fail "no completion box after the second run"
for _ in 1 2 3; do box_ok "$box"; wait_for 20 gone "$box" && break; done
gone "$box" || fail "the second completion box did not close with OK"
[ "$(ls -d "$work"/uni2\ \(originals\ * | wc -l)" = 1 ] || fail "the second run made a folder of originals of its own"
step "a second run kept its originals in the same folder"

menu_shown() { [ "$(windows_named . | wc -l)" -gt "$windows_before" ]; }
windows_before=$(windows_named . | wc -l)
press "$main" 40 150 menu_shown || fail "\"Put Back...\" showed no menu"
sleep 0.5
shot "put-back-menu"
press "$main" 60 182 new_box || fail "\"Put Back Everything Since the First Kept Run\" asked nothing"
sleep 0.5
shot "put-back-question"
question=$box
xdotool mousemove --window "$question" $(($(geometry "$question" WIDTH) - 135)) $(($(geometry "$question" HEIGHT) - 22)) click 1
restored() { [ "$(files_state "$work/uni2")" = "$(files_state "$work/uni2-before")" ]; }
wait_for 300 restored || { shot "not-restored"; fail "the folder was not put back as it was:
$(diff <(files_state "$work/uni2-before") <(files_state "$work/uni2") | head -n 20)"; }
wait_for 100 completion_box || fail "no box after putting back"
shot "put-back-done"
for _ in 1 2 3; do box_ok "$box"; wait_for 20 gone "$box" && break; done
exit_with_zero " after putting back"
# The title bar's close during a long run, as a user presses it (the system sends the
# main window SC_CLOSE, here from close-window.exe): the run stops within one file, the
# window closes and the program ends; every kit is whole, converted or not, and no
# temporary file is left.
"$linux_build/tools/make-kits" many "$work/long" 3000 >/dev/null
(cd "$app" && exec "${run[@]}" wine "$app/varnick.exe" "Z:$(echo "$work/long" | tr / '\\')" \
  >"$work/varnick3.out" 2>"$work/varnick3.err") &
app_pid=$!
wait_for 300 new_window '^Varnick$' >/dev/null || fail "no window for the long run"
main=$(new_window '^Varnick$')
sleep 1
touch "$work/long.started"
press "$main" 190 120 new_box || fail "Convert Kits on the long folder started nothing"
source "$(dirname "${BASH_SOURCE[0]}")/lib/stopped-run.sh"
wait_for 600 kit_replaced "$work/long" "$work/long.started" || fail "the long run converted nothing"
"${run[@]}" wine "$close_window" Varnick || fail "close-window found no main window named Varnick"
step "the title bar's close pressed during the long run"
timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the title bar's close did not stop the run and close the window"
wait "$app_pid" || true
app_pid=""
converted=$(stopped_run_kits "$work/long" 2>"$work/long.err") || fail "$(cat "$work/long.err")"
echo "windows window-check: the title bar's close during a run stopped it after $converted of 3000 kits and" \
  "closed the window"

# The window in English, Spanish and Arabic: Wine gives a Windows program the language of
# the system it runs on, from the locale (made here, in the check's own folder, as LOCPATH
# lets a program find it). Started alike, the translated windows differ from the English
# one, pixel for pixel, and from each other (the pictures show how: Arabic right to left).
mkdir -p "$work/locale"
for language in en_US es_ES ar_EG; do
  localedef -i "$language" -f UTF-8 "$work/locale/$language.UTF-8" >/dev/null 2>&1 ||
    [ -d "$work/locale/$language.UTF-8" ] || fail "no $language locale could be made (package locales)"
  (cd "$app" && exec env LOCPATH="$work/locale" LC_ALL="$language.UTF-8" LANG="$language.UTF-8" \
    "${run[@]}" wine "$app/varnick.exe" >"$work/varnick-$language.out" 2>"$work/varnick-$language.err") &
  app_pid=$!
  wait_for 300 new_window '^Varnick$' >/dev/null || fail "no window in $language"
  main=$(new_window '^Varnick$')
  sleep 1
  shot "window-$language"
  mkdir -p "$work/in-$language"
  "$linux_build/tools/grab-screen" "$work/in-$language/window.png" "$(geometry "$main" X)" "$(geometry "$main" Y)" \
    "$(geometry "$main" WIDTH)" "$(geometry "$main" HEIGHT)" || fail "no picture of the window in $language"
  step "window in $language $(geometry "$main" WIDTH)x$(geometry "$main" HEIGHT)"
  "${run[@]}" wine "$close_window" Varnick || fail "close-window found no window named Varnick in $language"
  timeout 30 tail --pid="$app_pid" -f /dev/null || fail "the window in $language did not close"
  wait "$app_pid" || true
  app_pid=""
done
for pair in "en_US es_ES" "en_US ar_EG" "es_ES ar_EG"; do
  read -r one other <<<"$pair"
  ! "$linux_build/tools/compare-kits" "$work/in-$one" "$work/in-$other" >/dev/null 2>&1 ||
    fail "the window in $other looks as in $one: not translated"
done
echo "windows window-check: the window comes up in Spanish and in Arabic on systems of those languages"

echo "windows window-check: varnick.exe FOLDER starts with the folder chosen; its preview opened from the" \
  "Put Back menu and closed, the folder as it was; \"Keep the originals\" kept the" \
  "originals of two runs in one folder beside it, and \"Put Back Everything Since the First Kept Run\" gave back" \
  "the folder as it was, times too"
