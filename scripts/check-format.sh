#!/usr/bin/env bash
# Checks that C++ files are laid out as .clang-format says, changing nothing:
# the files named, or every tracked C++ file. A file the formatter would
# change fails the check, with the places shown.
#   scripts/check-format.sh [FILE...]
# ZOCAP_CLANG_FORMAT names the formatter (default clang-format, the version
# scripts/setup.sh installs: another version may lay some lines out another
# way).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$zocap_root"

formatter=${ZOCAP_CLANG_FORMAT:-clang-format}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
[ ${#files[@]} -gt 0 ] || exit 0
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$jobs" "$formatter" --style=file --dry-run -Werror
