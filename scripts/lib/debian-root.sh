# A root of a supported Debian release, made once with debootstrap from Debian's archive as
# this machine reaches it and kept in /var/cache/varnick/ (a system's folder: the root holds
# a system's files), with this checkout copied in. Needs root (debootstrap, chroot, mounts).
# Everything mounted for a root lives in a mount namespace of the script's own, with
# private propagation: nothing reaches the host's mount table, and it all goes when the
# script's processes go, however they end. Source this file after debian-releases.sh, then:
#   debian_root_as_root SCRIPT [ARGS...]
#                       runs SCRIPT again through password-less sudo unless already root,
#                       and in a mount namespace of its own unless already in one; what a
#                       run through sudo adds to the user's cache (~/.cache/varnick) is
#                       handed back to the user when the script ends
#   debian_root_enter RELEASE
#                       makes the root if needed, holds its lock, mounts the system's file
#                       systems and the cache (at its own path) into it until the calling
#                       script exits, and copies this checkout to /varnick/src; sets
#                       DEBIAN_ROOT (the root's path on this side)
#   debian_root_run LABEL COMMANDS [NAME=VALUE...]
#                       runs COMMANDS with bash -euo pipefail inside, in /varnick/src, with
#                       the build in /varnick/build and the Windows build in
#                       /varnick/build-win, each output line prefixed with [LABEL]
#   debian_root_hand_back PATH...
#                       gives PATH (a file or folder root made in the user's folders) to the
#                       user who ran the script through sudo; nothing for a run as root

source "$(dirname "${BASH_SOURCE[0]}")/checkout.sh"
debian_root_cache=${VARNICK_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varnick}
debian_roots_dir=${VARNICK_ROOTS_DIR:-/var/cache/varnick}

debian_root_as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null ||
      { echo "$(basename "$1"): needs root or password-less sudo for a Debian root (or VARNICK_SKIP_RELEASE=1" \
             "in scripts/test.sh, VARNICK_SKIP_WINDOWS=1 on a host that is not Debian 12)" >&2; exit 1; }
    mkdir -p "$debian_root_cache"  # as the user, so that it stays theirs
    exec sudo -n -E "$@"
  fi
  [ "${VARNICK_PRIVATE_MOUNTS:-}" = "$(readlink /proc/self/ns/mnt)" ] && return 0
  # shellcheck disable=SC2016  # expanded by the inner shell, in the new namespace
  exec unshare --mount --propagation private -- \
    bash -c 'VARNICK_PRIVATE_MOUNTS=$(readlink /proc/self/ns/mnt) exec "$@"' bash "$@"
}

debian_root_hand_back() {
  [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ] || return 0
  chown -R --from=0:0 "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$@" 2>/dev/null || true
}

debian_root_enter() {
  local release="$1" tool
  for tool in debootstrap rsync; do
    command -v "$tool" >/dev/null ||
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
  done
  mkdir -p "$debian_root_cache" "$debian_roots_dir"
  debian_root_cache=$(cd "$debian_root_cache" && pwd -P)
  debian_roots_dir=$(cd "$debian_roots_dir" && pwd -P)
  exec 8>"$debian_roots_dir/debian-$release.lock"
  flock 8  # one run at a time in the root
  DEBIAN_ROOT="$debian_roots_dir/debian-$release-root"
  [ -f "$DEBIAN_ROOT/.varnick-complete" ] || debian_root_make "$release"
  debian_root_mount
  debian_root_copy_checkout
}

# Whether anything is mounted at or below DIR (as /proc/mounts writes paths: a space as \040).
debian_root_has_mounts() {
  local target
  while read -r _ target _; do
    target=$(printf '%b' "$target")
    [ "$target" = "$1" ] || [ "${target#"$1"/}" != "$target" ] && return 0
  done </proc/mounts
  return 1
}

