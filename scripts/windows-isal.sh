#!/usr/bin/env bash
# Cross-builds ISA-L (our PNG writer's deflate) for Windows with mingw-w64 and yasm, static,
# from Debian's own source package at its pinned version (scripts/lib/windows-tools.sh),
# into a cache outside the clone keyed by that version, the compiler and this script.
# Debian 12 only, as the rest of the Windows package. A few seconds. Prints the prefix.
# Usage: scripts/windows-isal.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/debian-sources.sh"
source "$root/scripts/lib/windows-tools.sh"
windows_library_start windows-isal

windows_library_cache isal-mingw "$(windows_cache_key libisal <"${BASH_SOURCE[0]}")"
mkdir -p "$cache" "$prefix/lib" "$prefix/include/isa-l" "$prefix/licenses"
cd "$cache"
debian_sources_init "$cache" "$windows_release"
debian_source libisal "${windows_source_versions[libisal]}"
src=$(ls -d "$cache"/libisal-*/ | head -n1)
# ISA-L's own makefile knows mingw-w64 (arch=mingw); its assembly needs yasm.
make -C "$src" -f Makefile.unx -j"$(nproc)" arch=mingw CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
  lib >build-isal.log 2>&1 || { echo "windows-isal: ISA-L failed, see $cache/build-isal.log" >&2; exit 1; }
cp "$src/bin/isa-l.a" "$prefix/lib/libisal.a"
# The headers as Debian installs them: <isa-l/igzip_lib.h> and its neighbours.
cp "$src"/include/*.h "$prefix/include/isa-l/"
cp "$src/LICENSE" "$prefix/licenses/isa-l.txt"
touch "$prefix/.complete"
echo "$prefix"
