# Sourced by the scripts that signal a running timepiece-host, run in
# WORKDIR/run with its standard output in WORKDIR/stdout and its standard
# error in WORKDIR/stderr.

#   wait_until PID SECONDS COMMAND...
# Returns once COMMAND succeeds; if it does not within SECONDS, or the run
# ends before, kills the run, says so with its standard error, and exits the
# script with status 1.
wait_until() {
  wait_pid=$1
  wait_limit=$(($2 * 10))
  shift 2
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ "$tries" -gt "$wait_limit" ] || ! kill -0 "$wait_pid" 2>/dev/null; then
      kill -KILL "$wait_pid" 2>/dev/null
      echo "timepiece-host did not reach its frames"
      cat ../stderr
      exit 1
    fi
    sleep 0.1
  done
}

frames_begun() { grep -q '^frame ' ../stdout 2>/dev/null; }
output_written() { find . -maxdepth 1 -name '.*.tmp-*' -size +0 2>/dev/null | grep -q .; }

#   wait_for_frames PID
# Returns once the run is in its frames (the first frame's line is out),
# within 20 s.
wait_for_frames() { wait_until "$1" 20 frames_begun; }

#   wait_for_output PID SECONDS
# Returns once a temporary output file of the run (.*.tmp-*) holds something,
# within SECONDS.
wait_for_output() { wait_until "$1" "$2" output_written; }

# The pids of the processes whose parent is $1.
children() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v parent="$1" '{
    close_paren = length($0)
    while (close_paren > 0 && substr($0, close_paren, 1) != ")") close_paren--
    split(substr($0, close_paren + 2), f, " ")
    if (f[2] == parent && f[1] != "Z") print $1
  }'
}
# Under a runner, the program wine-run started (not a helper of its own, such as mktemp).
program_below() {
  for process in $(children "$1"); do
    case $(cat "/proc/$process/comm" 2>/dev/null) in timepiece-host*) echo "$process" ;; esac
  done
}
# Whether the program runs below the run started as $pid.
watcher_started() { [ -n "$(program_below "$pid")" ]; }
