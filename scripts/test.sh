#!/usr/bin/env bash
# The one test command: installs what is missing, builds, runs every test, starts the
# real window under Xvfb and closes it with its "Exit" button, builds and runs the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, and tests Windows under
# Wine: the platform code's tests, then the Windows package (zip) unpacked and run as a
# user would, the command line against the Linux build and the window driven under Xvfb.
# The first run on a machine builds Qt and OpenCV for Windows into ~/.cache/varnick/, beside
# the other stages at the lowest priority (scripts/lib/background.sh); the Windows stage
# waits for them.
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
# Its builds are tested, not debugged: debug information of files and lines only (stack
# traces as before), which takes a quarter off every optimised build.
export VARNICK_DEBUG_LINES_ONLY=ON

source "$root/scripts/lib/background.sh"
source "$root/scripts/lib/windows-tools.sh"

# Each stage's time, wall and CPU (user + system of everything it ran and waited for),
# printed at the end (also when a stage fails).
stages=()
stage() {  # NAME COMMAND...
  local name="$1" start cpu_before cpu_after status=0
  shift
  start=$(date +%s)
  children_cpu_seconds cpu_before
  "$@" || status=$?
  children_cpu_seconds cpu_after
  stages+=("$(printf '%-36s %5d s wall %6d s CPU' "$name" "$(($(date +%s) - start))" "$((cpu_after - cpu_before))")")
  [ "$status" = 0 ] || { echo "test: the stage \"$name\" failed (exit $status)" >&2; exit "$status"; }
}
print_stages() {
  [ ${#stages[@]} -gt 0 ] || return 0
  echo "test: time per stage"
  printf '  %s\n' "${stages[@]}"
  [ -z "${VARNICK_BACKGROUND_LOG:-}" ] || {
    printf '  %-36s %s\n' "(beside them: Windows libraries)" "$(background_report)"
    # Each library's own line, where it was built rather than found in the cache.
    sed -n 's/^windows-\(opencv\|qt\): built in /    \1: /p' "$VARNICK_BACKGROUND_LOG"
  }
}
finish() {
  background_stop
  print_stages
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The Windows libraries (ISA-L, OpenCV, Qt: the longest builds, once per machine) start
# first and build at the lowest priority beside the stages, on the CPU their downloads,
# package installs, single-threaded tests and windows leave idle; the Windows stage waits
# for them. Their tools are installed first, so that they never wait on the package manager.
if [ "${VARNICK_SKIP_WINDOWS:-0}" != 1 ] && windows_host_is_pinned; then
  windows_install_tools
  background_start "${VARNICK_WIN_BUILD_DIR:-$root/build-win}/libraries.log" \
    bash -c '"$1/scripts/windows-isal.sh" && "$1/scripts/windows-opencv.sh" && "$1/scripts/windows-qt.sh"' \
    libraries "$root"
fi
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
  stage "Windows" "$root/scripts/windows-test.sh"
fi
