#!/usr/bin/env bash
# Makes the Debian package build/varnick_<version>_<arch>.deb from a staged install of the
# Linux build (dpkg-deb over `cmake --install` into a folder), and prints its path. Its
# dependencies are computed from the binaries by dpkg-shlibdeps. Lintian: see the comments
# at the end for what it reports and why.
# Usage: scripts/package-deb.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" >&2

version=$(sed -n 's/^project(Varnick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
name="varnick_${version}_$arch"
work="$build/deb"
stage="$work/$name"
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$work"
mkdir -p "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
gzip -9n "$stage"/usr/share/man/man1/*.1
doc="$stage/usr/share/doc/varnick"
mkdir -p "$doc"
# The licence's text comes from LICENSE, the one place it is written, after "License: MIT"
# in the copyright format (each line indented, an empty line as " .").
{ cat "$root/data/debian/copyright"; echo; echo "License: MIT"
  sed -n '/^Permission/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /'; } >"$doc/copyright"
gzip -9n <"$root/data/debian/changelog" >"$doc/changelog.gz"  # a native package's name
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

# Dependencies from the binaries, as a package build computes them.
mkdir -p "$work/shlibs/debian"
printf 'Source: varnick\n\nPackage: varnick\nArchitecture: any\n' >"$work/shlibs/debian/control"
# The codec module, which the programs load when a file first needs it, counts too.
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/varnick" "$stage/usr/bin/varnick-batch" \
            "$stage/usr/lib/varnick/varnick-codecs.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# The one dependency no binary shows: Qt loads its platform plugin (xcb, wayland) at run
# time, and the window cannot open without one.
depends="$depends, qt6-qpa-plugins"
# Qt's Wayland platform plugin, so that the window runs natively on a Wayland desktop
# (GNOME's and KDE's default session). Recommended, not required: without it the window
# still opens through XWayland, and a desktop without Wayland has no use for it. apt
# installs recommended packages by default.
recommends="qt6-wayland"
# Qt's own translations (qtbase_*.qm), for the standard buttons and the folder chooser in
# the window's languages; the window's own are built into it. Without them the window is
# still translated, its boxes' OK, Yes and No included, and only the chooser is English.
recommends="$recommends, qt6-translations-l10n"

mkdir -p "$stage/DEBIAN"
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k2) >"$stage/DEBIAN/md5sums"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: varnick
Version: $version
Architecture: $arch
Maintainer: Varnick developers <developers@varnick.invalid>
Installed-Size: $(du -sk "$stage/usr" | cut -f1)
Depends: $depends
Recommends: $recommends
Section: graphics
Priority: optional
Description: convert PES6 football-game kit textures into the PES5 layout
 Varnick converts every PES6 kit texture (one 512x512 sheet with four channels)
 in a folder of kits, and down to four folder levels below it, into the
 1024x512 layout that PES5 expects, in place, on a copy of a template, and lists
 kits of any other shape in log.txt. It can also set the model lines of the
 kits' text files to 0. Every file is replaced whole or not at all.
 .
 The package holds the window (varnick) and the command line (varnick-batch).
CONTROL
dpkg-deb --root-owner-group -Zxz --build "$stage" "$build/$name.deb" >/dev/null
echo "$build/$name.deb"

# Lintian on this package (scripts/package-test.sh runs it and fails on any error or
# warning) reports neither. At the info level it notes what we leave as it is for now:
# - hardening-no-bindnow, hardening-no-fortify-functions: the programs are built with the
#   project's own flags (CMakePresets.json), not Debian's hardening flags.
# - binary-has-unneeded-section .comment: the compiler's version note, which --strip keeps.
# The maintainer address is in ".invalid": the team has no mail domain yet, and says so
# plainly rather than giving one that bounces.
