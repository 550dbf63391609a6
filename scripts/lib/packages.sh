# Installing the Debian packages a script needs, once for every script.
#   install_missing PACKAGE...
#       installs those of the packages that are not installed yet (and says which), apt
#       waiting for its lock while another update runs; as root, else through sudo (or
#       through the command in the array $install_sudo when a script set one, e.g.
#       (sudo -n)). Returns apt's status.

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if [ -n "${install_sudo+set}" ]; then sudo=("${install_sudo[@]}"); else sudo=(sudo); fi
  fi
  local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${sudo[@]}" "${apt[@]}" update -qq || true
  "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
