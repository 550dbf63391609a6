#!/usr/bin/env bash
# Takes the user guide's picture of the preview: the real program under Xvfb with a window
# manager (openbox), started on the sample folder of tools/make-kits, the preview opened
# from the keyboard (Alt+P, Up, Return) and its window grabbed once the sheet is drawn.
# Usage: scripts/preview-picture.sh BUILD_DIR OUT.png
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
out=${2:?picture to write}
app="$build/src/gui/varnick"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib/xvfb.sh"
source "$here/lib/preview.sh"
start_xvfb "$work"
export XDG_CONFIG_HOME="$work/config"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
"$build/tools/make-kits" sample "$work/uni"
cp "$here/../data/template_pes5_1024x512.png" "$work/"
(cd "$work" && exec "$app" "$work/uni") &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  { echo "preview-picture: no window named Varnick appeared" >&2; exit 1; }
preview=$(open_preview "$wid") || { echo "preview-picture: no preview opened" >&2; exit 1; }
# Five files: the list is full and the first kit's sheet drawn well within two seconds.
sleep 2
eval "$(xwininfo -id "$preview" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4}
                                      /Width:/{print "w="$2} /Height:/{print "h="$2}')"
"$build/tools/grab-screen" "$out" "$x" "$y" "$w" "$h"
echo "preview-picture: $out, ${w}x${h}"
