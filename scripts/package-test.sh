#!/usr/bin/env bash
# The Debian package, tested the way a user gets it: made by scripts/package-deb.sh, checked
# by lintian (no error, no warning) and appstreamcli, installed with apt-get, used from the
# installed paths (varnick-batch from a folder without a template takes the installed one; a
# template in the working folder wins), its manual pages found by man, its completion
# completing --mo to --model0, the desktop entry's command showing the window under Xvfb and
# Exit closing it with 0, without a display explaining itself with exit 2, natively on
# Wayland (weston, headless); then purged, leaving none of its files.
# Needs root or password-less sudo to install; fails clearly where that is not possible.
# VARNICK_SKIP_PACKAGE=1 skips it (scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}
fail() { echo "package test: $*" >&2; exit 1; }
source "$root/scripts/lib/packages.sh"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || fail "installing the package needs root or password-less sudo; run as root, or set VARNICK_SKIP_PACKAGE=1 to skip this stage"
  sudo=(sudo -n)
fi
install_sudo=("${sudo[@]}")
install_missing lintian appstream man-db bash-completion desktop-file-utils >/dev/null ||
  fail "cannot install lintian, appstream, man-db, bash-completion or desktop-file-utils with apt-get"

deb=$("$root/scripts/package-deb.sh" | tail -n1)
lintian --fail-on error,warning "$deb" >"$build/deb/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$build/deb/lintian.txt")"
appstreamcli validate --no-net "$build"/deb/varnick_*/usr/share/metainfo/*.xml >/dev/null ||
  fail "AppStream: $(appstreamcli validate --no-net "$build"/deb/varnick_*/usr/share/metainfo/*.xml)"
desktop-file-validate "$build"/deb/varnick_*/usr/share/applications/*.desktop || fail "the desktop entry is not valid"
echo "package test: $(basename "$deb"): lintian without errors or warnings, AppStream and the desktop entry valid"

work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' varnick 2>/dev/null | grep -q "install ok installed"; then
    "${sudo[@]}" apt-get purge -y -qq varnick >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
dpkg-query -W -f='${Status}' varnick 2>/dev/null | grep -q "installed" && "${sudo[@]}" apt-get purge -y -qq varnick >/dev/null
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >/dev/null 2>"$work/apt.err" ||
  fail "apt-get install $deb: $(cat "$work/apt.err")"
mapfile -t files < <(dpkg -L varnick | while read -r f; do [ -f "$f" ] && echo "$f"; done)
[ "$(command -v varnick-batch)" = /usr/bin/varnick-batch ] || fail "varnick-batch is not on the path after installing"

# From a folder without a template: the installed one is used, as the build tree's run with
# the same template gives.
mkdir -p "$work/here" "$work/reference"
"$build/tools/make-kits" sample "$work/here/uni"
cp -r "$work/here/uni" "$work/reference/uni"
cp -r "$work/here/uni" "$work/here/second"
(cd "$work/here" && varnick-batch uni >"$work/out" 2>"$work/err") || fail "the installed varnick-batch failed: $(cat "$work/err")"
(cd "$work/reference" && cp "$root/data/template_pes5_1024x512.png" . && "$build/src/varnick-batch" uni >/dev/null 2>&1)
"$build/tools/compare-kits" "$work/reference/uni" "$work/here/uni" >/dev/null ||
  fail "the installed program's kits differ from the build's"
# A template in the working folder wins: a larger one gives kits of its size.
"$build/tools/make-template" "$work/here/template_pes5_1024x512.png" 1100 600
(cd "$work/here" && varnick-batch second >/dev/null 2>&1) || fail "varnick-batch with a template here failed"
[ "$(od -An -tu1 -j16 -N4 "$work/here/second/001 Lions FC/home.png" | tr -s ' ')" = " 0 0 4 76" ] ||
  fail "the template in the working folder did not win"
echo "package test: the installed varnick-batch takes the installed template from any folder; one in the working folder wins"

# Kits our PNG reader leaves to the image library (16-bit, TIFF, WebP, JPEG 2000, ...): the
# installed program loads the installed codec module and converts them as the build does.
[ -f /usr/lib/varnick/varnick-codecs.so ] || fail "the codec module is not installed in /usr/lib/varnick"
"$build/tools/make-kits" formats "$work/here/formats"
cp -r "$work/here/formats" "$work/reference/formats"
rm "$work/here/template_pes5_1024x512.png"
(cd "$work/here" && varnick-batch formats >/dev/null 2>"$work/err") ||
  fail "the installed varnick-batch failed on kits of every format: $(cat "$work/err")"
(cd "$work/reference" && "$build/src/varnick-batch" formats >/dev/null 2>&1)
"$build/tools/compare-kits" "$work/reference/formats" "$work/here/formats" >/dev/null ||
  fail "the installed program's kits of every format differ from the build's"
echo "package test: kits of every format (16-bit PNG, TIFF, WebP, JPEG 2000, ...) convert through the installed codec module"

man -w varnick >/dev/null && man -w varnick-batch >/dev/null || fail "man does not find both manual pages"
completed=$(bash -c 'source /usr/share/bash-completion/bash_completion 2>/dev/null || true
  source /usr/share/bash-completion/completions/varnick-batch
  COMP_WORDS=(varnick-batch --mo); COMP_CWORD=1; _varnick_batch; echo "${COMPREPLY[*]}"')
[ "$completed" = "--model0" ] || fail "the completion completes --mo to '$completed', not --model0"
echo "package test: man finds varnick(1) and varnick-batch(1); Tab completes --mo to --model0"

# The desktop entry's command, as a file manager's "Open With" starts it on a folder: the
# folder in place of %f. A folder the window could not take would show a box, which holds
# the window, and Exit would not end it.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.varnick.Varnick.desktop)
grep -qx 'MimeType=.*inode/directory;.*' /usr/share/applications/org.varnick.Varnick.desktop ||
  fail "the desktop entry does not name folders among the types it opens"
mkdir -p "$work/uni"
exec_line=${exec_line//%f/$work/uni}
export XDG_CONFIG_HOME="$work/config"  # what the window remembers: not in the user's settings
source "$root/scripts/lib/xvfb.sh"
start_xvfb "$work"
(cd "$HOME" && exec $exec_line) &
app_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Varnick$' | head -n1) ||
  fail "the desktop entry's command ($exec_line) showed no window"
xdotool mousemove --window "$wid" 190 150 click 1
timeout 10 tail --pid="$app_pid" -f /dev/null || fail "Exit did not end the installed window"
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the installed window ended with $status"
echo "package test: the desktop entry ($exec_line) shows the window; Exit closes it with 0"

# Without a display (over SSH, say) and natively on Wayland, with the Wayland plugin the
# package recommends; and Qt's own translations, which it recommends too.
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland, qt6-translations-l10n" ] ||
  fail "the package recommends $(dpkg-deb -f "$deb" Recommends), not qt6-wayland and qt6-translations-l10n"
for recommended in qt6-wayland qt6-translations-l10n; do
  dpkg-query -W -f='${Status}' "$recommended" | grep -q "ok installed" || fail "installing the package did not bring $recommended"
done
source "$root/scripts/lib/session-checks.sh"
check_without_display varnick "$work" | sed 's/^/package test: the installed varnick /' || fail "see above"
check_on_wayland varnick "$work" | sed 's/^/package test: the installed varnick /' || fail "see above"

"${sudo[@]}" apt-get purge -y -qq varnick >/dev/null
left=()
for f in "${files[@]}"; do [ -e "$f" ] && left+=("$f"); done
[ ${#left[@]} -eq 0 ] || fail "apt-get purge left: ${left[*]}"
[ ! -e /usr/share/varnick ] && [ ! -e /usr/share/doc/varnick ] || fail "apt-get purge left a folder of the package"
echo "package test: apt-get purge removed all ${#files[@]} files of the package"
