#!/usr/bin/env bash
# scripts/check-style's verdict, with stand-ins for clang-format and
# clang-tidy on the PATH (each records what it was given; the clang-tidy one
# names a problem in the one file FAKE_TIDY_PROBLEM names), against build
# folders of compile commands made here: the native build's own, and a
# Windows build's naming the sources the native one leaves out.
#   - with no Windows build: it passes, and names in one line the
#     Windows-only files it skipped, having given clang-tidy every other one;
#   - with the Windows build: every file goes to clang-tidy, each with the
#     build that compiles it, and nothing is skipped;
#   - a problem clang-tidy finds fails it, and the last lines name it, with
#     the file's path from the tree;
#   - a source no build compiles fails it, named;
#   - no native compile commands: one line that says so.
#   check_style.sh SOURCE_DIR NATIVE_COMMANDS WORK
set -u
source_dir=$1 native_commands=$2 work=$3
rm -rf "$work"
mkdir -p "$work/bin" "$work/native" "$work/windows"
fail() {
  echo "check_style: $*"
  exit 1
}
root=$(cd "$source_dir" && pwd -P)

cat >"$work/bin/clang-format" <<'EOF'
#!/bin/sh
exit 0
EOF
cat >"$work/bin/clang-tidy" <<'EOF'
#!/bin/sh
# clang-tidy -p BUILD --quiet --header-filter=... --extra-arg=... FILE
echo "$2 $6" >>"$FAKE_TIDY_LOG"
case "$6" in
  "$FAKE_TIDY_PROBLEM")
    echo "$(pwd -P)/$6:7:3: error: variable 'x' is not initialized [cppcoreguidelines-init-variables,-warnings-as-errors]"
    echo "  int x;"
    echo "1 warning generated."
    exit 1 ;;
esac
echo "12 warnings generated."
EOF
chmod +x "$work/bin/clang-format" "$work/bin/clang-tidy"

cp "$native_commands" "$work/native/compile_commands.json"
mapfile -t tidied < <(cd "$source_dir" && git ls-files 'src/*.cpp' 'resources/*.cpp' \
  'interface/*.cpp' 'hostsim/*.cpp' 'bench/*.cpp')
windows_only=()
{
  echo "["
  for file in "${tidied[@]}"; do
    if ! grep -q -F "\"file\": \"$root/$file\"" "$work/native/compile_commands.json"; then
      windows_only+=("$file")
      echo "{ \"directory\": \"$work/windows\", \"command\": \"clang++ -c $root/$file\", \"file\": \"$root/$file\" },"
    fi
  done
  echo "{ \"directory\": \"$work/windows\", \"command\": \"clang++ -c x.cpp\", \"file\": \"x.cpp\" }"
  echo "]"
} >"$work/windows/compile_commands.json"
[ ${#windows_only[@]} -gt 0 ] || fail "the native build compiles every source: no Windows-only file to check"

# Runs check-style with the stand-ins; sets status and output.
check_style() {  # NATIVE_BUILD WINDOWS_BUILD
  : >"$work/tidy.log"
  output=$(PATH="$work/bin:$PATH" FAKE_TIDY_LOG="$work/tidy.log" FAKE_TIDY_PROBLEM="${problem:-}" \
    CMAKE_BUILD_PARALLEL_LEVEL=4 bash "$source_dir/scripts/check-style" "$1" "$2" 2>&1)
  status=$?
}
tidied_by() {  # BUILD: the files clang-tidy was given with BUILD, sorted
  awk -v b="$1" '$1 == b { print $2 }' "$work/tidy.log" | sed "s|^$root/||" | sort
}
sorted() { printf '%s\n' "$@" | sort; }
native_files=$(for f in "${tidied[@]}"; do printf '%s\n' "$f"; done | grep -v -x -F -f <(sorted "${windows_only[@]}") | sort)

# No Windows build.
problem="" check_style "$work/native" "$work/no-windows-build"
[ "$status" -eq 0 ] || fail "with no Windows build it ended with $status:"$'\n'"$output"
skipped=$(grep -c '^check-style: skipped clang-tidy on ' <<<"$output")
[ "$skipped" -eq 1 ] || fail "with no Windows build it did not say in one line what it skipped:"$'\n'"$output"
line=$(grep '^check-style: skipped clang-tidy on ' <<<"$output")
for file in "${windows_only[@]}"; do
  [[ "$line" == *" $file"* ]] || fail "the skipped line does not name $file: $line"
done
[ "$(tidied_by "$work/native")" = "$native_files" ] ||
  fail "with no Windows build clang-tidy was not given exactly the files the native build compiles"
[ -z "$(tidied_by "$work/no-windows-build")" ] || fail "clang-tidy was given a build that is not there"

# With the Windows build.
problem="" check_style "$work/native" "$work/windows"
[ "$status" -eq 0 ] || fail "with the Windows build it ended with $status:"$'\n'"$output"
! grep -q 'skipped' <<<"$output" || fail "with the Windows build it still skipped files:"$'\n'"$output"
[ "$(tidied_by "$work/windows")" = "$(sorted "${windows_only[@]}")" ] ||
  fail "with the Windows build clang-tidy was not given the Windows-only files against it"
[ "$(tidied_by "$work/native")" = "$native_files" ] ||
  fail "with the Windows build clang-tidy was not given the native files against the native build"

# A problem in a Windows-only file, named with its absolute path as
# clang-tidy names it.
problem=${windows_only[0]} check_style "$work/native" "$work/windows"
[ "$status" -eq 1 ] || fail "a problem clang-tidy found did not fail it ($status):"$'\n'"$output"
last=$(tail -n 2 <<<"$output")
wanted="check-style: clang-tidy found 1 problem:
  ${windows_only[0]}:7:3: error: variable 'x' is not initialized [cppcoreguidelines-init-variables,-warnings-as-errors]"
[ "$last" = "$wanted" ] || fail "its last lines do not name the problem:"$'\n'"$output"

# A source that no build compiles: left out of the native build's commands.
grep -v -F "\"file\": \"$root/src/effect/elapsed_time.cpp\"" "$native_commands" >"$work/native/compile_commands.json"
problem="" check_style "$work/native" "$work/windows"
[ "$status" -eq 1 ] || fail "a source no build compiles did not fail it ($status):"$'\n'"$output"
grep -A1 -x -F "check-style: 1 source that no build compiles, so clang-tidy cannot check:" <<<"$output" |
  grep -q -x -F "  src/effect/elapsed_time.cpp" ||
  fail "it does not name the source no build compiles:"$'\n'"$output"

# No native build.
check_style "$work/no-native-build" "$work/windows"
wanted="check-style: no compile commands at $work/no-native-build/compile_commands.json: configure the native build first (cmake --preset native)"
[ "$status" -eq 1 ] && [ "$(tail -n 1 <<<"$output")" = "$wanted" ] ||
  fail "with no native build it did not end with 1 and the line '$wanted':"$'\n'"$output"
echo "check_style: passes skipping the Windows-only files in one line, checks them given their build, and names each problem"
