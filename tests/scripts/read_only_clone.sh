#!/usr/bin/env bash
# The scripts that build, run in a clone whose build/ folder cannot be
# written, stop before they install or build anything, with the one line
# that says so, and leave the clone as it was.
#   read_only_clone.sh SOURCE_DIR
# Each script runs in a copy of the clone's scripts/ that this user may not
# write: as root, through setpriv as nobody (root writes anything it likes).
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
clone=$work/clone
mkdir -p "$clone/scripts"
cp "$source_dir/scripts/demo" "$source_dir/scripts/test-all" "$source_dir/scripts/package" \
  "$source_dir/scripts/jobs.sh" "$source_dir/scripts/build-lock.sh" "$clone/scripts/"
chmod -R a-w "$clone"
chmod a+rx "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
before=$(ls -laR "$clone")

failed=0
for script in demo test-all package; do
  status=0
  said=$(cd / && "${as_user[@]}" env HOME="$work" bash "$clone/scripts/$script" 2>&1) || status=$?
  expected="$script: the builds go in this clone's build/ folder, and this user cannot write it ($clone/build); clone it where you can write (git clone $clone ~/PravonTimepiece) and run it there"
  if [ "$status" -ne 1 ] || [ "$said" != "$expected" ]; then
    printf 'scripts/%s in a clone it cannot write: exit status %s, and it said:\n%s\nnot the one line:\n%s\n' \
      "$script" "$status" "$said" "$expected" >&2
    failed=1
  fi
done
if [ "$(ls -laR "$clone")" != "$before" ]; then
  echo "the scripts changed the clone they could not write" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "each script stopped with its one line"
exit "$failed"
