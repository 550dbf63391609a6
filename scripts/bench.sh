#!/usr/bin/env bash
# Installs what is missing, builds, and runs the batch benchmark on generated kits.
# Usage: scripts/bench.sh [KITS [ROUNDS [--only-yardstick | --scaling]]]   (default 200 kits, 5 rounds)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" batch-bench varnick-batch varnick-yardstick
exec "$build/bench/batch-bench" "${1:-200}" "${@:2}"
