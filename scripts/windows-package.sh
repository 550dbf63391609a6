#!/usr/bin/env bash
# Makes the Windows package: build-win/Varnick-<version>-win64.zip with the window
# (varnick.exe), the command line (varnick-batch.exe), the Qt and runtime DLLs they need,
# the template, a README.txt for Windows users and the licence texts of everything inside.
# Cross-built with mingw-w64 against Qt, OpenCV and ISA-L built from Debian 12's sources at
# pinned versions (cached outside the clone; the first build of Qt takes about 25 minutes
# on two cores). On another release it is built in a Debian 12 root (root or password-less
# sudo needed) and copied out. Prints the zip's path. Usage: scripts/windows-package.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_WIN_BUILD_DIR:-$root/build-win}
source "$root/scripts/lib/windows-tools.sh"
if ! windows_host_is_pinned; then
  windows_in_pinned_root 'scripts/install-deps.sh
    scripts/windows-package.sh' >&2
  zip=$(ls -t "$DEBIAN_ROOT"/varnick/build-win/Varnick-*-win64.zip | head -n1)
  mkdir -p "$build"
  cp "$zip" "$build/"
  debian_root_hand_back "$build" "$build/$(basename "$zip")"
  echo "$build/$(basename "$zip")"
  exit 0
fi
windows_install_tools >&2
# The same sources make the same zip wherever they are built: the headers' time stamps
# are the commit's (strip takes SOURCE_DATE_EPOCH; the codec module's export table has
# none), and the programs hold no path of the checkout or the build folder.
SOURCE_DATE_EPOCH=$(windows_source_date)
export SOURCE_DATE_EPOCH

# The test command may have started the libraries' builds beside its earlier stages.
source "$root/scripts/lib/background.sh"
background_wait
cv=$("$root/scripts/windows-opencv.sh" | tail -n1)
isal=$("$root/scripts/windows-isal.sh" | tail -n1)
qt=$("$root/scripts/windows-qt.sh" | tail -n1)
out="$build/package-build"
mkdir -p "$build"
mapfile -t qt_host < <(windows_qt_host_args)
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVARNICK_WITH_TESTS=OFF -DVARNICK_WITH_BENCH=OFF -DVARNICK_WARNINGS_AS_ERRORS="${VARNICK_WARNINGS_AS_ERRORS:-OFF}" \
  "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$root=varnick -ffile-prefix-map=$build=build-win" \
  -DCMAKE_MODULE_LINKER_FLAGS=-Wl,--no-insert-timestamp \
  -DCMAKE_FIND_ROOT_PATH="$cv;$isal;$qt" -DOpenCV_DIR="$cv/lib/cmake/opencv4" -DQt6_DIR="$qt/lib/cmake/Qt6" \
  "${qt_host[@]}" >"$build/package-configure.log" 2>&1 ||
  { echo "windows-package: configure failed, see $build/package-configure.log" >&2; exit 1; }
cmake --build "$out" -j"$(nproc)" --target varnick varnick-batch varnick_codecs >&2

version=$(sed -n 's/^project(Varnick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
name="Varnick-$version-win64"
stage="$build/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/licenses"
# The codec module beside the programs, which load it the first time a file needs it.
cp "$out/src/gui/varnick.exe" "$out/src/varnick-batch.exe" "$out/src/varnick-codecs.dll" \
  "$root/data/template_pes5_1024x512.png" "$stage/"
# Qt's own translations for the window's languages, beside the program, where it looks for
# them first: .qm files are the same on every system, so the host's serve, from the same
# Qt version as the cross Qt (said below when not). Qt has none in Indonesian; the
# window's own translations are built into varnick.exe.
qt_translations=$(dpkg-query -W -f='${Version}' qt6-translations-l10n)
[ "${qt_translations%%[+-]*}" = "${windows_source_versions[qt6-base]%%[+-]*}" ] ||
  echo "windows-package: Qt's translations are of Qt $qt_translations, the cross Qt is ${windows_source_versions[qt6-base]}" >&2
for language in $(sed -n 's/^ *set(VARNICK_LANGUAGES \(.*\))$/\1/p' "$root/CMakeLists.txt"); do
  qm=/usr/share/qt6/translations/qtbase_$language.qm
  if [ -f "$qm" ]; then cp "$qm" "$stage/"; else echo "windows-package: Qt has no translation in $language" >&2; fi
done
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"

# Every DLL that a program or plugin imports and Windows does not have: from Qt, or the
# compiler's runtime. Followed until nothing new turns up.
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" "$gcc_dir" /usr/x86_64-w64-mingw32/lib)
queue=("$stage"/*.exe "$stage"/varnick-codecs.dll "$stage"/platforms/*.dll "$stage"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
    [ -e "$stage/$dll" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$stage/"
        queue+=("$stage/$dll")
        break
      fi
    done
  done
done

# Debug symbols stay in the build tree; the package need not carry them.
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

sed -e "s/@VERSION@/$version/" -e 's/$/\r/' "$root/data/windows/README.txt" >"$stage/README.txt"

# Licence texts: ours for the libraries built in, Qt's own, the compiler runtime's.
licenses="$stage/licenses"
cp "$root/LICENSE" "$licenses/Varnick-MIT.txt"  # our own
cp "$cv"/licenses/* "$isal"/licenses/* "$licenses/"
cp "$qt/licenses/LGPL-3.0-only.txt" "$licenses/Qt-LGPL-3.0.txt"
cp "$qt/licenses/GPL-3.0-only.txt" "$licenses/Qt-GPL-3.0.txt"
cat >"$licenses/Qt-relinking.txt" <<TEXT
Varnick uses Qt $(sed 's/qt6-base-//' "$qt/licenses/source-package.txt") (Core, Gui, Widgets, the Windows platform and
style plugins) under the GNU Lesser General Public License version 3 (Qt-LGPL-3.0.txt).

Qt is linked dynamically: the files Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll,
platforms\\qwindows.dll and styles\\qwindowsvistastyle.dll are Qt. To use another build of
Qt 6.4 (for example one you built or changed yourself), build it for 64-bit Windows with
MinGW-w64 and put your DLLs in their place; varnick.exe loads whatever it finds there.
The Qt sources used are Debian's qt6-base source package ${windows_source_versions[qt6-base]} (on Debian:
apt-get source qt6-base=${windows_source_versions[qt6-base]}; see sources.txt), built with the options in
scripts/windows-qt.sh of Varnick's sources.
TEXT
{
  echo "Varnick $version for Windows is built from these Debian $(debian_release_number "$windows_release") source packages"
  echo "(on Debian: apt-get source PACKAGE=VERSION), with Debian's mingw-w64 compiler:"
  printf '%s\n' "${!windows_source_versions[@]}" | sort | while read -r package; do
    echo "  $package ${windows_source_versions[$package]}"
  done
} >"$licenses/sources.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/gcc-runtime.txt" 2>/dev/null ||
  cp /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright "$licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/mingw-w64-runtime.txt"
for file in "$licenses"/*; do sed -i 's/\r*$/\r/' "$file"; done

(cd "$build" && zip -qr "$name.zip" "$name")
echo "windows-package: $(du -h "$build/$name.zip" | cut -f1) in $build/$name.zip ($(ls "$stage" | wc -l) entries)" >&2
echo "$build/$name.zip"
