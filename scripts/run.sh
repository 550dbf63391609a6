#!/usr/bin/env bash
# Installs what is missing, builds, prepares a working folder with the template and a
# fresh sample uni folder under the build folder, and opens the window there.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VARNICK_BUILD_DIR:-$root/build}

"$root/scripts/build.sh" varnick make-kits  # only what the window needs
work="$build/try-it"
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$work"
cp "$root/data/template_pes5_1024x512.png" "$work/"
"$build/tools/make-kits" sample "$work/uni"
echo "Working folder: $work"
echo "The window opens on the sample folder 'uni': press \"Convert Kits\"."
cd "$work"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; set DISPLAY, or try: xvfb-run $0" >&2
  exit 1
fi
exec "$build/src/gui/varnick" "$work/uni"
