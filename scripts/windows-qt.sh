#!/usr/bin/env bash
# Cross-builds Qt 6 (Core, Gui, Widgets, the Windows platform and style plugins) for
# Windows with mingw-w64 from Debian's qt6-base source package at its pinned version
# (scripts/lib/windows-tools.sh), with the tools (moc, rcc, uic) of the host Qt of that
# version: on Debian 12 only (scripts/windows-package.sh builds in a Debian 12 root
# elsewhere). Cached outside the clone, keyed by the version and the options below. Prints
# the install prefix. Usage: scripts/windows-qt.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/debian-sources.sh"
source "$root/scripts/lib/windows-tools.sh"
source "$root/scripts/lib/cpu-time.sh"
windows_library_start windows-qt

version=${windows_source_versions[qt6-base]}
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
[ "${host_version%%[+-]*}" = "${version%%[+-]*}" ] ||
  { echo "windows-qt: Qt $version for Windows needs the host tools of that version, not $host_version" >&2; exit 1; }
# Why each switch is there:
options=(
  -DBUILD_SHARED_LIBS=ON             # DLLs: the LGPL lets users swap them; see LICENSES in the zip
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  # Modules the window does not use: less to build, less to ship.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF
  # No OpenGL: the window paints with the raster engine. DirectWrite stays on (the font
  # engine of the Windows platform plugin; with both off Qt Gui fails to link).
  # (INPUT_opengl=no is configure's -no-opengl; without it, dynamic OpenGL stays on
  # and the platform plugin refers to OpenGL classes that were not built.)
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  # Image formats and text readers the window never loads; PNG stays for the icon.
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=ON -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  # Windows has no copies of these libraries: Qt's own bundled sources are built in.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_zstd=OFF              # compressed resources are not used
  -DFEATURE_freetype=OFF          # DirectWrite draws the text on Windows
  # Tablet input on Windows needs Wacom's wintab.h, which Debian's sources leave out.
  -DFEATURE_tabletevent=OFF
  # The zip ships only the Windows platform plugin: no Direct2D one to build. Qt Gui then
  # leaves out its DirectWrite 3 font database, which the platform plugin would still ask
  # for: it takes the GDI one, as on systems without DirectWrite 3.
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  # Widgets, dialogs and Gui parts the window never shows (it uses plain widgets, message
  # boxes, the folder chooser and a progress dialog, without style sheets): less to build.
  -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF -DFEATURE_lcdnumber=OFF
  -DFEATURE_dial=OFF -DFEATURE_splashscreen=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_fontcombobox=OFF
  -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_wizard=OFF -DFEATURE_columnview=OFF
  -DFEATURE_syntaxhighlighter=OFF -DFEATURE_undocommand=OFF -DFEATURE_undoview=OFF
  -DFEATURE_style_stylesheet=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF -DFEATURE_systemtrayicon=OFF
  # Optimised for size, not speed: the window is 400 x 200 with a few buttons, and no kit's
  # pixels pass through Qt. Smaller DLLs, and a shorter build (about a tenth).
  -DFEATURE_optimize_size=ON
  # No link time in the DLLs' headers: the same sources give the same DLLs on every machine.
  -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp
)
mapfile -t qt_host < <(windows_qt_host_args)
# The key covers everything that changes the build: the version, the options, the host
# tools, the compiler and the toolchain file.
# The work folder's path (the user's home folder) is mapped away, as Qt writes some source
# paths into its DLLs: the same sources give the same DLLs on every machine. The key names
# the mapping, not the folder.
path_map_of() { echo "-ffile-prefix-map=$1=qt-mingw"; }
key=$( (printf '%s\n' "${options[@]}" "${qt_host[@]}" "C and C++ flags: $(path_map_of WORK)"; cat "$windows_toolchain") |
      windows_cache_key qt6-base)
windows_library_cache qt-mingw "$key" qt-mingw
# The sources and the build tree are kept in one work folder, whatever the options, so
# that a change of options rebuilds only what it touches. Its real path is used: CMake
# holds a build tree to the path it was made at.
mkdir -p "$windows_cache_root/qt-mingw-work"
work=$(cd "$windows_cache_root/qt-mingw-work" && pwd -P)
cd "$work"
debian_sources_init "$work" "$windows_release"
debian_source qt6-base "$version"
src=$(ls -d "$work"/qt6-base-*/ | head -n1)
start=$(date +%s)
children_cpu_seconds cpu_start
echo "windows-qt: building Qt $version for Windows (about 25 minutes on two cores)" >&2
path_map=$(path_map_of "$work")
cmake -G Ninja -S "$src" -B build -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="$path_map" -DCMAKE_CXX_FLAGS="$path_map" \
  "${qt_host[@]}" \
  -DCMAKE_EXE_LINKER_FLAGS= "${options[@]}" >configure.log 2>&1 ||
  { echo "windows-qt: configure failed, see $work/configure.log" >&2; tail -n 30 configure.log >&2; exit 1; }
cmake --build build -j"$(nproc)" >build.log 2>&1 ||
  { echo "windows-qt: build failed, see $work/build.log" >&2; tail -n 30 build.log >&2; exit 1; }
rm -rf "$prefix"
cmake --install build --prefix "$prefix" >install.log 2>&1
mkdir -p "$prefix/licenses"
cp "$src/LICENSES/LGPL-3.0-only.txt" "$src/LICENSES/GPL-3.0-only.txt" "$prefix/licenses/"
echo "$(basename "$src")" >"$prefix/licenses/source-package.txt"
touch "$prefix/.complete"
children_cpu_seconds cpu_end
echo "windows-qt: built in $(( $(date +%s) - start )) s wall, $((cpu_end - cpu_start)) s CPU" >&2
echo "$prefix"
