#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs every test, starts the
# real window under Xvfb and closes it with its "Exit" button, builds and runs the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and cross-builds the
# Windows platform code and runs its tests under Wine.
# VARNICK_SKIP_SANITIZERS=1 or VARNICK_SKIP_WINDOWS=1 skip those two stages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}

"$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
"$root/scripts/window-check.sh" "$build"
if [ "${VARNICK_SKIP_SANITIZERS:-0}" != 1 ]; then
  "$root/scripts/test-sanitizers.sh"
fi
if [ "${VARNICK_SKIP_WINDOWS:-0}" != 1 ]; then
  "$root/scripts/windows-test.sh"
fi
