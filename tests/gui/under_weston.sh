#!/usr/bin/env bash
# Runs a window test under a headless Wayland compositor (weston) with Qt's Wayland
# platform: the window on a real Wayland surface, as on GNOME's or KDE's default session.
# Usage: under_weston.sh TEST_PROGRAM [ARGS...]
set -euo pipefail
work=$(mktemp -d)
cleanup() {
  [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/weston.sh"
start_weston "$work"
# Under LeakSanitizer: full stacks for blocks allocated on the way to a Wayland surface, so
# that the suppressions can name Qt's frames even where a driver below them is unloaded
# before the check.
[ -n "${LSAN_OPTIONS:-}" ] && export LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0"
status=0
"$@" || status=$?
[ "$status" = 0 ] || echo "under weston: $1 ended with $status; weston said: $(tail -n 20 "$work/weston.log")" >&2
exit "$status"
