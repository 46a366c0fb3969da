#!/bin/sh
# valgrind --trace-children=yes follows timepiece-host into the module's
# process: a short run under the tool, and two processes' logs, the
# supervising one and the module's. Under memcheck both must be free of
# errors; under callgrind the module's process must have run the module's
# own code (its profile names the module file).
#   valgrind_follows.sh memcheck|callgrind PROGRAM WORKDIR
set -u
tool=$1 program=$2 workdir=$3
rm -rf "$workdir"
mkdir -p "$workdir"
cd "$workdir" || exit 1
run="--frames 3 --width 64 --height 32 --effect busy --busy-ms 1 --quiet"
case $tool in
  memcheck)
    # shellcheck disable=SC2086 # the run's words
    valgrind --tool=memcheck --trace-children=yes --error-exitcode=99 --leak-check=full \
      --log-file=memcheck-%p.log "$program" $run >stdout 2>stderr
    ;;
  callgrind)
    # shellcheck disable=SC2086
    valgrind --tool=callgrind --trace-children=yes --log-file=callgrind-%p.log \
      --callgrind-out-file=callgrind.out.%p "$program" $run >stdout 2>stderr
    ;;
  *) echo "valgrind_follows: TOOL is memcheck or callgrind, not '$tool'" && exit 2 ;;
esac
status=$?
if [ "$status" != 0 ]; then
  echo "exit status $status under $tool"
  cat stderr ./*.log
  exit 1
fi
logs=$(grep -l "^==[0-9]*== Command: .*timepiece-host" ./*.log | wc -l)
if [ "$logs" != 2 ]; then
  echo "$tool followed $logs process(es), not 2: the supervising one and the module's"
  cat ./*.log
  exit 1
fi
if [ "$tool" = memcheck ] && [ "$(grep -c 'ERROR SUMMARY: 0 errors' ./*.log | grep -c ':1$')" != 2 ]; then
  echo "memcheck found errors:"
  cat ./*.log
  exit 1
fi
if [ "$tool" = callgrind ] && ! grep -Eq "^c?ob=.*PravonTimepiece" callgrind.out.*; then
  echo "no profile of the module's process names the module's code"
  exit 1
fi
echo "$tool followed both processes; $(tail -1 stdout)"
