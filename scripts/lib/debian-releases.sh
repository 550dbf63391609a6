# The Debian releases Varnick supports, and everything that differs between them, in one
# place. Source this file, then:
#   debian_host_release      the host's codename (bookworm, trixie)
#   debian_other_release     the supported release the host is not (the release stage's)
#   debian_release_number C  12 for bookworm, 13 for trixie
#   debian_mirror            the Debian archive as this machine reaches it (its apt
#                            sources' first main entry), and debian_security_mirror
#   debian_archive_entries TYPE RELEASE
#                            deb822 apt entries of TYPE (deb, deb-src) for RELEASE, its
#                            updates and its security archive, from those mirrors
# Package names are the same in both releases today; install-deps.sh holds them.

debian_host_release() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }

debian_other_release() {
  case "$(debian_host_release)" in
    trixie) echo bookworm ;;
    *) echo trixie ;;
  esac
}

debian_release_number() {
  case "$1" in
    bookworm) echo 12 ;;
    trixie) echo 13 ;;
    *) echo "unsupported Debian release: $1" >&2; return 1 ;;
  esac
}

# The URIs of the host's apt entries of type deb, one a line (one-line and deb822 forms).
debian_apt_uris() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && awk 'BEGIN{RS=""} /(^|\n)Types:[^\n]*deb([ \n]|$)/ { if (match($0, /(^|\n)URIs:[ \t]*[^ \t\n]+/)) {
      u = substr($0, RSTART, RLENGTH); sub(/^\n?URIs:[ \t]*/, "", u); print u } }' "$file"
  done
  return 0
}

debian_mirror() {
  debian_apt_uris | grep -v -- '-security' | grep -m1 '/debian/\?$' ||
    { echo "no Debian archive among this machine's apt sources" >&2; return 1; }
}

debian_security_mirror() { debian_apt_uris | grep -m1 -- '-security/\?$' || true; }

debian_archive_entries() {
  local type="$1" release="$2" mirror security
  mirror=$(debian_mirror) || return 1
  security=$(debian_security_mirror)
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  printf 'Types: %s\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: %s\n' \
    "$type" "$mirror" "$release" "$release" "$keyring"
  [ -z "$security" ] ||
    printf '\nTypes: %s\nURIs: %s\nSuites: %s-security\nComponents: main\nSigned-By: %s\n' \
      "$type" "$security" "$release" "$keyring"
}
