#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs every test, then starts
# the real window under Xvfb and closes it with its "Exit" button.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
"$root/scripts/window-check.sh" "$build"
