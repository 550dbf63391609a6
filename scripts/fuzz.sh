#!/usr/bin/env bash
# Builds the libFuzzer targets (one kit texture, the model-line rewrite, the fast batch run
# against the plain one, our PNG reader against the image library's, and its two inflaters
# against zlib) with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# makes a seed corpus and runs each target for a fixed time.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# Corpora grow in build-fuzz/corpus/; crashes land in build-fuzz/crashes/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}

"$root/scripts/install-deps.sh"
command -v clang++ >/dev/null || { echo "clang++ is needed for fuzzing" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNICK_WITH_FUZZERS=ON \
  -DVARNICK_WITH_ASAN=ON -DVARNICK_WITH_GUI=OFF -DVARNICK_WITH_TESTS=OFF -DVARNICK_WITH_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kit_texture_fuzzer model_line_fuzzer \
  fast_equals_plain_fuzzer png_reader_fuzzer inflaters_fuzzer make-kits

seeds="$build/seeds"
rm -rf "$seeds"
"$build/tools/make-kits" fuzz-seeds "$seeds"
mkdir -p "$build/corpus/kit" "$build/corpus/text" "$build/corpus/batch" "$build/corpus/png" "$build/corpus/zlib" \
  "$build/crashes"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
status=0
for target in kit_texture:kit model_line:text fast_equals_plain:batch png_reader:png inflaters:zlib; do
  name=${target%%:*}
  kind=${target##*:}
  log="$build/${name}_fuzzer.log"
  if ! "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
      -close_fd_mask=1 -artifact_prefix="$build/crashes/${name}-" "$build/corpus/$kind" "$seeds/$kind" >"$log" 2>&1; then
    status=1
    echo "${name}_fuzzer: FOUND A PROBLEM, see $log and $build/crashes/" >&2
  fi
  runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n1 || true)
  echo "${name}_fuzzer: ${runs:-no summary}; corpus $(ls "$build/corpus/$kind" | wc -l) inputs"
done
exit $status
