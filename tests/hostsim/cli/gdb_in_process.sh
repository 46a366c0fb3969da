#!/bin/sh
# gdb stops inside the module's crash when the module runs in timepiece-host's
# own process (--in-process), with the crashing frame and the module's entry
# point named in the backtrace.
#   gdb_in_process.sh PROGRAM CRASHING_MODULE WORKDIR
set -u
program=$1 module=$2 workdir=$3
rm -rf "$workdir"
mkdir -p "$workdir"
cd "$workdir" || exit 1
TIMEPIECE_CRASH=24:segv gdb -q -batch -ex run -ex bt --args "$program" --in-process \
  --module "$module" --frames 2 --width 16 --height 8 --effect none >gdb.txt 2>&1
status=$?
if [ "$status" != 0 ] || ! grep -q "received signal SIGSEGV" gdb.txt ||
  ! grep -q "^#0 .* in .*Act .*crashing_module.cpp" gdb.txt ||
  ! grep -q "in EntryPointFunc (cmd=24" gdb.txt; then
  echo "gdb (exit status $status) did not stop in the module's crash with its frame named:"
  cat gdb.txt
  exit 1
fi
echo "gdb stopped in the module's crash:"
grep "received signal\|^#[0-2] " gdb.txt
