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
# Qt 6.4's Wayland client can abort in libwayland-client when its frame-callback thread
# dispatches while the main thread destroys a window's buffers (wl_proxy_unref's refcount
# assertion; seen under AddressSanitizer on a loaded machine, in builds before ours as
# well). That abort, and only that one, is met by running the tests once more.
known_race="wl_proxy_unref: Assertion \`proxy->refcount > 0' failed."
for attempt in 1 2; do
  status=0
  "$@" 2>"$work/stderr" || status=$?
  cat "$work/stderr" >&2
  [ "$status" != 0 ] && [ "$attempt" = 1 ] && grep -qF "$known_race" "$work/stderr" || break
  echo "under weston: $1 met Qt's Wayland client race (wl_proxy_unref); running it once more" >&2
done
[ "$status" = 0 ] || echo "under weston: $1 ended with $status; weston said: $(tail -n 20 "$work/weston.log")" >&2
exit "$status"
