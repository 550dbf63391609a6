#!/usr/bin/env bash
# Cross-builds OpenCV's core, imgproc and imgcodecs for Windows with mingw-w64, with the
# decoders the Linux build has (PNG, JPEG, TIFF, WebP, JPEG 2000, and the built-in BMP,
# HDR, Sun raster, PxM and PFM), and libdeflate for our PNG reader and checksums: all static, from
# Debian's own source packages at their pinned versions (scripts/lib/windows-tools.sh),
# into a cache outside the clone keyed by those versions, the compiler and this script.
# Debian 12 only, as the rest of the Windows package. Prints the prefix.
# Usage: scripts/windows-opencv.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/debian-sources.sh"
source "$root/scripts/lib/windows-tools.sh"
source "$root/scripts/lib/cpu-time.sh"
windows_library_start windows-opencv

packages=(zlib libpng1.6 libjpeg-turbo tiff libwebp openjpeg2 libdeflate opencv)
windows_library_cache opencv-mingw "$(cat "${BASH_SOURCE[0]}" "$windows_toolchain" | windows_cache_key "${packages[@]}")"
mkdir -p "$cache" "$prefix/lib" "$prefix/include"
cd "$cache"
start=$(date +%s)
children_cpu_seconds cpu_start
debian_sources_init "$cache" "$windows_release"
for package in "${packages[@]}"; do
  debian_source "$package" "${windows_source_versions[$package]}"
done
source_of() { ls -d "$cache/$1"-*/ | head -n1; }
jobs=$(nproc)
# The cache's path (the user's home folder) is mapped away: the same sources give the
# same bytes on every machine.
path_map="-ffile-prefix-map=$cache=opencv-mingw"
# Ninja: schedules the objects of every target together, and logs each one's time (.ninja_log).
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
       -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF
       -DCMAKE_C_FLAGS="$path_map" -DCMAKE_CXX_FLAGS="$path_map")
# Configures one CMake project quietly; its log stays in the cache.
cmake_configure() {
  local name="$1" src="$2"
  shift 2
  cmake -S "$src" -B "build-$name" "${cross[@]}" "$@" >"build-$name.log" 2>&1 ||
    { echo "windows-opencv: $name failed, see $cache/build-$name.log" >&2; exit 1; }
}
# Builds and installs a configured project quietly.
cmake_build_install() {
  cmake --build "build-$1" -j"$jobs" --target install >>"build-$1.log" 2>&1 ||
    { echo "windows-opencv: $1 failed, see $cache/build-$1.log" >&2; exit 1; }
}
cmake_install() {
  cmake_configure "$@"
  cmake_build_install "$1"
}

# zlib: Debian's sources leave out the Windows resource file, so only the static library.
zlib_src=$(source_of zlib)
{ cmake -S "$zlib_src" -B build-zlib "${cross[@]}" && cmake --build build-zlib -j"$jobs" --target zlibstatic; } \
  >build-zlib.log 2>&1 || { echo "windows-opencv: zlib failed, see $cache/build-zlib.log" >&2; exit 1; }
