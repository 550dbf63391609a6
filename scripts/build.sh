#!/usr/bin/env bash
# Installs what is missing and builds Varnick into build/ (or $VARNICK_BUILD_DIR).
# Usage: scripts/build.sh [TARGET...]   (default: everything)
# Warnings stay warnings, so that a newer compiler's new warning never stops a user's
# build; scripts/test.sh sets VARNICK_WARNINGS_AS_ERRORS=ON, where they are ours to mend,
# and VARNICK_DEBUG_LINES_ONLY=ON (debug information of files and lines only: its builds
# are only tested, and a quarter quicker).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
(cd "$root" && cmake --preset linux -B "$build" -DVARNICK_WARNINGS_AS_ERRORS="${VARNICK_WARNINGS_AS_ERRORS:-OFF}" \
  -DVARNICK_DEBUG_LINES_ONLY="${VARNICK_DEBUG_LINES_ONLY:-OFF}" >/dev/null)
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
