# What the Windows builds and tests share. Source this file, then:
#   windows_install_tools   installs mingw-w64, Wine and what the packaging and the window
#                           check use, when they are missing
#   $windows_toolchain      the mingw-w64 toolchain file of every cross build
#   windows_qt_host_args    the cache entries that point a cross build at the host Qt's tools

windows_toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/mingw-w64.cmake"

windows_qt_host_args() {
  local multiarch
  multiarch=$(gcc -print-multiarch)
  printf '%s\n' -DQT_HOST_PATH=/usr "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$multiarch/cmake"
}

windows_install_tools() {
  local packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 yasm wine wine64 googletest locales dpkg-dev
                  ninja-build zip unzip xvfb xauth xdotool x11-utils)
  local missing=() p sudo=""
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
