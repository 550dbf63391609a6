#!/usr/bin/env bash
# Windows under Wine, headless:
#  1. cross-builds the parts without OpenCV and Qt with mingw-w64 and runs their tests
#     under the code pages 1252 and 932;
#  2. makes the Windows package (scripts/windows-package.sh), unpacks the zip into a fresh
#     folder and a fresh Wine prefix, and runs it from there as a user would:
#     varnick-batch.exe converts a uni folder holding every image format and must match
#     the Linux build pixel for pixel and log line for line; a file the decoders cannot
#     read after valid kits must stop the run clearly and stay as it was; shares, \\?\ and
#     long paths, an ended program and names on the console (scripts/windows-edges-check.sh);
#     DLLs planted in the working folder and on PATH are never loaded
#     (scripts/windows-planted-dll-check.sh);
#     the zip built again elsewhere must hold the same bytes (scripts/windows-same-zip-check.sh);
#     and the window is driven under Xvfb (scripts/windows-window-check.sh).
# VARNICK_SKIP_WINDOWS_E2E=1 skips step 2. Step 2 needs the Linux build (scripts/build.sh).
# On a Debian release other than 12 all of it runs in a Debian 12 root (root or
# password-less sudo needed), where the package is built, with that root's Linux build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_WIN_BUILD_DIR:-$root/build-win}
linux_build=${VARNICK_BUILD_DIR:-$root/build}
source "$root/scripts/lib/windows-tools.sh"
if ! windows_host_is_pinned; then
  windows_in_pinned_root 'scripts/build.sh
    scripts/windows-test.sh'
  exit 0
fi
windows_install_tools