cp build-zlib/libzlibstatic.a "$prefix/lib/libz.a"
cp "$zlib_src/zlib.h" build-zlib/zconf.h "$prefix/include/"
zlib=(-DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include")

cmake_install png "$(source_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF "${zlib[@]}"
# No SIMD: it needs nasm, and kits are rarely JPEG.
cmake_install jpeg "$(source_of libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cmake_install tiff "$(source_of tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg=ON -Dzlib=ON "${zlib[@]}" \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include"
cmake_install webp "$(source_of libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
  -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
  -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
cmake_install openjpeg "$(source_of openjpeg2)" -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF

# libdeflate has a Makefile of its own that knows mingw-w64.
deflate_src=$(source_of libdeflate)
make -C "$deflate_src" -j"$jobs" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar libdeflatestatic.lib >build-libdeflate.log 2>&1 ||
  { echo "windows-opencv: libdeflate failed, see $cache/build-libdeflate.log" >&2; exit 1; }
cp "$deflate_src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
cp "$deflate_src/libdeflate.h" "$prefix/include/"

# OpenCV: only what Varnick uses, the decoders above, nothing downloaded. OPJ_STATIC: the
# OpenJPEG headers otherwise declare its functions as imported from a DLL.
# PARALLEL_ENABLE_PLUGINS=OFF: the library would otherwise look for its parallel back-end
# DLLs by bare name at start, in the working folder and on PATH, and run what it finds.
cmake_configure opencv "$(source_of opencv)" -DBUILD_LIST=core,imgproc,imgcodecs \
  -DCMAKE_C_FLAGS="-DOPJ_STATIC $path_map" -DCMAKE_CXX_FLAGS="-DOPJ_STATIC $path_map" -DPARALLEL_ENABLE_PLUGINS=OFF \
  -DWITH_PNG=ON -DBUILD_PNG=OFF -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DBUILD_ZLIB=OFF "${zlib[@]}" \
  -DWITH_JPEG=ON -DBUILD_JPEG=OFF -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include" \
  -DWITH_TIFF=ON -DBUILD_TIFF=OFF -DTIFF_LIBRARY="$prefix/lib/libtiff.a" -DTIFF_INCLUDE_DIR="$prefix/include" \
  -DWITH_WEBP=ON -DBUILD_WEBP=OFF -DWEBP_LIBRARY="$prefix/lib/libwebp.a" -DWEBP_INCLUDE_DIR="$prefix/include" \
  -DWITH_OPENJPEG=ON -DBUILD_OPENJPEG=OFF -DOpenJPEG_DIR="$(dirname "$(ls "$prefix"/lib/openjpeg-*/OpenJPEGConfig.cmake | head -n1)")" \
  -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF \
  -DWITH_IMGCODEC_HDR=ON -DWITH_IMGCODEC_SUNRASTER=ON -DWITH_IMGCODEC_PXM=ON -DWITH_IMGCODEC_PFM=ON \
  -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF -DWITH_PROTOBUF=OFF \
  -DWITH_ADE=OFF -DWITH_QUIRC=OFF -DWITH_FFMPEG=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_WIN32UI=OFF \
  -DWITH_VTK=OFF -DWITH_GTK=OFF -DWITH_OPENMP=OFF -DWITH_CAROTENE=OFF -DWITH_VA=OFF -DWITH_GDAL=OFF \
  -DWITH_GDCM=OFF -DWITH_SPNG=OFF -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF \
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DCV_TRACE=OFF -DCPU_BASELINE=SSE3 -DCPU_DISPATCH= -DBUILD_DOCS=OFF \
  -DENABLE_PRECOMPILED_HEADERS=OFF
# The build information compiled into the library names the build machine, the configure
# time, the cache's path and the Python found: kept to what the sources decide.
sed -i -e "s|$cache|opencv-mingw|g" -e '/Timestamp:/d' -e '/Host:/d' -e '/Python (for build):/d' \
  build-opencv/modules/core/version_string.inc
cmake_build_install opencv
grep -A12 "Media I/O" build-opencv.log | sed 's/^/windows-opencv: /' >&2 || true

# The licence texts of everything built in, for the Windows package.
mkdir -p "$prefix/licenses"
cp "$zlib_src/LICENSE" "$prefix/licenses/zlib.txt" 2>/dev/null || sed -n '/Copyright/,/madler/p' "$zlib_src/zlib.h" >"$prefix/licenses/zlib.txt"
cp "$(source_of libpng1.6)/LICENSE" "$prefix/licenses/libpng.txt"
cp "$(source_of libjpeg-turbo)/LICENSE.md" "$prefix/licenses/libjpeg-turbo.md"
cp "$(source_of tiff)/LICENSE.md" "$prefix/licenses/libtiff.md"
cp "$(source_of libwebp)/COPYING" "$prefix/licenses/libwebp.txt"
cp "$(source_of openjpeg2)/LICENSE" "$prefix/licenses/openjpeg.txt"
cp "$deflate_src/COPYING" "$prefix/licenses/libdeflate.txt"
cp "$(source_of opencv)/LICENSE" "$prefix/licenses/opencv.txt"
touch "$prefix/.complete"
children_cpu_seconds cpu_end
echo "windows-opencv: built in $(( $(date +%s) - start )) s wall, $((cpu_end - cpu_start)) s CPU" >&2
echo "$prefix"
