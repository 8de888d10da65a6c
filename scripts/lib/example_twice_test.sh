#!/usr/bin/env bash
# The example scripts run twice into one kept working folder (as
# scripts/examples-identical and SORVANE_EXAMPLE_WORK do): the second run
# finds the link to the atomic data already there and must replace it, not
# put a link inside the staged atomic-data folder.  Uses the quickest
# example, tb-gutzwiller.
#   scripts/lib/example_twice_test.sh [BUILD_DIR]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
atoms="$build/stage/share/sorvane/Nuvrel"
work="$(mktemp -d /tmp/sorvane-twice.XXXXXX)"
trap 'rm -rf "$work"' EXIT
before="$(ls -A "$atoms" | sort)"
failed=0
for run in 1 2; do
  if ! SORVANE_BUILD_DIR="$build" SORVANE_EXAMPLE_WORK="$work/w" bash "$here/examples/tb-gutzwiller/run" >"$work/run$run.out" 2>&1; then
    echo "run $run of tb-gutzwiller into $work/w failed:"; sed 's/^/    /' "$work/run$run.out"; failed=1
  fi
done
if [ ! -L "$work/w/atoms" ] || [ "$(readlink "$work/w/atoms")" != "$atoms" ]; then
  echo "$work/w/atoms is not the link to $atoms: $(ls -ld "$work/w/atoms")"; failed=1
fi
after="$(ls -A "$atoms" | sort)"
if [ "$before" != "$after" ]; then
  echo "the runs changed the staged atomic data $atoms:"; diff <(echo "$before") <(echo "$after") | sed 's/^/    /'
  failed=1
fi
[ "$failed" = 0 ] && echo "example_twice: two runs into one folder, the link replaced, the staged data unchanged"
exit "$failed"
