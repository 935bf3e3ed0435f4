#!/usr/bin/env bash
# Fails unless the build folder's test list has at least one test in each
# area that tests/areas.txt lists for the system (a test's area is its name
# up to the first "." or "_"), so that a part switched off or a test file
# that stopped adding tests cannot leave a run green with a whole area
# missing.
# Usage: check-test-areas.sh BUILD_DIR linux|windows
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
build=$1
system=$2
case $system in
  linux | windows) ;;
  *) echo "usage: check-test-areas.sh BUILD_DIR linux|windows" >&2; exit 2 ;;
esac
mapfile -t areas < <(test_areas "$system")
listed=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
missing=()
for area in "${areas[@]}"; do
  grep -Eq "^${area}([._]|$)" <<<"$listed" || missing+=("$area")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "$build: no tests built in: ${missing[*]}" >&2
  exit 1
fi
