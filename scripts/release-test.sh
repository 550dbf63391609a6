#!/usr/bin/env bash
# Builds and tests Varnick on the other supported Debian release (Debian 13 "trixie" on a
# Debian 12 host, Debian 12 on a Debian 13 host), in a root made with debootstrap from
# Debian's archive as this machine reaches it, with the project's own install script
# inside it: the build with warnings as errors, the unit and window tests (offscreen and
# on Wayland), the window check with openbox, and the package built, checked by lintian,
# installed, used and purged. The root is cached under ~/.cache/varnick/ (made once, a few
# minutes), and so is the build inside it, so that a warm run costs the build of what
# changed and the tests. Needs root (debootstrap, chroot, mounts) or password-less sudo.
# VARNICK_RELEASE_WINDOWS=1 runs the Windows stage (scripts/windows-test.sh) in the root
# as well, as it runs on a host of that release.
# Usage: scripts/release-test.sh   (VARNICK_SKIP_RELEASE=1 in scripts/test.sh skips it)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/debian-releases.sh"
source "$root/scripts/lib/debian-root.sh"
debian_root_as_root "$0" "$@"
release=$(debian_other_release)
number=$(debian_release_number "$release")
start=$(date +%s)
debian_root_enter "$release"

echo "release test (Debian $number): building and testing inside the root"
commands='scripts/build.sh
  ctest --test-dir "$VARNICK_BUILD_DIR" --output-on-failure -j"$(nproc)"
  scripts/window-check.sh "$VARNICK_BUILD_DIR"
  scripts/package-test.sh'
windows=()
if [ "${VARNICK_RELEASE_WINDOWS:-0}" = 1 ]; then
  commands+='
  scripts/windows-test.sh'
  # The copy inside has no git history: the zip's time stamp comes from here.
  source "$root/scripts/lib/windows-tools.sh"
  windows=(SOURCE_DATE_EPOCH="$(windows_source_date)")
fi
status=0
debian_root_run "Debian $number" "$commands" VARNICK_WARNINGS_AS_ERRORS=ON \
  VARNICK_DEBUG_LINES_ONLY="${VARNICK_DEBUG_LINES_ONLY:-OFF}" "${windows[@]}" || status=$?
[ "$status" = 0 ] || { echo "release test: Debian $number failed (exit $status), see above" >&2; exit 1; }
echo "release test (Debian $number): passed in $(($(date +%s) - start)) s"
