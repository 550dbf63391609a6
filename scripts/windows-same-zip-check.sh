#!/usr/bin/env bash
# The same sources make the same zip wherever they are built: the Windows package is built
# again from a copy of this checkout in another folder, into another build folder, and both
# zips must unpack to the same bytes. About a minute (Varnick's own sources only; Qt and
# OpenCV come from the cache). Usage: scripts/windows-same-zip-check.sh ZIP WORK_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zip=$1 work=$2
source "$root/scripts/lib/windows-tools.sh"
source "$root/scripts/lib/checkout.sh"
source "$root/scripts/lib/work-dir.sh"
fail() { echo "windows same zip: $*" >&2; exit 1; }

fresh_work_dir "$work"
mkdir -p "$work/first" "$work/second"
checkout_copy "$work/checkout"
again=$(SOURCE_DATE_EPOCH=$(windows_source_date) VARNICK_WIN_BUILD_DIR="$work/build-win" \
        "$work/checkout/scripts/windows-package.sh" 2>"$work/package.log" | tail -n1) ||
  fail "the second build failed, see $work/package.log"
unzip -q "$zip" -d "$work/first"
unzip -q "$again" -d "$work/second"
diff -r "$work/first" "$work/second" >"$work/diff.txt" ||
  fail "a build from $work/checkout differs from the first: $(cat "$work/diff.txt")"
echo "windows same zip: built again from another checkout folder and build folder, the $(find "$work/first" -type f | wc -l) files are the same bytes"
