#!/bin/sh
# An interrupted run ends with the status the help's table gives it (the
# shell's 128 + N), and leaves its folder as it was: no output, no
# temporary file. With a RUNNER (cmake/wine-run and its prefix), the run goes
# through it, and the signal goes to it.
#   interrupted_run.sh PROGRAM WORKDIR SIGNAL STATUS [RUNNER...]
set -u
. "$(dirname "$0")/frames_begun.sh"
program=$1 workdir=$2 signal=$3 expected=$4
shift 4
rm -rf "$workdir"
mkdir -p "$workdir/run"
cd "$workdir/run" || exit 1
# A shell starts a background job with SIGINT ignored, and timepiece-host
# keeps a signal ignored that its caller ignored, as a terminal's user would
# run it: in the foreground, SIGINT at its default (perl-base resets it).
perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' \
  "$@" "$program" --frames 100000000 --width 16 --height 8 --effect none --csv out.csv \
  >../stdout 2>../stderr &
pid=$!
if [ $# -gt 0 ]; then
  # A runner hands the output on only at the end: the CSV's temporary file
  # growing says the run is in its frames.
  wait_for_output "$pid" 180
else
  wait_for_frames "$pid"
fi
kill -s "$signal" "$pid"
wait "$pid"
status=$?
left=$(ls -A .)
if [ "$status" != "$expected" ]; then
  echo "SIG$signal: exit status $status, not $expected"
  exit 1
fi
if ! grep -q "^timepiece-host: interrupted by SIG$signal; no output is written" ../stderr; then
  echo "SIG$signal: no line that says so on standard error:"
  cat ../stderr
  exit 1
fi
if [ -n "$left" ]; then
  echo "SIG$signal left files behind: $left"
  exit 1
fi
echo "SIG$signal: exit status $status, nothing left behind"
