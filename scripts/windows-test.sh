#!/usr/bin/env bash
# Windows under Wine, headless, with a Wine prefix of its own under the build folder:
#  1. cross-builds the parts without OpenCV and Qt with mingw-w64 and runs their tests;
#  2. cross-builds varnick-batch.exe against OpenCV built from Debian's sources
#     (scripts/windows-opencv.sh, cached outside the clone), converts a generated uni folder
#     with it and checks the result against the Linux build's, pixel for pixel.
# VARNICK_SKIP_WINDOWS_E2E=1 skips step 2. Needs the Linux build (scripts/build.sh) for step 2.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_WIN_BUILD_DIR:-$root/build-win}
linux_build=${VARNICK_BUILD_DIR:-$root/build}

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest locales dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine takes its ANSI code page from the locale: en_US gives 1252, ja_JP gives 932. Both
# are built into a private folder; the system's locales stay as they are.
export LOCPATH="$build/locales"
mkdir -p "$LOCPATH"
[ -d "$LOCPATH/en_US.UTF-8" ] || localedef -i en_US -f UTF-8 "$LOCPATH/en_US.UTF-8"
[ -d "$LOCPATH/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8

# As root Wine ignores the read-only attribute; without the capabilities that let root
# pass file permissions, it behaves as for a user. The Wine server runs the same way.
run=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  run=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DVARNICK_BASE_ONLY=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

# A persistent server started before anything else, and the prefix made before the
# tests: otherwise Wine's own services inherit ctest's output and every test waits for them.
mkdir -p "$WINEPREFIX"
"${run[@]}" wineserver -k 2>/dev/null || true
"${run[@]}" wineserver -p
trap '"${run[@]}" wineserver -k 2>/dev/null || true' EXIT
"${run[@]}" wineboot --init >/dev/null 2>&1 </dev/null
# Drive R: for the tests of a uni folder at a drive root.
mkdir -p "$build/drive-r"
ln -sfn "$build/drive-r" "$WINEPREFIX/dosdevices/r:"

"${run[@]}" ctest --test-dir "$build" --output-on-failure

[ "${VARNICK_SKIP_WINDOWS_E2E:-0}" = 1 ] && exit 0

# 2. The whole varnick-batch.exe on a generated uni folder.
prefix=$("$root/scripts/windows-opencv.sh" | tail -n1)
full="$build/full"
cmake -S "$root" -B "$full" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DVARNICK_WITH_GUI=OFF -DVARNICK_WITH_TESTS=OFF -DVARNICK_WITH_BENCH=OFF \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DOpenCV_DIR="$prefix/lib/cmake/opencv4" >/dev/null
cmake --build "$full" -j"$(nproc)" --target varnick-batch

work="$build/end-to-end"
rm -rf "$work"
for side in linux windows; do
  mkdir -p "$work/$side"
  cp "$root/data/template_pes5_1024x512.png" "$work/$side/"
  "$linux_build/tools/make-kits" sample "$work/$side/uni"
  "$linux_build/tools/make-kits" many "$work/$side/uni/many" 20
done
(cd "$work/linux" && LC_ALL=C.UTF-8 "$linux_build/src/varnick-batch" --model0 uni >/dev/null)
out=$(cd "$work/windows" && "${run[@]}" wine "$full/src/varnick-batch.exe" --model0 uni 2>"$work/windows.err" | tr -d '\r')
if [ "$out" != "All of your kits were converted please check log.txt for more info" ]; then
  echo "windows end-to-end: varnick-batch.exe did not reach the end: $out $(cat "$work/windows.err")" >&2
  exit 1
fi
if ! grep -q '\\uni\\003 Old Town\\small.png'"'"' 256x256 is not supported' "$work/windows/uni/log.txt"; then
  echo "windows end-to-end: the log line is not in Windows form:" >&2
  cat "$work/windows/uni/log.txt" >&2
  exit 1
fi
"$linux_build/tools/compare-kits" "$work/linux/uni" "$work/windows/uni" |
  sed 's/^/windows end-to-end: varnick-batch.exe against the Linux build: /'
