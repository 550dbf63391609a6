# The window program without a display and on Wayland, for the window check (the build
# tree) and the package test (the installed program). Source this file, then:
# check_without_display PROGRAM WORK_FOLDER   no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM:
#                                             one line that points to varnick-batch, exit 2;
#                                             a DISPLAY, a -display or a WAYLAND_DISPLAY
#                                             nobody answers: the same; a platform plugin
#                                             that is not there: the toolkit's own message
# check_plugin_failure_with_display PROGRAM WORK_FOLDER
#                                             DISPLAY answers, a library of the platform
#                                             plugin cannot load: the toolkit's own message,
#                                             not ours
# check_on_wayland PROGRAM WORK_FOLDER        under weston's headless backend with Qt's
#                                             Wayland platform: the window "Varnick" of a
#                                             fixed 400x200 appears on a Wayland surface;
#                                             SIGTERM closes it with 143
# Both print what they saw, or the problem on standard error and return 1.
source "$(dirname "${BASH_SOURCE[0]}")/weston.sh"

check_without_display() {
  local app="$1" work="$2" status environment arguments
  for environment in "-u DISPLAY" "DISPLAY=:4097" "-u DISPLAY WAYLAND_DISPLAY=varnick-nobody" \
                     "-u DISPLAY -- -display :4097"; do
    status=0
    arguments=()
    case "$environment" in *" -- "*) read -ra arguments <<<"${environment#* -- }"; environment=${environment%% -- *} ;; esac
    # shellcheck disable=SC2086  # the environment words are meant to split
    (cd "$work" && env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM $environment "$app" "${arguments[@]}") \
      >"$work/no-display.out" 2>"$work/no-display.err" || status=$?
    if [ "$status" != 2 ] || ! grep -q "needs a desktop session.*varnick-batch" "$work/no-display.err"; then
      echo "without a display ($environment): exit $status: $(cat "$work/no-display.out" "$work/no-display.err")" >&2
      return 1
    fi
    # The toolkit's own warnings before it may stay; one line is ours.
    [ "$(grep -c '^varnick:' "$work/no-display.err")" = 1 ] ||
      { echo "without a display ($environment): more than one line of our own: $(cat "$work/no-display.err")" >&2
        return 1; }
  done
  status=0
  # (The shell's own note of the abort goes nowhere.)
  { (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=varnick-nosuch "$app") \
      >"$work/no-display.out" 2>"$work/no-display.err"; } 2>/dev/null || status=$?
  if [ "$status" = 0 ] || [ "$status" = 2 ] || grep -q "needs a desktop session" "$work/no-display.err" ||
     ! grep -q 'platform plugin "varnick-nosuch"' "$work/no-display.err"; then
    echo "a platform that is not there: exit $status: $(cat "$work/no-display.err")" >&2
    return 1
  fi
  echo "without a display (none set, or DISPLAY, -display or WAYLAND_DISPLAY unanswered): one line that points" \
       "to varnick-batch, exit 2; a platform that is not there keeps the toolkit's own message"
}

check_plugin_failure_with_display() {
  local app="$1" work="$2" status=0 broken="$2/broken-library"
  # A library of the X11 platform plugin that cannot be loaded (an empty file in its place).
  mkdir -p "$broken"
  : >"$broken/libxcb-icccm.so.4"
  { (cd "$work" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_LIBRARY_PATH="$broken" timeout 30 "$app") \
      >"$work/no-plugin.out" 2>"$work/no-plugin.err"; } 2>/dev/null || status=$?
  if [ "$status" = 0 ] || [ "$status" = 2 ] || [ "$status" = 124 ] || grep -q "needs a desktop session" "$work/no-plugin.err" ||
     ! grep -q "platform plugin" "$work/no-plugin.err"; then
    echo "a display and a platform plugin that cannot load: exit $status: $(cat "$work/no-plugin.err")" >&2
    return 1
  fi
  echo "a display that answers and a platform plugin that cannot load: the toolkit's own message, exit $status"
}

check_on_wayland() (
  local app="$1" work="$2" status pid client="" log
  log="$work/wayland/weston.log"
  mkdir -p "$work/wayland"
  trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null' EXIT
  start_weston "$work/wayland" || return 1
  (cd "$work" && exec "$app") 2>"$work/wayland/app.err" &
  pid=$!
  # The compositor logs each client's requests ("client 0x… rq …"; weston 14 adds the
  # client's "(PID n)"): the window's title, its fixed size (Qt 6.8 then adds the frame it
  # draws itself) and a buffer attached to a surface of the same client.
  requested() { grep -qE "client $client( \(PID [0-9]+\))? rq $1" "$log"; }
  for _ in $(seq 200); do
    client=$(sed -n 's/.*\] client \(0x[0-9a-f]*\) .*rq xdg_toplevel@[0-9]*\.set_title("Varnick").*/\1/p' "$log" |
             head -n1)
    [ -n "$client" ] && requested 'wl_surface@[0-9]+\.attach\(wl_buffer' && break
    sleep 0.1
  done
  [ -n "$client" ] && requested 'xdg_toplevel@[0-9]+\.set_min_size\(400, 200\)' &&
    requested 'xdg_toplevel@[0-9]+\.set_max_size\(400, 200\)' && requested 'wl_surface@[0-9]+\.attach\(wl_buffer' ||
    { echo "on Wayland: no window of 400x200 named Varnick was drawn: $(cat "$work/wayland/app.err")" >&2; return 1; }
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" = 143 ] || { echo "on Wayland: SIGTERM ended the window with $status, not 143" >&2; return 1; }
  echo "on Wayland (weston, headless): the window Varnick, fixed at 400x200, drawn on a Wayland surface; SIGTERM closed it with 143"
)
