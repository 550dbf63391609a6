#!/usr/bin/env bash
# A kit pack can carry DLLs, and users start the programs from inside such packs: a DLL
# in the working folder or in a folder on PATH must never be loaded. Under Wine, from the
# unpacked package: a harmless DLL that leaves a marker file when loaded is planted in the
# working folder and in a folder on PATH under every name the programs could look for (the
# image library's parallel back-end plugins, and every DLL the programs, the codec module
# and the Qt DLLs import). varnick-batch.exe then converts a folder with a 16-bit kit (so
# it loads the codec module) and varnick.exe shows its window, both started there: no
# marker may appear. First, a program that loads a DLL by bare name (the mistake) must be
# caught, from the working folder and from PATH: the check can fail.
# Usage: scripts/windows-planted-dll-check.sh APP_FOLDER WORK LINUX_BUILD  (WINEPREFIX set)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=$(cd "${1:?the unpacked package folder}" && pwd)
work=${2:?a work folder}
linux_build=${3:?the Linux build folder}
read -r -a run <<<"${VARNICK_WINE_RUN:-}"
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$work"
mkdir -p "$work/here/uni" "$work/on-path" "$work/clean" "$work/markers" "$work/bin"
fail() { echo "windows planted DLLs: $*" >&2; exit 1; }
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

cc=x86_64-w64-mingw32-gcc-posix
planted="$root/tests/windows/planted"
"$cc" -O2 -shared -o "$work/bin/marker.dll" "$planted/marker_dll.c" ||
  fail "the marker DLL did not build"
"$cc" -O2 -municode -o "$work/bin/load-by-name.exe" "$planted/load_by_name.c" || fail "load-by-name.exe did not build"

# The names: the plugins the image library looks for, and every DLL imported by what the
# package holds (the system's among them).
names=(opencv_core_parallel_onetbb460_64.dll opencv_core_parallel_tbb460_64.dll opencv_core_parallel_openmp460_64.dll)
while IFS= read -r name; do names+=("$name"); done < <(
  find "$app" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-objdump -p {} + |
    sed -n 's/^\s*DLL Name: //p' | sort -uf)
for folder in "$work/here" "$work/on-path"; do
  for name in "${names[@]}"; do cp "$work/bin/marker.dll" "$folder/$name"; done
done

export VARNICK_MARKER_DIR WINEPATH
VARNICK_MARKER_DIR=$(winepath -w "$work/markers" 2>/dev/null)
WINEPATH=$(winepath -w "$work/on-path" 2>/dev/null)
markers() { find "$work/markers" -name '*.loaded' -printf '%f ' | sed 's/\.loaded//g'; }

# The mistake, caught: a bare name found in the working folder, and one found on PATH.
(cd "$work/here" && "${run[@]}" wine "$work/bin/load-by-name.exe" opencv_core_parallel_tbb460_64.dll) ||
  fail "the planted DLL could not be loaded by name from the working folder"
(cd "$work/clean" && "${run[@]}" wine "$work/bin/load-by-name.exe" opencv_core_parallel_openmp460_64.dll) ||
  fail "the planted DLL could not be loaded by name from PATH"
for name in opencv_core_parallel_tbb460_64.dll opencv_core_parallel_openmp460_64.dll; do
  [ -e "$work/markers/$name.loaded" ] ||
    fail "$name, loaded by bare name, left no marker (seen: $(markers)); the check could not see a planted DLL"
done
rm -f "$work/markers"/*

# varnick-batch.exe, started where the DLLs are, through a run that loads the codec module.
cp "$root/data/template_pes5_1024x512.png" "$work/here/"
"$linux_build/tools/make-kits" formats "$work/formats" >/dev/null
cp "$work/formats/png16-kit.png" "$work/here/uni/deep.png"
(cd "$work/here" && "${run[@]}" wine "$app/varnick-batch.exe" uni >"$work/batch.out" 2>"$work/batch.err") ||
  fail "varnick-batch.exe did not convert the 16-bit kit: $(cat "$work/batch.out" "$work/batch.err")"
grep -q "1 kit converted" "$work/batch.err" || fail "varnick-batch.exe converted nothing: $(cat "$work/batch.err")"
[ -z "$(markers)" ] || fail "varnick-batch.exe loaded planted DLLs: $(markers)"

# The window, started from that folder (not the program's), until it shows.
source "$root/scripts/lib/xvfb.sh"
start_xvfb "$work"
(cd "$work/here" && exec "${run[@]}" wine "$app/varnick.exe" >"$work/window.out" 2>"$work/window.err") &
app_pid=$!
timeout 60 xdotool search --sync --onlyvisible --name '^Varnick$' >/dev/null ||
  fail "varnick.exe showed no window: $(cat "$work/window.err")"
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
[ -z "$(markers)" ] || fail "varnick.exe loaded planted DLLs: $(markers)"
echo "windows planted DLLs: a DLL loaded by bare name is caught; ${#names[@]} names planted in the working folder" \
     "and on PATH, and neither varnick-batch.exe (with the codec module) nor varnick.exe loaded any"
