# Starts a headless Wayland compositor (weston's headless backend) for the window checks.
# Source this file, then:
# start_weston WORK_FOLDER   (sets WAYLAND_DISPLAY, XDG_RUNTIME_DIR, QT_QPA_PLATFORM=wayland
#                             and weston_pid, unsets DISPLAY; weston's output, with every
#                             client's protocol requests, goes to WORK_FOLDER/weston.log)
start_weston() {
  local work="$1"
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  export XDG_RUNTIME_DIR="$work/runtime"
  unset DISPLAY
  weston --backend=headless-backend.so --socket=varnick-wayland --width=1280 --height=800 --idle-time=0 \
    --logger-scopes=log,proto \
    >"$work/weston.log" 2>&1 &
  weston_pid=$!
  for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/varnick-wayland" ] && break; sleep 0.1; done
  [ -S "$XDG_RUNTIME_DIR/varnick-wayland" ] || { echo "weston did not start: $(cat "$work/weston.log")" >&2; return 1; }
  export WAYLAND_DISPLAY=varnick-wayland QT_QPA_PLATFORM=wayland
}
