# shellcheck shell=bash
# Sourced by the scripts that build in build/: one run at a time builds in a
# build folder, so that two runs never mix their files (one run's module
# packed with the other's checksum, or one removing what the other links).
#   lock_build FOLDER     takes FOLDER's lock, the file FOLDER.lock beside it
#                         (so that a script that removes the folder keeps its
#                         lock); when another run holds it, says so in one
#                         line and waits for that run to let it go
#   unlock_build          lets it go; a script's end does too
#   unlocked COMMAND...   runs COMMAND without the lock's descriptor: Wine's
#                         server, which a build starts and which outlives it by
#                         seconds, would otherwise hold the lock after the run
# One lock at a time: lock_build lets go of the one held before.

build_lock_fd=""

lock_build() {
  local folder=$1 lock=$1.lock
  unlock_build
  if ! mkdir -p "$(dirname "$lock")" 2>/dev/null || ! { exec {build_lock_fd}>>"$lock"; } 2>/dev/null; then
    build_lock_fd=""
    echo "${0##*/}: cannot open the lock $lock of the build folder $folder" >&2
    exit 2
  fi
  if ! flock -n "$build_lock_fd"; then
    echo "${0##*/}: another run is building in $folder; waiting for it to end ($lock)" >&2
    flock "$build_lock_fd"
  fi
}

unlock_build() {
  if [ -n "$build_lock_fd" ]; then
    exec {build_lock_fd}>&-
    build_lock_fd=""
  fi
}

unlocked() {
  if [ -n "$build_lock_fd" ]; then
    "$@" {build_lock_fd}>&-
  else
    "$@"
  fi
}
