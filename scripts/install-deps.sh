#!/usr/bin/env bash
# Installs the Debian packages Varnick needs to build, test and run, and nothing that is
# already there; a stage that needs more names those packages too.
# Usage: scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev librapidcheck-dev zlib1g-dev libpng-dev libdeflate-dev libisal-dev pngcheck
  xvfb xauth xdotool x11-utils openbox
  weston qt6-wayland
  "$@"
)

source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"
install_missing "${packages[@]}"
