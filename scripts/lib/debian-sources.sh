# Fetches Debian source packages for the Windows builds, through a private apt
# configuration whose deb-src entries are the machine's own deb entries: the archive is
# reached the way this machine reaches it, and the system's configuration stays as it is.
# Source this file, then: debian_sources_init CACHE_DIR; debian_source PACKAGE
# (unpacks PACKAGE into the current folder unless it is there already).

debian_sources_init() {
  local apt_dir="$1/apt" file name
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  rm -f "$apt_dir/sources.list.d/"*
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list.d/system.list"
  fi
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    case "$file" in
      *.list) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >"$apt_dir/sources.list.d/$name" ;;
      # deb822: an entry of type deb becomes one of type deb-src.
      *.sources) sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/$name" ;;
    esac
  done
  DEBIAN_SOURCES_APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
                      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
                      -o APT::Sandbox::User=root)
  # Entries of other vendors may offer no sources; what is needed is checked at the fetch.
  apt-get "${DEBIAN_SOURCES_APT[@]}" update -qq >"$apt_dir/update.log" 2>&1 || true
}

debian_source() {
  local package="$1" version
  compgen -G "${package}_*.dsc" >/dev/null && return 0
  apt-get "${DEBIAN_SOURCES_APT[@]}" source "$package" >"source-$package.log" 2>&1 && return 0
  # The newest version may be missing from a mirror (seen for security updates): take
  # the newest one that can be fetched.
  for version in $(apt-cache "${DEBIAN_SOURCES_APT[@]}" showsrc "$package" 2>/dev/null |
                   sed -n 's/^Version: //p' | sort -rV | uniq); do
    rm -rf "${package}"_* "${package}"-*/
    apt-get "${DEBIAN_SOURCES_APT[@]}" source "$package=$version" >>"source-$package.log" 2>&1 && return 0
  done
  echo "cannot fetch the Debian sources of $package, see $(pwd)/source-$package.log" >&2
  return 1
}
