#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs the whole test suite there; then builds the batch run with ThreadSanitizer into
# build-tsan/ and runs its tests and one whole run of varnick-batch over 200 kits there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_ASAN_BUILD_DIR:-$root/build-asan}
tsan_build=${VARNICK_TSAN_BUILD_DIR:-$root/build-tsan}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVARNICK_WITH_ASAN=ON -DVARNICK_WITH_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
)

# ThreadSanitizer: the workers, the writer and the stop handler. The Debian image library
# loads GDAL, whose own lock order it reports; tsan.supp names that library and nothing else.
cmake -S "$root" -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNICK_WITH_TSAN=ON \
  -DVARNICK_WITH_GUI=OFF -DVARNICK_WITH_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j"$(nproc)" --target varnick_core_tests varnick-batch make-kits
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
ctest --test-dir "$tsan_build" --output-on-failure -j"$(nproc)" \
  -R '^(BatchRun|ParallelRun|FastEqualsPlain|BatchCli)\.'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tsan_build/tools/make-kits" many "$work/uni" 200
cp "$root/data/template_pes5_1024x512.png" "$work/"
(cd "$work" && "$tsan_build/src/varnick-batch" --model0 uni >/dev/null)
echo "test-sanitizers: a whole run of 200 kits is clean under ThreadSanitizer"
