#!/usr/bin/env bash
# Cross-builds zlib, libpng and OpenCV's core, imgproc and imgcodecs for Windows with
# mingw-w64, from Debian's own source packages, into a cache outside the clone.
# Prints the prefix to use as CMAKE_FIND_ROOT_PATH. Usage: scripts/windows-opencv.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${VARNICK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varnick}/opencv-mingw-bookworm
prefix="$cache/prefix"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
toolchain="$root/cmake/mingw-w64.cmake"
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial"
cd "$cache"

# A private apt configuration with a deb-src entry: the system's stays as it is.
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >apt/sources.list
apt=(-o Dir::Etc::SourceList="$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
     -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache")
start=$(date +%s)
apt-get "${apt[@]}" update -qq 2>/dev/null
for package in zlib libpng1.6 opencv; do
  if ! compgen -G "$cache/${package}_*.dsc" >/dev/null; then
    apt-get "${apt[@]}" source "$package" >"$cache/source-$package.log" 2>&1 ||
      { echo "windows-opencv: cannot fetch the sources of $package, see $cache/source-$package.log" >&2; exit 1; }
  fi
done
zlib_src=$(ls -d "$cache"/zlib-*/ | head -n1)
png_src=$(ls -d "$cache"/libpng1.6-*/ | head -n1)
opencv_src=$(ls -d "$cache"/opencv-*/ | head -n1)
jobs=$(nproc)

# zlib: Debian's sources leave out the Windows resource file, so only the static library.
cmake -S "$zlib_src" -B build-zlib -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-zlib -j"$jobs" --target zlibstatic >/dev/null
mkdir -p "$prefix/lib" "$prefix/include"
cp build-zlib/libzlibstatic.a "$prefix/lib/libz.a"
cp "$zlib_src/zlib.h" build-zlib/zconf.h "$prefix/include/"

cmake -S "$png_src" -B build-png -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
cmake --build build-png -j"$jobs" --target install >/dev/null

# OpenCV: only what Varnick uses, PNG through the libraries above, nothing downloaded.
cmake -S "$opencv_src" -B build-opencv -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_LIST=core,imgproc,imgcodecs -DBUILD_SHARED_LIBS=OFF \
  -DWITH_PNG=ON -DBUILD_PNG=OFF -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
  -DBUILD_ZLIB=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DWITH_JPEG=OFF -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF \
  -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF \
  -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_OPENCL=OFF -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF -DWITH_PROTOBUF=OFF \
  -DWITH_ADE=OFF -DWITH_QUIRC=OFF -DWITH_FFMPEG=OFF -DWITH_DSHOW=OFF -DWITH_MSMF=OFF -DWITH_WIN32UI=OFF \
  -DWITH_VTK=OFF -DWITH_GTK=OFF -DWITH_OPENMP=OFF -DWITH_CAROTENE=OFF -DWITH_VA=OFF -DWITH_GDAL=OFF \
  -DWITH_GDCM=OFF -DWITH_SPNG=OFF -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_opencv_apps=OFF -DBUILD_JAVA=OFF -DBUILD_opencv_python3=OFF -DBUILD_opencv_python2=OFF \
  -DOPENCV_GENERATE_PKGCONFIG=OFF -DCV_TRACE=OFF -DCPU_BASELINE=SSE3 -DCPU_DISPATCH= -DBUILD_DOCS=OFF \
  -DENABLE_PRECOMPILED_HEADERS=OFF >/dev/null
cmake --build build-opencv -j"$jobs" --target install >/dev/null
touch "$prefix/.complete"
echo "windows-opencv: built in $(( $(date +%s) - start )) s" >&2
echo "$prefix"
