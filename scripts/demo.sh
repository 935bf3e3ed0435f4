#!/usr/bin/env bash
# The main job: installs what is missing for it (the Linux build and the
# tool, nothing of the tests), builds the plug-in, the emulated scanner and
# the tool (Release, into demo/ under the build root, scripts/lib.sh, or
# $ZOCAP_BUILD_DIR), and runs the host tool against the emulated scanner's
# demo scenario: touches, a fake finger, an unplug and a replug. The images
# land as PNG files in one folder under captures/, the event timeline on the
# terminal, and everything together in the folder's index.html.
set -euo pipefail

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$zocap_root
build="${ZOCAP_BUILD_DIR:-$(build_folder demo)}"
cd "$root"

bash scripts/setup.sh demo

configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DZOCAP_BUILD_TESTS=OFF --target zocap ftrScanAPI

out="captures/demo-$(date +%Y%m%d-%H%M%S)"
echo
echo "== demo: the plug-in and the emulated scanner (about 20 s) =="
status=0
# Six touches: the five real ones of emulator/scenarios/demo.txt and its fake
# finger; the last comes after the replug.
ZOCAP_EMULATOR_SCENARIO=demo "$build/zocap" capture --touches 6 --timeout 50 \
  --scanner-lib "$build/emulator/lib/ftrScanAPI.dll" --out "$out" || status=$?

echo
if compgen -G "$out/*.png" >/dev/null; then
  echo "== the PNG files are in $root/$out =="
  ls -1 "$out"
else
  echo "== no image was captured =="
fi
if [ -f "$out/index.html" ]; then
  echo
  echo "== the capture report: $root/$out/index.html (open it in a browser) =="
fi
exit "$status"
