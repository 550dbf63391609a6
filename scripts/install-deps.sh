#!/usr/bin/env bash
# Installs the Debian packages Varnick needs to build, test and run, and nothing that is
# already there; a stage that needs more names those packages too.
# Usage: scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  libgtest-dev librapidcheck-dev zlib1g-dev libpng-dev libdeflate-dev libisal-dev pngcheck
  xvfb xauth xdotool x11-utils openbox
  weston qt6-wayland
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq || true
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
