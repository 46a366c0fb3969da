#!/bin/sh
# A run whose processes are signalled from outside while it renders:
#   parent-killed  SIGKILL to the supervising process: the module's process
#                  ends with it within 5 s, and no process of the run and no
#                  temporary file is left (the temporary files have no name
#                  natively, and are deleted as the process ends under Windows)
#   parent-killed-with-a-process
#                  the same, while the module has a process of its own (the
#                  crashing module's child-process): it ends too
#   parent-crash   SIGSEGV to the supervising process, as a crash of its own:
#                  one line that says it crashed, status 7, and no temporary
#                  file left
#   host-crash     SIGSEGV to the module's process while it serves a call of
#                  the module's (the host's effect inside the Stop's input
#                  checkout): the line says the crash was the host's own,
#                  while serving that call, not the module's
#   module-killed  SIGKILL to the module's process, as the system's
#                  out-of-memory killer sends it: status 11, and a line that
#                  says it may have come from outside as well as from the
#                  module; no temporary file left
# With a RUNNER (cmake/wine-run and its prefix; not for the crashes), the run
# goes through it: the watching process is the one wine-run starts, and the
# module's process the other process of the program in the run's folder.
#   signalled_processes.sh MODE PROGRAM CRASHING_MODULE WORKDIR [RUNNER...]
set -u
. "$(dirname "$0")/frames_begun.sh"
mode=$1 program=$2 crashing=$3 workdir=$4
shift 4
rm -rf "$workdir"
mkdir -p "$workdir/run"
cd "$workdir/run" || exit 1
module=""
if [ "$mode" = parent-killed-with-a-process ]; then
  cp "$crashing" .
  module=$(basename "$crashing")
  # Its process of its own started, the module's set-up makes a folder that
  # says so (under Wine no frame gives a line or a CSV row before the end).
  export TIMEPIECE_CRASH=1:child-process,block=started
fi

# Under a runner, the process of the program in the run's folder that is not $1.
other_in_folder() {
  sh "$(dirname "$0")/processes_in.sh" "$PWD" | awk -v watcher="$1" '$1 != watcher && $2 ~ /^timepiece-host/ { print $1 }'
}

# The processes of the program that run in the run's folder.
program_processes() {
  sh "$(dirname "$0")/processes_in.sh" "$PWD" | awk '$2 ~ /^timepiece-host/ { print $1 }'
}
# Files in the folder but the module copied there and the folder it makes.
files_left() { ls -A . | grep -vxF -e "${module:-/}" -e started; }
ready() {
  if [ -n "$module" ]; then
    [ -d started ]
  elif [ -n "$runner" ]; then
    output_written
  else
    frames_begun
  fi
}

"$@" "$program" ${module:+--module "$module"} \
  --frames 100000000 --width 16 --height 8 --effect busy --busy-ms 20 --csv out.csv \
  >../stdout 2>../stderr &
pid=$!
runner=$*
watcher=$pid
if [ -n "$runner" ]; then
  wait_until "$pid" 180 watcher_started
  watcher=$(program_below "$pid" | head -n 1)
fi
# Should the wait fail, what wine-run started ends too.
trap 'kill -KILL "$watcher" 2>/dev/null' EXIT
wait_until "$pid" 180 ready
trap - EXIT
if [ -n "$runner" ]; then
  child=$(other_in_folder "$watcher" | head -n 1)
else
  child=$(children "$pid")
fi
if [ -z "$child" ]; then
  kill -KILL "$pid"
  echo "no module's process below $pid"
  exit 1
fi
case $mode in
  parent-killed | parent-killed-with-a-process) kill -s KILL "$watcher" ;;
  parent-crash) kill -s SEGV "$watcher" ;;
  host-crash) kill -s SEGV "$child" ;;
  module-killed) kill -s KILL "$child" ;;
  *) echo "signalled_processes: no mode '$mode'" && kill -KILL "$pid" && exit 2 ;;
esac
wait "$pid"
status=$?
# Within 5 s, no process of the program runs in the folder, and no file is
# left but the module (under Wine, the system deletes a file as its last
# handle closes, once the process is gone).
waited=0
while { [ -n "$(program_processes)" ] || [ -n "$(files_left)" ]; } && [ "$waited" -lt 50 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
running=$(program_processes)
if [ -n "$running" ]; then
  for process in $running; do kill -KILL "$process"; done
  echo "$mode: processes of the run still ran 5 s after it ended:" $running
  exit 1
fi
left=$(files_left)
line=$(tr -d '\r' <../stderr)  # under Wine, lines end in CR LF
case $mode in
  parent-killed | parent-killed-with-a-process) expected=137 pattern="" ;;
  parent-crash) expected=7 pattern="^timepiece-host: crashed while the module's process runs (SIGSEGV, an invalid memory access)$" ;;
  host-crash) expected=7 pattern="^timepiece-host: crashed while serving a call of the module's during PF_Cmd_SMART_RENDER of instance 'Stop' (SIGSEGV, an invalid memory access)$" ;;
  module-killed)
    expected=11
    # Killed in the host's effect, or now and then in a Start or Stop render.
    where="\\(while rendering\\|during PF_Cmd_SMART_RENDER of instance '[A-Za-z]*'\\)"
    if [ -n "$runner" ]; then
      pattern="^timepiece-host: the module's process was ended (exit status 0) $where, by the module or from outside it: under Wine a process the system kills, as its out-of-memory killer does, ends with exit status 0$"
    else
      pattern="^timepiece-host: the module's process was ended (SIGKILL) $where, by the module or from outside it: SIGKILL is what the system's out-of-memory killer and kill -9 send$"
    fi ;;
esac
if [ "$status" != "$expected" ]; then
  echo "$mode: exit status $status, not $expected; standard error: $line"
  exit 1
fi
if [ -n "$pattern" ] && ! printf '%s\n' "$line" | grep -q "$pattern"; then
  echo "$mode: standard error is not the one line expected: $line"
  exit 1
fi
if [ -n "$left" ]; then
  echo "$mode: files left behind: $left"
  exit 1
fi
echo "$mode: exit status $status, the module's process gone${pattern:+, the line: $line}"
