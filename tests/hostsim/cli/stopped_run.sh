#!/bin/sh
# A run stopped from outside (SIGSTOP) for longer than its --command-timeout
# while the module's global set-up runs, then continued: the time it stood
# still counts against no limit, and the run ends as it would have (status
# 1, since the crashing module draws no Info text), with nothing on standard
# error.
#   group             the whole process group is stopped, as Ctrl-Z stops it
#   watching-process  the watching process alone is stopped; the module's
#                     process runs on meanwhile
# The module's set-up makes a folder 'spinning' and then runs 1.5 s on the
# processor (cpu=1500), under --command-timeout 6, which leaves room for a
# loaded machine; the run is stopped for 6 s once the folder is there. With
# a RUNNER (cmake/wine-run and its prefix), the run goes through it; the
# watching process is then the one wine-run starts, in a process group of
# its own.
#   stopped_run.sh MODE PROGRAM CRASHING_MODULE WORKDIR [RUNNER...]
set -u
. "$(dirname "$0")/frames_begun.sh"
mode=$1 program=$2 crashing=$3 workdir=$4
shift 4
rm -rf "$workdir"
mkdir -p "$workdir/run"
cd "$workdir/run" || exit 1
cp "$crashing" .
module=$(basename "$crashing")

spinning() { [ -d spinning ]; }

TIMEPIECE_CRASH=1:block=spinning,cpu=1500 perl -e 'setpgrp(0, 0); exec @ARGV or die' \
  "$@" "$program" --module "$module" --frames 2 --width 16 --height 8 --effect none \
  --command-timeout 6 >../stdout 2>../stderr &
pid=$!
watcher=$pid
if [ $# -gt 0 ]; then
  wait_until "$pid" 120 watcher_started
  watcher=$(program_below "$pid" | head -n 1)
fi
wait_until "$pid" 120 spinning
case $mode in
  group) target="-$(ps -o pgid= -p "$watcher" | tr -d ' ')" ;;
  watching-process) target=$watcher ;;
  *) echo "stopped_run: no mode '$mode'" && kill -KILL "$pid" && exit 2 ;;
esac
kill -s STOP -- "$target"
sleep 6
kill -s CONT -- "$target"
wait "$pid"
status=$?
if [ "$status" != 1 ] || [ -s ../stderr ]; then
  echo "$mode: exit status $status, not 1 with nothing on standard error; standard error:"
  cat ../stderr
  exit 1
fi
echo "$mode: stopped for 6 s under --command-timeout 6, the run ended with status 1 and no line"
