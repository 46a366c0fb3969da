#!/bin/sh
# Prints "PID NAME" of each process (no zombie) whose current folder is DIR.
#   processes_in.sh DIR
for dir in /proc/[0-9]*; do
  [ "$(readlink "$dir/cwd" 2>/dev/null)" = "$1" ] || continue
  state=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "$dir/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ] || continue
  echo "${dir#/proc/} $(cat "$dir/comm" 2>/dev/null)"
done
