# Sourced by the scripts that signal a running timepiece-host, run in
# WORKDIR/run with its standard output in WORKDIR/stdout and its standard
# error in WORKDIR/stderr.
#   wait_for_frames PID
# Returns once the run is in its frames (the first frame's line is out); if
# it never gets there within 20 s or ends before, kills it, says so with its
# standard error, and exits the script with status 1.
wait_for_frames() {
  tries=0
  until grep -q '^frame ' ../stdout 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$1" 2>/dev/null; then
      kill -KILL "$1" 2>/dev/null
      echo "timepiece-host did not reach its frames"
      cat ../stderr
      exit 1
    fi
    sleep 0.1
  done
}

#   wait_for_output PID SECONDS
# Returns once a temporary output file of the run (.*.tmp-*) holds something;
# otherwise as wait_for_frames, after SECONDS.
wait_for_output() {
  tries=0
  until find . -maxdepth 1 -name '.*.tmp-*' -size +0 2>/dev/null | grep -q .; do
    tries=$((tries + 1))
    if [ "$tries" -gt $(($2 * 10)) ] || ! kill -0 "$1" 2>/dev/null; then
      kill -KILL "$1" 2>/dev/null
      echo "timepiece-host did not reach its frames"
      cat ../stderr
      exit 1
    fi
    sleep 0.1
  done
}
