#!/bin/sh
# A run whose processes are signalled from outside while it renders:
#   parent-killed  SIGKILL to the supervising process: the module's process
#                  ends with it within 5 s (its parent-death signal), and no
#                  process of the run is left
#   parent-crash   SIGSEGV to the supervising process, as a crash of its own:
#                  one line that says it crashed, status 7, and no temporary
#                  file left
#   host-crash     SIGSEGV to the module's process while it serves a call of
#                  the module's (the host's effect inside the Stop's input
#                  checkout): the line says the crash was the host's own,
#                  while serving that call, not the module's
#   signalled_processes.sh MODE PROGRAM WORKDIR
set -u
. "$(dirname "$0")/frames_begun.sh"
mode=$1 program=$2 workdir=$3
rm -rf "$workdir"
mkdir -p "$workdir/run"
cd "$workdir/run" || exit 1

# The pids of the processes whose parent is $1.
children() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v parent="$1" '{
    close_paren = length($0)
    while (close_paren > 0 && substr($0, close_paren, 1) != ")") close_paren--
    split(substr($0, close_paren + 2), f, " ")
    if (f[2] == parent && f[1] != "Z") print $1
  }'
}

"$program" --frames 100000000 --width 16 --height 8 --effect busy --busy-ms 20 --csv out.csv \
  >../stdout 2>../stderr &
pid=$!
wait_for_frames "$pid"
child=$(children "$pid")
if [ -z "$child" ]; then
  kill -KILL "$pid"
  echo "no module's process below $pid"
  exit 1
fi
case $mode in
  parent-killed) kill -s KILL "$pid" ;;
  parent-crash) kill -s SEGV "$pid" ;;
  host-crash) kill -s SEGV "$child" ;;
  *) echo "signalled_processes: no mode '$mode'" && kill -KILL "$pid" && exit 2 ;;
esac
wait "$pid"
status=$?
waited=0
while [ -d "/proc/$child" ] && [ "$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$child/status" 2>/dev/null)" != Z ] &&
  [ "$waited" -lt 50 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
if [ "$waited" -ge 50 ]; then
  kill -KILL "$child"
  echo "$mode: the module's process $child still ran 5 s after the run ended"
  exit 1
fi
left=$(ls -A .)
line=$(cat ../stderr)
case $mode in
  parent-killed) expected=137 pattern="" ;;
  parent-crash) expected=7 pattern="^timepiece-host: crashed while the module's process runs (SIGSEGV, an invalid memory access)$" ;;
  host-crash) expected=7 pattern="^timepiece-host: crashed while serving a call of the module's during PF_Cmd_SMART_RENDER of instance 'Stop' (SIGSEGV, an invalid memory access)$" ;;
esac
if [ "$status" != "$expected" ]; then
  echo "$mode: exit status $status, not $expected; standard error: $line"
  exit 1
fi
if [ -n "$pattern" ] && ! printf '%s\n' "$line" | grep -q "$pattern"; then
  echo "$mode: standard error is not the one line expected: $line"
  exit 1
fi
if [ "$mode" != parent-killed ] && [ -n "$left" ]; then
  echo "$mode: files left behind: $left"
  exit 1
fi
echo "$mode: exit status $status, the module's process gone${pattern:+, the line: $line}"
