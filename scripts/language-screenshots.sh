#!/usr/bin/env bash
# Pictures of the real window in each of its languages, under Xvfb with a window manager
# (openbox), the language chosen as a system chooses it (LANGUAGE): the window with its
# title bar, and the box it shows when given two folders (its text and Qt's own OK
# button), in BUILD_DIR/screenshots/varnick-LANGUAGE.png and varnick-LANGUAGE-box.png.
# Each window must come up, named "Varnick" (the layout itself is held by the language
# tests, tests/gui/language_test.cpp). The pictures are kept as the build's artefacts,
# for a person to look at.
# Usage: scripts/language-screenshots.sh BUILD_DIR   (scripts/window-check.sh runs it)
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
app="$build/src/gui/varnick"
shots="$build/screenshots"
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
export XDG_CONFIG_HOME="$work/config"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# The window manager ready before the first window maps, or that window stays unmanaged.
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
mkdir -p "$shots"
rm -f "$shots"/varnick-*.png

# The picture of window `wid` with its frame, into FILE.
grab_window() {  # WID FILE
  local x y w h left right top bottom
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
                                   /Width:/{print "w="$2} /Height:/{print "h="$2}')"
  IFS=', ' read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//')
  "$build/tools/grab-screen" "$2" "$((x - left))" "$((y - top))" "$((w + left + right))" "$((h + top + bottom))"
}

# Starts the window in `language` with `args`, waits for `count` windows named Varnick,
# and leaves the id of the one that has the focus (the box, when there is one) in $wid.
start_in() {  # LANGUAGE COUNT ARGS...
  local language=$1 count=$2
  shift 2
  (cd "$work" && LANGUAGE=$language LC_ALL= LC_MESSAGES= LANG=C.UTF-8 exec "$app" "$@") 2>>"$work/app.log" &
  app_pid=$!
  timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    [ "$(xdotool search --onlyvisible --name '^Varnick$' 2>/dev/null | wc -l)" = "$count" ] && break
    sleep 0.1
  done
  sleep 0.7  # drawn, and the focus given
  wid=$(xdotool getactivewindow 2>/dev/null || true)
  [ -n "$wid" ] && [ "$(xdotool search --onlyvisible --name '^Varnick$' | wc -l)" = "$count" ] ||
    { echo "language-screenshots: in $language, no window named Varnick came up" >&2; cat "$work/app.log" >&2; exit 1; }
}
stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

for language in en es pt_BR it fr id ar; do
  start_in "$language" 1
  grab_window "$wid" "$shots/varnick-$language.png"
  stop_app
  start_in "$language" 2 one two
  grab_window "$wid" "$shots/varnick-$language-box.png"
  stop_app
done
echo "language-screenshots: the window and a box in 7 languages, in $shots"