# A minimal Debian with apt reaching the same archive as the host.
debian_root_make() {
  local release="$1" mirror partial="$DEBIAN_ROOT.partial" log="$debian_roots_dir/debian-$1-debootstrap.log"
  mirror=$(debian_mirror)
  debian_root_has_mounts "$partial" && { echo "$partial has file systems mounted in it; unmount them, then run again" >&2; exit 1; }
  rm -rf --one-file-system "$partial"
  echo "Debian $(debian_release_number "$release") root: made with debootstrap from $mirror (once; a few minutes)"
  debootstrap --variant=minbase "$release" "$partial" "$mirror" >"$log" 2>&1 ||
    { echo "debootstrap of Debian $release failed, see $log" >&2; exit 1; }
  debian_archive_entries deb "$release" >"$partial/etc/apt/sources.list.d/debian.sources"
  rm -f "$partial/etc/apt/sources.list"
  # The cache is bound into the root from the same file system, which rm's
  # --one-file-system would not stop at: never remove a root that has mounts (another
  # run's namespace holds its own; this checks the one this script sees).
  if debian_root_has_mounts "$DEBIAN_ROOT"; then
    echo "$DEBIAN_ROOT has file systems mounted in it; unmount them, then run again" >&2
    exit 1
  fi
  rm -rf --one-file-system "$DEBIAN_ROOT"
  mv "$partial" "$DEBIAN_ROOT"
  touch "$DEBIAN_ROOT/.varnick-complete"
}

# The system's file systems and the cache inside the root, for as long as the caller runs.
debian_root_mount() {
  DEBIAN_ROOT_MOUNTS=()
  trap debian_root_leave EXIT
  debian_root_mount_at -t proc proc "$DEBIAN_ROOT/proc"
  debian_root_mount_at -t sysfs sys "$DEBIAN_ROOT/sys"
  debian_root_mount_at --bind /dev "$DEBIAN_ROOT/dev"
  debian_root_mount_at --bind /dev/pts "$DEBIAN_ROOT/dev/pts"
  debian_root_mount_at -t tmpfs tmpfs "$DEBIAN_ROOT/dev/shm"
  debian_root_mount_at -t tmpfs tmpfs "$DEBIAN_ROOT/tmp"
  # At its own path, so that the builds cached there (CMake trees hold their paths) serve
  # the host and the root alike.
  debian_root_mount_at --bind "$debian_root_cache" "$DEBIAN_ROOT$debian_root_cache"
  cp -L /etc/resolv.conf "$DEBIAN_ROOT/etc/resolv.conf" 2>/dev/null || true
}

debian_root_mount_at() {  # mount ARGS... TARGET
  local target="${*: -1}"
  mkdir -p "$target"
  mount "$@"
  DEBIAN_ROOT_MOUNTS+=("$target")
}

# At the end: the mounts go (they would with the namespace; a program started inside and
# still running keeps that alive), and the user's cache is theirs again.
debian_root_leave() {
  local i
  for ((i = ${#DEBIAN_ROOT_MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${DEBIAN_ROOT_MOUNTS[$i]}" 2>/dev/null || true; done
  debian_root_hand_back "$debian_root_cache"
}

# This checkout's files (committed or not, as git sees them). Only files whose contents
# changed are written again, so that the builds inside, kept from run to run, rebuild only
# what changed, also from a fresh clone.
debian_root_copy_checkout() {
  local incoming="$DEBIAN_ROOT/varnick/incoming"
  rm -rf "$incoming"
  mkdir -p "$DEBIAN_ROOT/varnick/src"
  checkout_copy "$incoming"
  rsync -r --checksum --delete --links --perms "$incoming/" "$DEBIAN_ROOT/varnick/src/"
  rm -rf "$incoming"
}

debian_root_run() {
  local label="$1" commands="$2"
  shift 2
  env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
    CI="${CI:-}" VARNICK_CACHE_DIR="$debian_root_cache" VARNICK_BUILD_DIR=/varnick/build \
    VARNICK_WIN_BUILD_DIR=/varnick/build-win "$@" \
    chroot "$DEBIAN_ROOT" /bin/bash -euo pipefail -c "cd /varnick/src; $commands" 2>&1 | sed -u "s/^/[$label] /"
}
