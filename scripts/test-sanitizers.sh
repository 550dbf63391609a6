#!/usr/bin/env bash
# Builds the test programs with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole test suite there; then builds the batch run with
# ThreadSanitizer into build-tsan/ and runs its tests and one whole run of varnick-batch
# over 200 kits there; last, compiles every fuzzer with clang (compile only, into
# build-fuzz-check/), so that one that stops building fails here rather than when someone
# next fuzzes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_ASAN_BUILD_DIR:-$root/build-asan}
tsan_build=${VARNICK_TSAN_BUILD_DIR:-$root/build-tsan}

"$root/scripts/install-deps.sh" clang
(cd "$root" && cmake --preset linux-asan -B "$build" >/dev/null)
# Only what the suite runs: the test programs and varnick-batch (the tools and the
# window's program are not run here).
cmake --build "$build" -j"$(nproc)" --target varnick_platform_tests varnick_png_tests varnick_codecs_tests varnick_kit_tests varnick_run_tests \
  varnick_cli_tests varnick_flush_tests varnick_run_flush_tests varnick_stop_tests varnick_rename_stop_tests \
  varnick_power_cut_tests varnick_coarse_fs_tests varnick_commit_fault_tests varnick_property_tests varnick_undo_tests \
  varnick_terminal_tests varnick_gui_tests varnick_language_tests varnick_preview_tests varnick_preview_window_tests \
  varnick-batch varnick-batch-docs
(
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
)

# ThreadSanitizer: the workers, the writer and the stop handler. The Debian image library
# loads GDAL, whose own lock order it reports; tsan.supp names that library and nothing else.
(cd "$root" && cmake --preset linux-tsan -B "$tsan_build" >/dev/null)
cmake --build "$tsan_build" -j"$(nproc)" --target varnick_run_tests varnick_cli_tests varnick_commit_fault_tests \
  varnick_run_flush_tests varnick_preview_tests varnick-batch make-kits
# Reports go to files: varnick-batch sends the libraries' console output to the null device.
reports=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$work" "$reports"' EXIT
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp log_path=$reports/tsan"
show_reports() { cat "$reports"/tsan* >&2 2>/dev/null || true; }
# The batch run, its workers, their commit (kits written ahead, renamed in order, in
# groups; against one at a time, with stops and failures), the command line and the
# preview's dry run; of the comparisons of the fast path
# with the plain one with one, two and four workers, the long sequence of every passing
# kind of file after every other, and one run that a file with corrupt pixels ends while
# the other workers are busy. The other sequences run in the other builds: here each takes
# ten times its usual time.
ctest --test-dir "$tsan_build" --output-on-failure -j"$(nproc)" -R "^((BatchRun|ParallelRun|BatchCli|RunFlushes|PlanTest|SheetTest)\\.|OriginalsKept(OrNot)?/ParallelCommit(Record)?\\.|\
Sequences/FastEqualsPlain\\.WithOneTwoAndFourWorkers/(every_passing_kind_after_every_other|corrupt_pixels_after_converted_kits) )" \
  || { show_reports; exit 1; }
"$tsan_build/tools/make-kits" many "$work/uni" 200
cp "$root/data/template_pes5_1024x512.png" "$work/"
(cd "$work" && "$tsan_build/src/varnick-batch" --model0 uni >/dev/null) || { show_reports; exit 1; }
# And one run stopped by Ctrl-C while the workers are busy: the handler beside them.
"$tsan_build/tools/make-kits" many "$work/again" 200
: >"$work/started"
(cd "$work" && exec "$tsan_build/src/varnick-batch" again >/dev/null 2>&1) &
run=$!
# Stopped as soon as its first kit is converted, whatever the number of cores (on many,
# the whole run takes under two seconds).
for _ in $(seq 1200); do
  [ -z "$(find "$work/again" -name '*.png' -newer "$work/started" -print -quit)" ] || break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.05
done
kill -INT "$run" 2>/dev/null || true  # it may have ended already
status=0
wait "$run" || status=$?
[ "$status" = 130 ] || [ "$status" = 0 ] || { show_reports; echo "test-sanitizers: Ctrl-C gave $status" >&2; exit 1; }
if ls "$reports"/tsan* >/dev/null 2>&1; then show_reports; exit 1; fi
echo "test-sanitizers: the batch tests, a whole run of 200 kits and one stopped by Ctrl-C are clean under ThreadSanitizer"

# Every fuzzer compiles (clang, as scripts/fuzz.sh builds them; their objects only, which
# is where a renamed call shows).
fuzz_check=${VARNICK_FUZZ_CHECK_DIR:-$root/build-fuzz-check}
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_check" -DCMAKE_BUILD_TYPE=Debug -DVARNICK_WITH_FUZZERS=ON \
  -DVARNICK_WITH_GUI=OFF -DVARNICK_WITH_TESTS=OFF -DVARNICK_WITH_BENCH=OFF \
  -DVARNICK_WARNINGS_AS_ERRORS=ON >/dev/null
objects=()
for source in "$root"/fuzz/*_fuzzer.cpp; do objects+=("$(basename "$source" .cpp).o"); done
make -C "$fuzz_check/fuzz" -j"$(nproc)" "${objects[@]}" >/dev/null
echo "test-sanitizers: every fuzzer compiles (${#objects[@]} of them)"
