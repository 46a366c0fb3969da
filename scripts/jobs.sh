# shellcheck shell=bash
# Sourced by the scripts that build and test, in the clone's own folder: how
# many jobs each step takes, and whether the clone can take the builds.
# CMake's own CMAKE_BUILD_PARALLEL_LEVEL, when set, is the count of a build's
# jobs, and CTest's own CTEST_PARALLEL_LEVEL the count of a test run's; a
# script given neither takes every core (or the fewer it says).
#   build_jobs [MOST]   CMAKE_BUILD_PARALLEL_LEVEL, else the cores, at most MOST
#   test_jobs           CTEST_PARALLEL_LEVEL, else build_jobs
# Either fails, with a line that says why, on a level that is no count.
#   builds_fit_here     fails, with a line that says why, when the clone's
#                       build/ folder takes no file

# The count in variable NAME, or nothing when it is not set; fails when it
# is set to something else than a whole number from 1.
jobs_level() {
  local name=$1 level
  level=${!name:-}
  if [ -n "$level" ] && ! [[ "$level" =~ ^[1-9][0-9]*$ ]]; then
    echo "${0##*/}: $name is '$level', not a count of jobs" >&2
    return 2
  fi
  echo "$level"
}

# shellcheck disable=SC2120 # MOST is for the callers that want fewer
build_jobs() {
  local level most=${1:-}
  level=$(jobs_level CMAKE_BUILD_PARALLEL_LEVEL) || return
  if [ -z "$level" ]; then
    level=$(nproc)
    if [ -n "$most" ] && [ "$level" -gt "$most" ]; then
      level=$most
    fi
  fi
  echo "$level"
}

test_jobs() {
  local level
  level=$(jobs_level CTEST_PARALLEL_LEVEL) || return
  if [ -z "$level" ]; then
    level=$(build_jobs "") || return
  fi
  echo "$level"
}

# Every build goes in the clone's build/<preset> (CMakePresets.json): a clone
# on a read-only file system, or one this user may not write, can take none,
# and CMake would say so only in words of its own. Checked before anything
# is installed or built.
builds_fit_here() {
  local probe
  if mkdir -p build 2>/dev/null && probe=$(mktemp -p build .writable.XXXXXX 2>/dev/null); then
    rm -f "$probe"
    return 0
  fi
  echo "${0##*/}: the builds go in this clone's build/ folder, and this user cannot write it ($PWD/build); clone it where you can write (git clone $PWD ~/PravonTimepiece) and run it there" >&2
  return 1
}
