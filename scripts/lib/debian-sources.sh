# Fetches Debian source packages by version for the Windows builds, through a private apt
# configuration whose deb-src entries name one Debian release on the archive as this
# machine reaches it: the same sources on any host, and the system's configuration stays as
# it is. Source this file (and debian-releases.sh), then:
#   debian_sources_init CACHE_DIR RELEASE
#   debian_source PACKAGE VERSION   unpacks PACKAGE at VERSION into the current folder,
#                                   unless it is there already (another version is removed)

debian_sources_init() {
  local apt_dir="$1/apt" release="$2"
  DEBIAN_SOURCES_RELEASE=$release
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  rm -f "$apt_dir/sources.list.d/"*
  debian_archive_entries deb-src "$release" >"$apt_dir/sources.list.d/debian.sources" || return 1
  DEBIAN_SOURCES_APT=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
                      -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
                      -o APT::Sandbox::User=root)
  # A part of the archive that offers no sources is no error here: what is needed is
  # checked at the fetch, which names the version.
  apt-get "${DEBIAN_SOURCES_APT[@]}" update -qq >"$apt_dir/update.log" 2>&1 || true
}

debian_source() {
  local package="$1" version="$2" offered
  [ -f "${package}_${version#*:}.dsc" ] && return 0
  rm -rf "${package}"_* "${package}"-*/
  apt-get "${DEBIAN_SOURCES_APT[@]}" source "$package=$version" >"source-$package.log" 2>&1 && return 0
  offered=$(apt-cache "${DEBIAN_SOURCES_APT[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' |
            sort -uV | paste -sd ' ' -)
  echo "cannot fetch the Debian sources of $package $version from $DEBIAN_SOURCES_RELEASE" \
       "(offered: ${offered:-none}); see $(pwd)/source-$package.log" >&2
  return 1
}
