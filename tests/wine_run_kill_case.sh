#!/bin/sh
# One case of killing cmake/wine-run: starts PROGRAM through wine-run with
# its output going to files (wine-run's way when it is not on a terminal),
# waits until the Windows program runs, sends SIGNAL to wine-run, and fails
# unless, within 10 seconds, wine-run has exited with 128 plus the signal's
# number and no process of that run is left: wine-run, and every process
# below it when the signal was sent. Whatever is left is named, then killed.
#   wine_run_kill_case.sh SIGNAL WINE-RUN PREFIX PROGRAM [ARG...]
set -eu
signal=$1 wine_run=$2 prefix=$3
shift 3
limit=10
case $signal in
  HUP) number=1 ;;
  INT) number=2 ;;
  TERM) number=15 ;;
  *) echo "wine_run_kill_case: SIGNAL is HUP, INT or TERM, not '$signal'" >&2 && exit 2 ;;
esac

work=$(mktemp -d)
run=""
# "PID START COMM" of every process: its start time tells a pid used again
# by a new process from the one recorded.
processes() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk '{
    close_paren = length($0)
    while (close_paren > 0 && substr($0, close_paren, 1) != ")") close_paren--
    open_paren = index($0, "(")
    split(substr($0, close_paren + 2), f, " ")
    if (f[1] != "Z") print $1, f[2], f[20], substr($0, open_paren + 1, close_paren - open_paren - 1)
  }'
}
# "PID START COMM" of PID and every process below it that runs.
tree() {
  processes | awk -v root="$1" '
    { pid[NR] = $1; parent[NR] = $2; line[NR] = $1 " " $3 " " $4 }
    $1 == root { inside[$1] = 1 }
    END {
      do {
        grew = 0
        for (i = 1; i <= NR; i++)
          if (!(pid[i] in inside) && (parent[i] in inside)) { inside[pid[i]] = 1; grew = 1 }
      } while (grew)
      for (i = 1; i <= NR; i++) if (pid[i] in inside) print line[i]
    }'
}
# The recorded processes of the run that still run.
left() {
  [ -s "$work/run" ] || return 0
  processes | awk 'NR == FNR { recorded[$1 " " $2] = 1; next } ($1 " " $3) in recorded { print $1, $3, $4 }' \
    "$work/run" -
}
end_what_is_left() {
  left | while read -r pid _ _; do kill -s KILL "$pid" 2>/dev/null || :; done
}
trap 'end_what_is_left; [ -z "$run" ] || kill -s KILL "$run" 2>/dev/null || :; rm -rf "$work"' EXIT
fail() {
  echo "wine_run_kill_case: $*" >&2
  exit 1
}

# SIGINT at its default: a shell starts what it runs in the background with
# it ignored, and a wine-run that ignores it could not be tested with it.
env --default-signal=INT,QUIT "$wine_run" "$prefix" "$@" >"$work/out" 2>"$work/err" &
run=$!

# The first start in a new prefix makes the prefix: up to a minute or more on
# a busy machine.
waited=0
until tree "$run" | awk '$3 ~ /^timepiece-host/ { found = 1 } END { exit !found }'; do
  if [ -z "$(tree "$run")" ]; then
    cat "$work/out" "$work/err" >&2
    fail "wine-run ended before the program ran"
  fi
  [ "$waited" -lt 1800 ] || fail "the program did not start within 180 s"
  sleep 0.1
  waited=$((waited + 1))
done
sleep 2
tree "$run" | awk '{ print $1, $2 }' >"$work/run"
echo "wine_run_kill_case: sending SIG$signal to wine-run; the run's processes (pid, start, name):"
tree "$run"
kill -s "$signal" "$run"

waited=0
while [ -n "$(left)" ] && [ "$waited" -lt $((limit * 10)) ]; do
  sleep 0.1
  waited=$((waited + 1))
done
remaining=$(left)
if [ -n "$remaining" ]; then
  echo "$remaining" | while read -r pid _ comm; do
    echo "wine_run_kill_case: still running ${limit} s after SIG$signal: $pid $comm" \
      "($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null))" >&2
  done
  fail "killing wine-run with SIG$signal left its run's processes behind"
fi
status=0
wait "$run" || status=$?
run=""
expected=$((128 + number))
[ "$status" -eq "$expected" ] || fail "wine-run exited $status after SIG$signal, not $expected"
echo "wine_run_kill_case: SIG$signal ended the run within $((waited / 10)).$((waited % 10)) s; wine-run exited $status"
