# The preview in the real window under X, driven by the keyboard as a user would. Source
# this file, then:
# open_preview WID   (the main window WID active: Alt+P opens "Put Back...", Up takes its
#                     last entry, "Preview...", Return opens it; prints the preview's
#                     window id, or fails when none appeared within 20 seconds)
open_preview() {
  local wid="$1" preview
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  sleep 0.3
  xdotool key alt+p
  sleep 0.5
  xdotool key Up Return
  preview=$(timeout 20 xdotool search --sync --onlyvisible --name '^Preview of ' | head -n1) || return 1
  echo "$preview"
}
