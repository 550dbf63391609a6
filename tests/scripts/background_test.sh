#!/usr/bin/env bash
# The builds the test command runs beside its stages (scripts/lib/background.sh): a later
# script waits for them and learns their result; a failure shows their output; Ctrl-C on
# the test command, or the test command killed outright, ends them and all they started.
# Usage: background_test.sh SOURCE_DIR
set -euo pipefail
lib="$1/scripts/lib/background.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A stand-in for the test command: starts COMMAND in the background, then runs a later
# stage that waits for it, as the Windows stage does, and says what the wait gave.
cat >"$work/command.sh" <<SCRIPT
set -euo pipefail
source "$lib"
trap background_stop EXIT
trap 'exit 130' INT
background_start "$work/\$1.log" bash -c "\$2"
echo "\$VARNICK_BACKGROUND_PID" >"$work/\$1.pid"
\${3:-true}
if bash -c 'source "$lib"; background_wait'; then echo "wait: passed"; else echo "wait: failed"; fi
SCRIPT

# Whether any process of the background's group is left after SECONDS.
group_left() {
  local pid i
  pid=$(cat "$work/$1.pid")
  for i in $(seq "$(($2 * 2))"); do
    kill -0 -- "-$pid" 2>/dev/null || return 1
    sleep 0.5
  done
  return 0
}

# A build that takes a while and passes: the later stage waits for its end.
out=$(bash "$work/command.sh" passes 'sleep 2; echo built' 2>&1) || fail "passing build: $out"
[ "$out" = "wait: passed" ] || fail "passing build gave: $out"
[ "$(cat "$work/passes.log")" = built ] || fail "the build's output is not kept in its log"

# A build that fails: the wait fails, naming the status and showing the build's output.
out=$(bash "$work/command.sh" fails 'echo "cannot find qt6-base" >&2; exit 3' 2>&1) || fail "failing build: $out"
grep -q "wait: failed" <<<"$out" || fail "a failed build passed the wait: $out"
grep -q "failed (exit 3)" <<<"$out" || fail "the status is not named: $out"
grep -q "cannot find qt6-base" <<<"$out" || fail "the build's output is not shown: $out"

# Ctrl-C (SIGINT to the test command's process group, as a terminal sends it) while a stage
# runs: the command ends, and so does the background build, which is in a group of its own.
# (Job control gives the stand-in a group of its own, with SIGINT not ignored.)
# The watchdog looks only once a minute here: the traps must do it.
set -m
VARNICK_BACKGROUND_WATCH_SECONDS=60 bash "$work/command.sh" stopped 'sleep 300' 'sleep 300' >/dev/null 2>&1 &
command=$!
set +m
sleep 2
# Where the kernel schedules by session, the background's session runs at the lowest
# priority as well: else it would take half the CPU from the stages.
autogroup="/proc/$(cat "$work/stopped.pid")/autogroup"
if [ -r "$autogroup" ]; then
  grep -q 'nice 19' "$autogroup" || fail "the background's session is not at the lowest priority: $(cat "$autogroup")"
fi
kill -INT -- "-$command"
status=0
wait "$command" || status=$?
[ "$status" = 130 ] || fail "Ctrl-C: the test command ended with $status, not 130"
! group_left stopped 10 || fail "Ctrl-C left the background build running"

# The test command killed outright (no trap runs): the background build notices and ends.
VARNICK_BACKGROUND_WATCH_SECONDS=1 bash "$work/command.sh" killed 'sleep 300' 'sleep 300' >/dev/null 2>&1 &
command=$!
sleep 2
kill -KILL "$command"
wait "$command" 2>/dev/null || true
! group_left killed 10 || fail "a killed test command left the background build running"
echo "background builds: waited for, failures shown, ended by Ctrl-C and with a killed command"
