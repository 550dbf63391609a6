#!/usr/bin/env bash
# Installs what is missing and builds Varnick into build/ (or $VARNICK_BUILD_DIR).
# Usage: scripts/build.sh [TARGET...]   (default: everything)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
(cd "$root" && cmake --preset linux -B "$build" >/dev/null)
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
