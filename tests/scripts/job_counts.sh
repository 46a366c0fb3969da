#!/usr/bin/env bash
# The counts of jobs the scripts take (scripts/jobs.sh): CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL and CTest's own CTEST_PARALLEL_LEVEL when set,
# each a whole number from 1, and every core when not; a level that is no
# such number (0, 007, x) stops the script with the one line that says so,
# before it installs or builds anything.
#   job_counts.sh SOURCE_DIR
# The scripts run from a copy of test-all, jobs.sh and build-lock.sh alone,
# so that one that went on past its counts would find nothing to install or
# build.
set -uo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$source_dir/scripts/test-all" "$source_dir/scripts/jobs.sh" "$source_dir/scripts/build-lock.sh" \
  "$work/scripts/"
cores=$(nproc)
failed=0

# Runs COMMAND... with the two levels BUILD and TEST set as given (unset when
# empty), and nothing else of them from this environment.
with_levels() {
  local build=$1 test=$2
  shift 2
  local set=()
  [ -n "$build" ] && set+=("CMAKE_BUILD_PARALLEL_LEVEL=$build")
  [ -n "$test" ] && set+=("CTEST_PARALLEL_LEVEL=$test")
  env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL "${set[@]}" "$@"
}

# BUILD TEST, then what build_jobs and test_jobs say of them, as the scripts
# source them: a count, or "refused" for a level that stops the script.
while read -r build test expected_build expected_test; do
  build=${build//-/} test=${test//-/}
  expected="${expected_build//cores/$cores} ${expected_test//cores/$cores}"
  said=$(with_levels "$build" "$test" bash -c '
    source "$0"
    b=$(build_jobs "" 2>/dev/null) || b=refused
    t=$(test_jobs 2>/dev/null) || t=refused
    echo "$b $t"' "$work/scripts/jobs.sh")
  if [ "$said" != "$expected" ]; then
    echo "CMAKE_BUILD_PARALLEL_LEVEL='$build' CTEST_PARALLEL_LEVEL='$test': the build and test jobs are '$said', not '$expected'" >&2
    failed=1
  fi
done <<'CASES'
-    -    cores   cores
2    -    2       2
-    2    cores   2
2    3    2       3
0    -    refused refused
007  -    refused refused
x    -    refused refused
-    0    cores   refused
-    007  cores   refused
-    x    cores   refused
x    2    refused 2
CASES

# A level that is no count stops test-all at once, with its one line.
for level in 0 007 x; do
  for name in CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL; do
    if [ "$name" = CMAKE_BUILD_PARALLEL_LEVEL ]; then
      levels=("$level" "")
    else
      levels=("" "$level")
    fi
    status=0
    said=$(cd "$work" && with_levels "${levels[@]}" bash scripts/test-all 2>&1) || status=$?
    expected="test-all: $name is '$level', not a count of jobs"
    if [ "$status" -ne 2 ] || [ "$said" != "$expected" ]; then
      printf 'test-all with %s=%s: exit status %s, and it said:\n%s\nnot the one line:\n%s\n' \
        "$name" "$level" "$status" "$said" "$expected" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "each level was taken or refused as it should be"
