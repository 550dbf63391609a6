# What the Windows builds and tests share. Source this file, then:
#   $windows_release        the Debian release whose sources and tools make the Windows
#                           package, on any host (on another release the package is built
#                           in a root of it: windows_in_pinned_root)
#   windows_source_versions the Debian source packages it is built from, by version
#   windows_install_tools   installs mingw-w64, Wine and what the packaging and the window
#                           check use, when they are missing
#   $windows_toolchain      the mingw-w64 toolchain file of every cross build
#   windows_qt_host_args    the cache entries that point a cross build at the host Qt's tools
#   windows_cache_key PACKAGE...
#                           a cache key from the packages' versions, the cross compiler and
#                           what comes on standard input
#   windows_cached PREFIX LOCK
#                           true when the build at PREFIX is complete; else waits for LOCK
#   windows_library_start NAME
#                           the start of the script NAME that builds a Windows library: on
#                           the pinned host only, with the tools installed
#   windows_library_cache NAME KEY [LOCK]
#                           sets $windows_cache_root, $cache (NAME-KEY in it) and $prefix;
#                           ends the script printing $prefix when the build there is
#                           complete, else holds the lock LOCK (NAME-KEY) in the cache root
#   windows_source_date     the time stamp the Windows programs and DLLs carry
#   windows_host_is_pinned, windows_require_pinned_host NAME, windows_in_pinned_root COMMANDS

source "$(dirname "${BASH_SOURCE[0]}")/debian-releases.sh"
source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"

# Debian 12's versions, as its archive carries them after its last point release: the zip
# holds the same libraries whichever release builds it. (The archive's security updates
# of zlib, libpng1.6 and tiff are left out: their sources are not on every mirror.)
windows_release=bookworm
declare -gA windows_source_versions=(
  [qt6-base]=6.4.2+dfsg-10
  [opencv]=4.6.0+dfsg-12
  [zlib]=1:1.2.13.dfsg-1
  [libpng1.6]=1.6.39-2+deb12u5
  [libjpeg-turbo]=1:2.1.5-2
  [tiff]=4.5.0-6+deb12u4
  [libwebp]=1.2.4-0.2+deb12u1
  [openjpeg2]=2.5.0-2+deb12u3
  [libdeflate]=1.14-1
  [libisal]=2.30.0-5
)

windows_toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/mingw-w64.cmake"

windows_qt_host_args() {
  local multiarch
  multiarch=$(gcc -print-multiarch)
  printf '%s\n' -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$multiarch/cmake"
}

windows_cache_key() {
  local package
  {
    cat
    for package; do echo "$package ${windows_source_versions[$package]:?no version of $package}"; done
    x86_64-w64-mingw32-g++-posix --version | head -n1
  } | sha256sum | cut -c1-12
}

# True when the build at PREFIX is complete. Otherwise takes the lock file LOCK, held until
# the calling script ends, and looks again: one build of a kind at a time, also between the
# host and a Debian root that share the cache.
windows_cached() {
  [ -f "$1/.complete" ] && return 0
  mkdir -p "$(dirname "$2")"
  exec 7>"$2"
  flock 7
  [ -f "$1/.complete" ]
}

windows_library_start() {
  windows_require_pinned_host "$1"
  windows_install_tools >&2
}

windows_library_cache() {
  windows_cache_root=${VARNICK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varnick}
  cache="$windows_cache_root/$1-$2"
  prefix="$cache/prefix"
  if windows_cached "$prefix" "$windows_cache_root/${3:-$1-$2}.lock"; then
    echo "$prefix"
    exit 0
  fi
}

# The time stamp of the Windows programs and DLLs: SOURCE_DATE_EPOCH when set, else the
# time of the checkout's last commit, else (sources without git) a fixed one, 1980-01-01.
windows_source_date() {
  local checkout
  checkout="$(dirname "${BASH_SOURCE[0]}")/../.."
  echo "${SOURCE_DATE_EPOCH:-$(git -C "$checkout" log -1 --format=%ct 2>/dev/null || echo 315532800)}"
}

windows_host_is_pinned() { [ "$(debian_host_release)" = "$windows_release" ]; }

windows_require_pinned_host() {
  windows_host_is_pinned || {
    echo "$1: builds on Debian $(debian_release_number "$windows_release") only; on this host" \
         "scripts/windows-package.sh and scripts/windows-test.sh build in a root of it" >&2
    exit 1
  }
}

# Runs COMMANDS (as debian_root_run) in a root of the pinned release, with this script's
# caches; the calling script is run again as root first when it is not.
windows_in_pinned_root() {
  local number
  number=$(debian_release_number "$windows_release")
  source "$(dirname "${BASH_SOURCE[0]}")/debian-root.sh"
  debian_root_as_root "$0"
  echo "This host is $(. /etc/os-release && echo "$PRETTY_NAME"): the Windows package is built" \
       "in a Debian $number root, from Debian $number's sources with its compiler"
  debian_root_enter "$windows_release"
  debian_root_run "Debian $number" "$1" VARNICK_WARNINGS_AS_ERRORS="${VARNICK_WARNINGS_AS_ERRORS:-OFF}" \
    VARNICK_SKIP_WINDOWS_E2E="${VARNICK_SKIP_WINDOWS_E2E:-0}" SOURCE_DATE_EPOCH="$(windows_source_date)"
}

windows_install_tools() {
  local packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 yasm wine wine64 googletest locales dpkg-dev
                  qt6-base-dev g++ cmake make ninja-build bzip2 xz-utils zip unzip xvfb xauth xdotool x11-utils)
  install_missing "${packages[@]}"
}
