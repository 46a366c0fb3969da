#!/bin/sh
# A hang-up the caller ignores (nohup) stays ignored: the run goes on, and
# a later SIGTERM still ends it as the help's table says, leaving nothing.
#   ignored_hangup.sh PROGRAM WORKDIR
set -u
. "$(dirname "$0")/frames_begun.sh"
program=$1 workdir=$2
rm -rf "$workdir"
mkdir -p "$workdir/run"
cd "$workdir/run" || exit 1
sh -c 'trap "" HUP; exec "$0" --frames 100000000 --width 16 --height 8 --effect none --csv out.csv' \
  "$program" >../stdout 2>../stderr &
pid=$!
wait_for_frames "$pid"
kill -s HUP "$pid"
sleep 0.5
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "SIGHUP, ignored by its caller, ended the run (exit status $?)"
  exit 1
fi
kill -s TERM "$pid"
wait "$pid"
status=$?
left=$(ls -A .)
if [ "$status" != 143 ] || [ -n "$left" ]; then
  echo "SIGTERM after an ignored SIGHUP: exit status $status, left: $left"
  exit 1
fi
echo "SIGHUP ignored as its caller asked; SIGTERM then: exit status 143, nothing left behind"
