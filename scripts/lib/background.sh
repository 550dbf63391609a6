# Long builds that run beside the test command's stages, on the CPU those stages leave idle.
# Source this file, then:
#   background_start LOG COMMAND...
#                     runs COMMAND at the lowest priority, in a process group of its own,
#                     its output in LOG; exports VARNICK_BACKGROUND_LOG=LOG so that the
#                     scripts run later can wait for it; stops it when the calling script
#                     ends, and when that script is gone (killed outright: looked for every
#                     VARNICK_BACKGROUND_WATCH_SECONDS, 5 by default)
#   background_wait   (any script) waits until the command started above has ended; on
#                     failure prints its log and returns 1. Nothing to wait for: returns 0
#   background_report prints how long the command ran: wall and CPU seconds
#   background_stop   ends the command and everything it started, if still running
#   children_cpu_seconds VARIABLE   (from scripts/lib/cpu-time.sh)

source "$(dirname "${BASH_SOURCE[0]}")/cpu-time.sh"
export -f children_cpu_seconds  # for the background command
background_pid=""

background_start() {
  local log="$1" parent=$$
  shift
  mkdir -p "$(dirname "$log")"
  rm -f "$log.status" "$log.pid"
  : >"$log"
  # The status file's two lines: the exit status, then the wall and CPU seconds. The
  # watchdog ends the group when the test command is gone without its traps (SIGKILL).
  # A session of its own is a scheduling group of its own where the kernel groups by
  # session (autogroup): the group's own priority is lowered too, else it would take half
  # the CPU from the stages whatever its processes' priority.
  # Started from a subshell that ends at once, so that the test command never reaps it:
  # its CPU time would otherwise count in whichever stage runs when it ends.
  ( setsid nice -n 19 bash -c '
    echo 19 >/proc/self/autogroup 2>/dev/null || true
    status_file="$1.status" parent="$2" start=$(date +%s)
    shift 2
    ( while kill -0 "$parent" 2>/dev/null; do sleep "${VARNICK_BACKGROUND_WATCH_SECONDS:-5}"; done; kill -TERM 0 ) &
    watchdog=$!
    status=0
    "$@" || status=$?
    kill "$watchdog" 2>/dev/null || true
    children_cpu_seconds cpu
    printf "%s\n%s %s\n" "$status" "$(($(date +%s) - start))" "$cpu" >"$status_file.part"
    mv "$status_file.part" "$status_file"' background "$log" "$parent" "$@" >>"$log" 2>&1 </dev/null &
    echo $! >"$log.pid" )
  background_pid=$(cat "$log.pid")
  export VARNICK_BACKGROUND_LOG="$log" VARNICK_BACKGROUND_PID="$background_pid"
}

background_wait() {
  local log=${VARNICK_BACKGROUND_LOG:-} pid=${VARNICK_BACKGROUND_PID:-} status
  [ -n "$log" ] || return 0
  until [ -f "$log.status" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      sleep 1  # it may have written its status just now
      [ -f "$log.status" ] && break
      echo "background build: ended without a status (stopped?); its output ($log):" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 2
  done
  status=$(head -n1 "$log.status")
  [ "$status" = 0 ] && return 0
  echo "background build: failed (exit $status); its output ($log):" >&2
  cat "$log" >&2
  return 1
}

background_report() {
  local log=${VARNICK_BACKGROUND_LOG:-} wall cpu
  [ -n "$log" ] && [ -f "$log.status" ] || return 0
  read -r wall cpu < <(sed -n 2p "$log.status")
  printf '%s s wall %6s s CPU\n' "$wall" "$cpu"
}

background_stop() {
  [ -n "$background_pid" ] || return 0
  kill -TERM -- "-$background_pid" 2>/dev/null || true
  background_pid=""
}
