#!/usr/bin/env bash
# Two runs of scripts/package at once in one clone, after a source changed,
# must not mix their files: in a copy of the sources (committed or not), a
# first run builds the package; then a source changes so that the module
# changes, and two runs start, the second while the first builds. Both must
# end with status 0, the second saying in one line that it waits for the
# first, and the package left behind must hold a module whose SHA-256 is the
# one beside it, the one the build made and the one both runs printed.
#   package_at_once.sh SOURCE_DIR WORK [PRESET]
set -u
source_dir=$1 work=$2 preset=${3:-windows}
tree=$work/PravonTimepiece
build=$tree/build/$preset
rm -rf "$work"
mkdir -p "$tree"
fail() {
  echo "package_at_once: $*"
  exit 1
}
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
  tar -c --null --files-from=- --ignore-failed-read 2>/dev/null) | tar -x -C "$tree" ||
  fail "cannot copy the sources into $tree"
cd "$tree" || exit 1

if ! bash scripts/package "$preset" >"$work/first.log" 2>&1; then
  tail -n 20 "$work/first.log"
  fail "the first run failed (its log: $work/first.log)"
fi
before=$(cut -d' ' -f1 "$build/packaging/PravonTimepiece.aex.sha256")

# A line more at the top of a source moves every line after it: the debug
# information changes, and with it the module's debug link.
sed -i '1i // A line that moves the lines below it.' src/effect/params_setup.cpp

bash scripts/package "$preset" >"$work/a.log" 2>&1 &
a=$!
# The second starts once the first holds the lock and is past it.
for _ in $(seq 600); do
  grep -q '=== package: installing' "$work/a.log" 2>/dev/null && break
  kill -0 "$a" 2>/dev/null || break
  sleep 0.1
done
bash scripts/package "$preset" >"$work/b.log" 2>&1 &
b=$!
wait "$a"
a_status=$?
wait "$b"
b_status=$?

for run in a b; do
  echo "--- run $run: its first and last lines"
  grep -v '^\[' "$work/$run.log" | head -n 4
  echo "..."
  tail -n 3 "$work/$run.log"
done
if [ "$a_status" -ne 0 ] || [ "$b_status" -ne 0 ]; then
  fail "the runs ended with $a_status and $b_status, not 0 and 0"
fi
waiting="package: another run is building in build/$preset; waiting for it to end"
grep -q -F "$waiting" "$work/b.log" ||
  fail "the second run did not say that it waits for the first ('$waiting')"
! grep -q -F "$waiting" "$work/a.log" || fail "the first run waited too"

after=$(cut -d' ' -f1 "$build/packaging/PravonTimepiece.aex.sha256")
[ "$after" != "$before" ] || fail "the changed source gave the same module ($after)"
built=$(sha256sum "$build/bin/PravonTimepiece.aex" | cut -d' ' -f1)
[ "$built" = "$after" ] || fail "the build's module is $built, its checksum file says $after"
unpacked=$work/unpacked
mkdir -p "$unpacked"
zip=$(ls "$build/package/"*-win64.zip)
(cd "$unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
folder=$unpacked/$(basename "$zip" .zip)
(cd "$folder" && sha256sum -c PravonTimepiece.aex.sha256) ||
  fail "the package's SHA-256 is not its module's"
packed=$(sha256sum "$folder/PravonTimepiece.aex" | cut -d' ' -f1)
[ "$packed" = "$after" ] || fail "the package holds the module $packed, not the one built, $after"
for run in a b; do
  grep -q -F "SHA-256 of the module:      $after" "$work/$run.log" ||
    fail "run $run did not print the module's SHA-256 $after"
done
echo "package_at_once: the second run waited for the first, and the package holds the module $after with its SHA-256"
