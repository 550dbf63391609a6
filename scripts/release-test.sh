#!/usr/bin/env bash
# Builds and tests Varnick on the other supported Debian release (Debian 13 "trixie" on a
# Debian 12 host, Debian 12 on a Debian 13 host), in a root made with debootstrap from
# Debian's archive as this machine reaches it, with the project's own install script
# inside it: the build with warnings as errors, the unit and window tests (offscreen and
# on Wayland), the window check with openbox, and the package built, checked by lintian,
# installed, used and purged. The root is cached under ~/.cache/varnick/ (made once, a few
# minutes), and so is the build inside it, so that a warm run costs the build of what
# changed and the tests. Needs root (debootstrap, chroot, mounts) or password-less sudo.
# Usage: scripts/release-test.sh   (VARNICK_SKIP_RELEASE=1 in scripts/test.sh skips it)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "release test: needs root or password-less sudo (or VARNICK_SKIP_RELEASE=1)" >&2; exit 1; }
  exec sudo -n -E "$0" "$@"
fi
source "$root/scripts/lib/debian-releases.sh"
release=$(debian_other_release)
number=$(debian_release_number "$release")
say() { echo "release test (Debian $number): $*"; }
for tool in debootstrap rsync; do
  command -v "$tool" >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
done

cache=${VARNICK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varnick}
mkdir -p "$cache"
exec 8>"$cache/debian-$release.lock"
flock 8  # one run at a time in the root
rootfs="$cache/debian-$release-root"
start=$(date +%s)

# A run that was killed may have left the system's file systems mounted in the root:
# unmount them first, deepest first, so that nothing below reaches the host's /dev.
while read -r target; do
  umount -l "$target" 2>/dev/null || true
done < <(awk -v root="$rootfs/" 'index($2, root) == 1 { print $2 }' /proc/mounts | sort -r)

# The root, made once: a minimal Debian with apt reaching the same archive as the host.
if [ ! -f "$rootfs/.varnick-complete" ]; then
  mirror=$(debian_mirror)
  rm -rf --one-file-system "$rootfs.partial"
  say "making a root with debootstrap from $mirror (once; a few minutes)"
  debootstrap --variant=minbase "$release" "$rootfs.partial" "$mirror" >"$cache/debian-$release-debootstrap.log" 2>&1 ||
    { echo "release test: debootstrap failed, see $cache/debian-$release-debootstrap.log" >&2; exit 1; }
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$release" "$release"
    security=$(debian_security_mirror)
    [ -z "$security" ] || printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$release"
  } >"$rootfs.partial/etc/apt/sources.list.d/debian.sources"
  rm -f "$rootfs.partial/etc/apt/sources.list"
  rm -rf --one-file-system "$rootfs"
  mv "$rootfs.partial" "$rootfs"
  touch "$rootfs/.varnick-complete"
fi

# The system's file systems inside the root, for as long as the stage runs.
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap unmount_all EXIT
mount_into() {  # mount ARGS... TARGET
  local target="${*: -1}"
  mkdir -p "$target"
  mount "$@"
  mounted+=("$target")
}
mount_into -t proc proc "$rootfs/proc"
mount_into -t sysfs sys "$rootfs/sys"
mount_into --bind /dev "$rootfs/dev"
mount_into --bind /dev/pts "$rootfs/dev/pts"
mount_into -t tmpfs tmpfs "$rootfs/dev/shm"
mount_into -t tmpfs tmpfs "$rootfs/tmp"
cp -L /etc/resolv.conf "$rootfs/etc/resolv.conf" 2>/dev/null || true

# This checkout's files (committed or not, as git sees them). Only files whose contents
# changed are written again, so that the build inside, kept from run to run, rebuilds only
# what changed, also from a fresh clone.
incoming="$rootfs/varnick/incoming"
rm -rf "$incoming"
mkdir -p "$incoming" "$rootfs/varnick/src"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -I{} sh -c '[ -e "$1" ] && printf "%s\0" "$1"' _ {} | tar --null -T - -cf -) | tar -xf - -C "$incoming"
else
  (cd "$root" && tar --exclude='./build*' -cf - .) | tar -xf - -C "$incoming"
fi
rsync -r --checksum --delete --links --perms "$incoming/" "$rootfs/varnick/src/"
rm -rf "$incoming"

say "building and testing inside the root"
status=0
env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
  CI="${CI:-}" chroot "$rootfs" /bin/bash -euo pipefail -c '
    cd /varnick/src
    export VARNICK_BUILD_DIR=/varnick/build VARNICK_WARNINGS_AS_ERRORS=ON
    scripts/build.sh
    ctest --test-dir "$VARNICK_BUILD_DIR" --output-on-failure -j"$(nproc)"
    scripts/window-check.sh "$VARNICK_BUILD_DIR"
    scripts/package-test.sh' 2>&1 | sed -u "s/^/[Debian $number] /" || status=$?
[ "$status" = 0 ] || { echo "release test: Debian $number failed (exit $status), see above" >&2; exit 1; }
say "build with warnings as errors, unit and window tests, window check and package test passed in $(($(date +%s) - start)) s"