# Wine takes its ANSI code page from the locale: en_US gives 1252, ja_JP gives 932. Both
# are built into a private folder; the system's locales stay as they are.
export LOCPATH="$build/locales"
mkdir -p "$LOCPATH"
[ -d "$LOCPATH/en_US.UTF-8" ] || localedef -i en_US -f UTF-8 "$LOCPATH/en_US.UTF-8"
[ -d "$LOCPATH/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8

# As root Wine ignores the read-only attribute; without the capabilities that let root
# pass file permissions, it behaves as for a user. The Wine server runs the same way.
run=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  run=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi
export VARNICK_WINE_RUN="${run[*]}"

(cd "$root" && cmake --preset windows-base-mingw -B "$build/base" >/dev/null)
cmake --build "$build/base" -j"$(nproc)"

# A persistent server started before anything else, and the prefix made before the
# tests: otherwise Wine's own services inherit ctest's output and every test waits for them.
start_wine() {
  mkdir -p "$WINEPREFIX"
  "${run[@]}" wineserver -k 2>/dev/null || true
  "${run[@]}" wineserver -p
  "${run[@]}" wineboot --init >/dev/null 2>&1 </dev/null
}
trap '"${run[@]}" wineserver -k 2>/dev/null || true' EXIT
start_wine
# Drive R: for the tests of a uni folder at a drive root, and the share
# \\varnick-server\kits (Wine maps \\server\share through dosdevices\unc).
mkdir -p "$build/drive-r" "$build/share" "$WINEPREFIX/dosdevices/unc/varnick-server"
ln -sfn "$build/drive-r" "$WINEPREFIX/dosdevices/r:"
ln -sfn "$build/share" "$WINEPREFIX/dosdevices/unc/varnick-server/kits"

"${run[@]}" ctest --test-dir "$build/base" --output-on-failure

[ "${VARNICK_SKIP_WINDOWS_E2E:-0}" = 1 ] && exit 0

# 2. The package, unpacked into a fresh folder and a fresh Wine prefix.
zip=$("$root/scripts/windows-package.sh" | tail -n1)
unpacked="$build/unpacked"
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$unpacked"
unzip -q "$zip" -d "$unpacked"
app=$(ls -d "$unpacked"/Varnick-*/)
tr -d '\r' <"$app/licenses/Varnick-MIT.txt" | cmp -s - "$root/LICENSE" ||
  { echo "windows end-to-end: the zip does not carry Varnick's own licence" >&2; exit 1; }
[ -s "$app/licenses/isa-l.txt" ] || { echo "windows end-to-end: the zip does not carry ISA-L's licence" >&2; exit 1; }
# No path of this machine (its home folder, the cache, the checkout) in the programs and
# DLLs: another machine builds the same bytes.
for file in "$app"/*.exe "$app"/*.dll "$app"/*/*.dll; do
  ! strings -a "$file" | grep -qF -e "$HOME/" -e "$root/" ||
    { echo "windows end-to-end: $(basename "$file") holds a path of this machine:" \
           "$(strings -a "$file" | grep -F -e "$HOME/" -e "$root/" | head -n3)" >&2; exit 1; }
done
"${run[@]}" wineserver -k 2>/dev/null || true
export WINEPREFIX="$build/wineprefix-fresh"
fresh_work_dir "$WINEPREFIX"
start_wine

fail() { echo "windows end-to-end: $*" >&2; exit 1; }
work="$build/end-to-end"
fresh_work_dir "$work"
for side in linux windows; do
  mkdir -p "$work/$side"
  cp "$root/data/template_pes5_1024x512.png" "$work/$side/"
  "$linux_build/tools/make-kits" sample "$work/$side/uni"
  "$linux_build/tools/make-kits" many "$work/$side/uni/many" 20
  "$linux_build/tools/make-kits" formats "$work/$side/uni/formats"
done
(cd "$work/linux" && LC_ALL=C.UTF-8 "$linux_build/src/varnick-batch" --model0 uni >/dev/null 2>&1)
out=$(cd "$work/windows" && "${run[@]}" wine "$app/varnick-batch.exe" --model0 uni 2>"$work/windows.err" | tr -d '\r')
[ "$out" = "All of your kits were converted please check log.txt for more info" ] ||
  fail "varnick-batch.exe did not reach the end: $out $(cat "$work/windows.err")"
grep -q '\\uni\\003 Old Town\\small.png'"'"' 256x256 is not supported' "$work/windows/uni/log.txt" ||
  fail "the log line is not in Windows form: $(cat "$work/windows/uni/log.txt")"
# Log line for log line, with the timestamps and the path up to the uni folder taken out;
# sorted, since files come in the order each system lists a folder.
same_log() {
  sed -e 's/^\[logfile [^]]*\]//' -e 's/'"'"'[^'"'"']*[\\/]uni[\\/]/'"'"'uni\//' -e 's/\\/\//g' -e 's/\r$//' "$1" |
    sort
}
diff <(same_log "$work/linux/uni/log.txt") <(same_log "$work/windows/uni/log.txt") >"$work/log.diff" ||
  fail "the logs differ from the Linux build's: $(cat "$work/log.diff")"
"$linux_build/tools/compare-kits" "$work/linux/uni" "$work/windows/uni" |
  sed 's/^/windows end-to-end: varnick-batch.exe against the Linux build: /'
echo "windows end-to-end: every format ($(ls "$work/windows/uni/formats" | wc -l) files) alike, $(wc -l <"$work/windows/uni/log.txt") log lines alike"

# A file the decoders cannot read, after valid kits: a clear stop, the file untouched.
stale="$work/stale"
mkdir -p "$stale/uni/x"
cp "$root/data/template_pes5_1024x512.png" "$stale/"
"$linux_build/tools/make-kits" many "$stale/kits" 4
i=0
for kit in "$stale"/kits/*/*.png; do cp "$kit" "$stale/uni/k$i.png"; i=$((i + 1)); done
printf 'hello, not an image\n' >"$stale/uni/x/b.png"
cp "$stale/uni/x/b.png" "$stale/b.before"
status=0
(cd "$stale" && "${run[@]}" wine "$app/varnick-batch.exe" uni >"$stale/out" 2>"$stale/err") || status=$?
[ "$status" = 1 ] || fail "a file no decoder reads ended the run with $status, not 1: $(cat "$stale/out" "$stale/err")"
grep -q 'uni\\x\\b.png'"'"' holds no image that can be decoded' "$stale/err" ||
  fail "the stop does not name the file and the cause: $(cat "$stale/err")"
cmp -s "$stale/uni/x/b.png" "$stale/b.before" || fail "the file no decoder reads was changed"
echo "windows end-to-end: a file no decoder reads after four kits stops the run with its name, unchanged"

# The image library's codecs come from varnick-codecs.dll, loaded when a file first needs
# them (the formats above went through it), with the pixel cap the program set before: a BMP
# that claims 5000 x 5000 pixels stops the run with the cap's message. Without the DLL, plain
# kits convert as ever and the first kit that needs it stops the run naming it.
capped="$work/capped"
mkdir -p "$capped/uni"
cp "$root/data/template_pes5_1024x512.png" "$capped/"
"$linux_build/tools/make-kits" bmp-claim "$capped/uni/bomb.png" 5000 5000
status=0
(cd "$capped" && "${run[@]}" wine "$app/varnick-batch.exe" uni >"$capped/out" 2>"$capped/err") || status=$?
[ "$status" = 1 ] && grep -q "bomb.png' cannot be decoded: it claims more pixels than the decoder allows" "$capped/err" ||
  fail "a BMP claiming 5000 x 5000 pixels did not end with the cap's message ($status): $(cat "$capped/out" "$capped/err")"
without="$work/without-codecs"
cp -r "$app" "$without"
rm "$without/varnick-codecs.dll"
rm -rf "$capped/uni" && mkdir -p "$capped/uni/deep"
"$linux_build/tools/make-kits" many "$capped/uni" 2
(cd "$capped" && "${run[@]}" wine "$without/varnick-batch.exe" uni >"$capped/out" 2>"$capped/err") ||
  fail "plain kits did not convert without varnick-codecs.dll: $(cat "$capped/err")"
"$linux_build/tools/make-kits" formats "$capped/formats"
cp "$capped/formats/png16-kit.png" "$capped/uni/deep/"
status=0
(cd "$capped" && "${run[@]}" wine "$without/varnick-batch.exe" uni >"$capped/out" 2>"$capped/err") || status=$?
[ "$status" = 1 ] && grep -q "png16-kit.png' cannot be decoded: the image library's codec module varnick-codecs.dll cannot be loaded" "$capped/err" ||
  fail "without varnick-codecs.dll a 16-bit kit did not stop the run naming the module ($status): $(cat "$capped/err")"
# Settings of the image library it could not read (it reads some as the program starts)
# are replaced or left out, one line each, and the run goes on.
status=0
(cd "$capped" && OPENCV_IO_MAX_IMAGE_PIXELS=abc OPENCV_TRACE=maybe "${run[@]}" wine "$app/varnick-batch.exe" uni \
  >"$capped/out" 2>"$capped/err") || status=$?
[ "$status" = 0 ] && grep -q "OPENCV_IO_MAX_IMAGE_PIXELS='abc' is not a value the image library can read; using" "$capped/err" &&
  grep -q "OPENCV_TRACE='maybe' is not a value the image library can read; left out" "$capped/err" ||
  fail "unreadable settings of the image library did not leave a working run ($status): $(cat "$capped/err")"
echo "windows end-to-end: the pixel cap reaches the codec module; without the module plain kits convert and a 16-bit kit stops the run naming it; settings the image library cannot read are replaced or left out"

# Ctrl-C in a console (a pseudo-terminal here, through which Wine delivers the console's
# Ctrl-C event) once the run is under way: it finishes the file in hand, says how far it
# got and ends with 130; every kit is whole and no temporary file is left.
ctrl="$work/ctrl-c"
mkdir -p "$ctrl"
cp "$root/data/template_pes5_1024x512.png" "$ctrl/"
"$linux_build/tools/make-kits" many "$ctrl/uni" 200
cp -r "$ctrl/uni" "$ctrl/original"
touch "$ctrl/started"
mkfifo "$ctrl/keys"
(cd "$ctrl" && "${run[@]}" script -qefc "wine '$app/varnick-batch.exe' uni 2>err.txt" /dev/null <keys >/dev/null) &
console=$!
exec 9>"$ctrl/keys"
for _ in $(seq 600); do
  [ -n "$(find "$ctrl/uni" -name '*.png' -newer "$ctrl/started" | head -n1)" ] && break
  sleep 0.1
done
printf '\003' >&9
status=0
wait "$console" || status=$?
exec 9>&-
[ "$status" = 130 ] || fail "Ctrl-C ended varnick-batch.exe with $status, not 130: $(cat "$ctrl/err.txt")"
done_files=$(sed -n 's/.*Interrupted after \([0-9]*\) of 200 files (Ctrl-C).*/\1/p' "$ctrl/err.txt")
[ -n "$done_files" ] || fail "Ctrl-C: no line says how far the run got: $(cat "$ctrl/err.txt")"
changed=$(cd "$ctrl/uni" && find . -name '*.png' | while read -r f; do cmp -s "$f" "../original/$f" || echo "$f"; done)
[ "$(printf '%s' "$changed" | grep -c .)" = "$done_files" ] ||
  fail "Ctrl-C: $done_files files said handled, but these changed: $changed"
# Each converted kit is whole: the Linux build's sheet, pixel for pixel.
mkdir -p "$ctrl/linux"
cp -r "$ctrl/original" "$ctrl/linux/uni"
cp "$root/data/template_pes5_1024x512.png" "$ctrl/linux/"
(cd "$ctrl/linux" && "$linux_build/src/varnick-batch" uni >/dev/null 2>&1)
for f in $changed; do
  mkdir -p "$(dirname "$ctrl/handled/windows/$f")" "$(dirname "$ctrl/handled/linux/$f")"
  cp "$ctrl/uni/$f" "$ctrl/handled/windows/$f"
  cp "$ctrl/linux/uni/$f" "$ctrl/handled/linux/$f"
done
[ -z "$changed" ] || "$linux_build/tools/compare-kits" "$ctrl/handled/linux" "$ctrl/handled/windows" >/dev/null ||
  fail "Ctrl-C: a kit converted before the stop differs from the Linux build's"
[ -z "$(find "$ctrl/uni" -name '.varnick-*')" ] || fail "Ctrl-C left a temporary file"
echo "windows end-to-end: Ctrl-C after $done_files of 200 kits: exit 130, every kit whole, nothing left behind"

"$root/scripts/windows-same-zip-check.sh" "$zip" "$build/same-zip"
"$root/scripts/windows-edges-check.sh" "$app" "$build/edges" "$linux_build"
"$root/scripts/windows-planted-dll-check.sh" "$app" "$build/planted" "$linux_build"
VARNICK_CLOSE_WINDOW="$build/base/tests/windows/close-window.exe" "$root/scripts/windows-window-check.sh" "$app" "$build/window-check"
