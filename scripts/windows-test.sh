#!/usr/bin/env bash
# Cross-builds the parts without OpenCV and Qt for Windows with mingw-w64 and runs their
# tests under Wine, headless, with a Wine prefix of its own under the build folder.
# Usage: scripts/windows-test.sh        (build folder: build-win/ or $VARNICK_WIN_BUILD_DIR)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_WIN_BUILD_DIR:-$root/build-win}

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest locales)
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
