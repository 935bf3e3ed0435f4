#!/usr/bin/env bash
# Fails unless the build folder's test list has at least one test in each
# area named (a test's area is its name up to the first "." or "_"), so that
# a part switched off or a test file that stopped adding tests cannot leave
# a run green with a whole area missing.
# Usage: check-test-areas.sh BUILD_DIR AREA...
set -euo pipefail
build=$1
shift
listed=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
missing=()
for area in "$@"; do
  grep -Eq "^${area}([._]|$)" <<<"$listed" || missing+=("$area")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "$build: no tests built in: ${missing[*]}" >&2
  exit 1
fi
