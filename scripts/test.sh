#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs every test, starts the
# real window under Xvfb and closes it with its "Exit" button, builds and runs the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and tests Windows under
# Wine: the platform code's tests, then the Windows package (zip) unpacked and run as a
# user would, the command line against the Linux build and the window driven under Xvfb.
# The first run on a machine builds Qt and OpenCV for Windows into ~/.cache/varnick/.
# It also makes the Debian package and tests it as a user gets it: installed with apt-get,
# used, purged (scripts/package-test.sh), and builds and tests the other supported Debian
# release (13 on a Debian 12 host, 12 on a Debian 13 one) in a cached debootstrap root
# (scripts/release-test.sh).
# VARNICK_SKIP_SANITIZERS=1, VARNICK_SKIP_WINDOWS=1, VARNICK_SKIP_PACKAGE=1 or
# VARNICK_SKIP_RELEASE=1 skip those stages.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}
# Every build of the tests treats warnings as errors: a new warning is ours to mend.
export VARNICK_WARNINGS_AS_ERRORS=ON

# Each stage's time, wall and CPU (user + system of everything it ran and waited for),
# printed at the end (also when a stage fails).
stages=()
children_cpu() {  # the CPU seconds of every child reaped so far, from bash's "times"
  times | tail -n1 | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
                            printf "%d", t }'
}
stage() {  # NAME COMMAND...
  local name="$1" start cpu status=0
  shift
  start=$(date +%s) cpu=$(children_cpu)
  "$@" || status=$?
  stages+=("$(printf '%-34s %5d s wall %6d s CPU' "$name" "$(($(date +%s) - start))" "$(($(children_cpu) - cpu))")")
  [ "$status" = 0 ] || { echo "test: the stage \"$name\" failed (exit $status)" >&2; exit "$status"; }
}
print_stages() {
  [ ${#stages[@]} -gt 0 ] || return 0
  echo "test: time per stage"
  printf '  %s\n' "${stages[@]}"
}
trap print_stages EXIT
linux_tests() {
  "$root/scripts/build.sh"
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
}

stage "Linux build and tests" linux_tests
stage "window check" "$root/scripts/window-check.sh" "$build"
if [ "${VARNICK_SKIP_PACKAGE:-0}" != 1 ]; then
  stage "Debian package" "$root/scripts/package-test.sh"
fi
if [ "${VARNICK_SKIP_RELEASE:-0}" != 1 ]; then
  stage "other Debian release" "$root/scripts/release-test.sh"
fi
if [ "${VARNICK_SKIP_SANITIZERS:-0}" != 1 ]; then
  stage "sanitizers" "$root/scripts/test-sanitizers.sh"
fi
if [ "${VARNICK_SKIP_WINDOWS:-0}" != 1 ]; then
  stage "Windows (with Qt, OpenCV builds)" "$root/scripts/windows-test.sh"
fi
