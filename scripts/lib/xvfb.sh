# Starts Xvfb on a free display for the window checks. Source this file, then:
# start_xvfb WORK_FOLDER   (sets DISPLAY and xvfb_pid; Xvfb's output goes to WORK_FOLDER/xvfb.log)
start_xvfb() {
  local work="$1"
  # Let Xvfb pick a free display and tell us its number.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  chmod 700 "$work"
  export XDG_RUNTIME_DIR="$work"
}
