#!/usr/bin/env bash
# scripts/demo called from another folder writes each output it is given
# once per platform, in that folder: --csv, --svg and --trace, as the next
# argument and after "=", a bare name and one in a subfolder. Each file must
# be there with the platform's name before its extension and hold that
# platform's run, and nothing of those names may land in the clone.
#   demo_outputs.sh SOURCE_DIR WORK
set -u
source_dir=$1 work=$2
caller=$work/caller
rm -rf "$work"
mkdir -p "$caller/sub"
cd "$caller" || exit 1
fail() {
  echo "demo_outputs: $*"
  exit 1
}
in_clone_before=$(cd "$source_dir" && ls)

bash "$source_dir/scripts/demo" --frames 1 --width 16 --height 8 --effect none --quiet \
  --csv f.csv --svg=sub/s.svg --trace t.json >"$work/demo.log" 2>&1
status=$?
grep -E 'written to|drawn into' "$work/demo.log"
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/demo.log"
  fail "the demo ended with status $status (its log: $work/demo.log)"
fi

wanted="f-native.csv f-windows.csv sub/s-native.svg sub/s-windows.svg t-native.json t-windows.json"
found=$(find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$found" = "$wanted " ] || fail "the caller's folder holds '$found', not '$wanted '"
grep -q -F '"run":"timepiece-host, 1 frame, PravonTimepiece.so ' t-native.json ||
  fail "t-native.json is not the native run's timeline"
grep -q -F '"run":"timepiece-host, 1 frame, PravonTimepiece.aex ' t-windows.json ||
  fail "t-windows.json is not the Windows run's timeline"
in_clone_after=$(cd "$source_dir" && ls)
[ "$in_clone_after" = "$in_clone_before" ] ||
  fail "the demo left files in the clone: $(diff <(echo "$in_clone_before") <(echo "$in_clone_after") | grep '^>' | tr '\n' ' ')"
echo "demo_outputs: each output once per platform, in the folder the demo was called from"
