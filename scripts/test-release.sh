#!/usr/bin/env bash
# The release test: writes the archives with scripts/release.sh (reusing the
# build folders it is given, see there), checks their checksums and file
# lists, unpacks each into an empty folder and, from there, checks every
# plug-in (exports, imports, stripped, naming its debug file) and runs the
# packaged zocap against the packaged emulator: natively on Linux, x86-64 and
# x86 under wine. A host project is built against the unpacked Linux tree.
# Work folder: $ZOCAP_RELEASE_TEST_DIR (default build-release/test).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${ZOCAP_RELEASE_TEST_DIR:-$root/build-release/test}
win64_build=${ZOCAP_RELEASE_WIN64_BUILD:-$root/build-release/win64}
scenario=$root/tests/release/two-touches.scenario
started=$SECONDS

failures=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
step() { echo "== $1 ($((SECONDS - started)) s)"; }

rm -rf "$work"
mkdir -p "$work"
step "writing the archives"
ZOCAP_DIST=$work/dist "$root/scripts/release.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win64_build/CMakeCache.txt")
major=${version%%.*}
linux_name=ZoCapture-$version-linux-x86_64
windows_name=ZoCapture-$version-windows

step "checksums and file lists"
check "SHA256SUMS matches both archives" \
  bash -c "cd '$work/dist' && sha256sum --quiet -c SHA256SUMS && [ \$(wc -l < SHA256SUMS) -eq 2 ]"

# The expected list, with the lines of parts this tree has.
expected_files() {
  local line part
  while IFS= read -r line; do
    case $line in
      '#'* | '') continue ;;
      '['*)
        part=${line%%]*}
        part=${part#[}
        [ -d "$root/$part" ] || continue
        line=${line#*] }
        ;;
    esac
    line=${line//@VERSION@/$version}
    echo "${line//@MAJOR@/$major}"
  done < "$1" | LC_ALL=C sort
}

# unpack ARCHIVE FOLDER EXPECTED: into an empty folder, then compares its
# files and links with the expected list.
unpack() {
  local archive=$1 folder=$2 expected=$3 name
  mkdir "$work/$folder"
  (cd "$work/$folder" && cmake -E tar xf "$work/dist/$archive")
  name=$(basename "$archive" .zip)
  name=${name%.tar.gz}
  check "$archive holds exactly the expected files" \
    diff -u <(expected_files "$expected") \
            <(cd "$work/$folder/$name" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}
unpack "$linux_name.tar.gz" linux "$root/tests/release/linux-files.txt"
unpack "$windows_name.zip" windows "$root/tests/release/windows-files.txt"
linux=$work/linux/$linux_name
windows=$work/windows/$windows_name

for archive in linux windows; do
  tree=$work/$archive/$([ $archive = linux ] && echo "$linux_name" || echo "$windows_name")
  for file in LICENSE THIRD-PARTY-NOTICES.md CHANGELOG.md; do
    check "$archive: $file is not empty" test -s "$tree/$file"
  done
  check "$archive: CHANGELOG.md has an entry for $version" grep -q "^## $version\$" "$tree/CHANGELOG.md"
done
for aid in "$linux/emulator" "$windows/emulator/x64" "$windows/emulator/x86"; do
  check "${aid#$work/}: the note says it is a testing aid" grep -q "NEVER SHIP" "$aid/README.txt"
done

step "the Linux plug-in"
plugin=$linux/lib/libZoCaptureFutronic.so.$version
check "the SONAME is libZoCaptureFutronic.so.$major" \
  bash -c "readelf -d '$plugin' | grep -q 'Library soname: \[libZoCaptureFutronic.so.$major\]'"
check "the SONAME link leads to the versioned file" \
  test "$(readlink "$linux/lib/libZoCaptureFutronic.so.$major")" = "libZoCaptureFutronic.so.$version"
check "it exports exactly the three entry points" \
  test "$(nm -D --defined-only "$plugin" | awk '{print $3}' | LC_ALL=C sort | tr '\n' ' ')" = \
       "getCapPlugins getCapPluginsEx getSensorInfoList "
check "it needs only the system's C and C++ libraries" \
  bash -c "! readelf -d '$plugin' | grep NEEDED | grep -vE '\[(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64)\.so'"
check "it is stripped and names its debug file" \
  bash -c "! readelf -S '$plugin' | grep -q '\.debug_info' && readelf -p .gnu_debuglink '$plugin' | grep -q 'libZoCaptureFutronic.so.$version.debug'"
check "its debug file holds the debug information" \
  bash -c "readelf -S '$plugin.debug' | grep -q '\.debug_info'"

step "the Windows plug-ins"
for pair in x64:x86_64 x86:i686; do
  arch=${pair%%:*}
  check "$arch: exports, imports, version resource, stripped, naming its debug file" \
    cmake -DDLL="$windows/$arch/bin/ZoCaptureFutronic.dll" -DOBJDUMP="${pair#*:}-w64-mingw32-objdump" \
          -DVERSION="$version" -DDEBUG_FILE=ZoCaptureFutronic.dll.debug -P "$root/tests/windows/CheckDll.cmake"
done

# run_zocap NAME OUTPUT_DIR COMMAND...: the tool's output, CRs dropped, in
# $work/NAME.log; its exit status is the function's.
run_zocap() {
  local name=$1
  shift
  local status=0
  ZOCAP_EMULATOR_SCENARIO=$scenario timeout 120 "$@" > "$work/$name.log" 2>&1 || status=$?
  sed -i 's/\r$//' "$work/$name.log"
  return $status
}

# version_names PLATFORM PLUGIN_VERSION RUNNER...: --version names the tool's
# version and the plug-in's.
version_names() {
  local platform=$1 plugin_version=$2
  shift 2
  run_zocap "$platform-version" "$@" --version &&
    grep -qx "zocap $version" "$work/$platform-version.log" &&
    grep -q "^plug-in $plugin_version: " "$work/$platform-version.log"
}

# captures_one_touch PLATFORM EMULATOR OUTPUT RUNNER...: one touch captured
# through the packaged emulator, saved as one PNG file.
captures_one_touch() {
  local platform=$1 emulator=$2 output=$3
  shift 3
  run_zocap "$platform-capture" "$@" capture --scanner-lib "$emulator" --touches 1 --timeout 60 --out "$output" &&
    [ "$(find "$work/$platform-out" -name '*.png' | wc -l)" -eq 1 ]
}

# try_packaged PLATFORM PLUGIN_VERSION EMULATOR OUTPUT RUNNER...
try_packaged() {
  local platform=$1 plugin_version=$2 emulator=$3 output=$4
  shift 4
  check "$platform: zocap --version names $version and the plug-in's $plugin_version" \
    version_names "$platform" "$plugin_version" "$@"
  check "$platform: zocap captures a touch through the packaged emulator" \
    captures_one_touch "$platform" "$emulator" "$output" "$@"
}

step "the packaged zocap on Linux"
try_packaged linux "$version" "$linux/emulator/ftrScanAPI.dll" "$work/linux-out" "$linux/bin/zocap"
check "linux: zocap loaded the packaged plug-in by default" grep -q "^plug-in $version: $linux/bin/../lib/" "$work/linux-version.log"

# The example host, where this tree has one: both its images through the
# packaged emulator, found by the library search.
if [ -d "$linux/examples" ]; then
  check "linux: the example host captures two images" \
    env LD_LIBRARY_PATH="$linux/emulator" bash -c "ZOCAP_EMULATOR_SCENARIO='$scenario' timeout 120 \
      '$linux/examples/minimal_host' '$linux/lib/libZoCaptureFutronic.so.$major' 60 > '$work/linux-example.log' 2>&1"
fi

step "a host project built against the unpacked Linux tree"
check "the consumer configures, builds and loads the plug-in the package names" bash -c "
  cmake -S '$root/tests/install/consumer' -B '$work/consumer' -DCMAKE_PREFIX_PATH='$linux' > '$work/consumer.log' 2>&1 &&
  cmake --build '$work/consumer' >> '$work/consumer.log' 2>&1 &&
  '$work/consumer/consumer_host' | tee -a '$work/consumer.log' | grep -q 'capture object handed out'"

step "the packaged zocap under wine"
export WINEPREFIX=${ZOCAP_RELEASE_WINEPREFIX:-$win64_build/wineprefix} WINEARCH=win64 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck source=wine-prefix.sh
source "$root/scripts/wine-prefix.sh"
prepare_wine_prefix "$WINEPREFIX" win64
trap 'wineserver --kill || true' EXIT
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }
for arch in x64 x86; do
  try_packaged "windows-$arch" "$version.0" "$(windows_path "$windows/emulator/$arch/ftrScanAPI.dll")" \
    "$(windows_path "$work/windows-$arch-out")" wine "$windows/$arch/bin/zocap.exe"
  if [ -d "$windows/examples/$arch" ]; then
    check "windows-$arch: the example host captures two images" \
      env WINEPATH="$(windows_path "$windows/emulator/$arch")" bash -c "ZOCAP_EMULATOR_SCENARIO='$scenario' timeout 120 \
        wine '$windows/examples/$arch/minimal_host.exe' '$(windows_path "$windows/$arch/bin/ZoCaptureFutronic.dll")' 60 \
        > '$work/windows-$arch-example.log' 2>&1"
  fi
done

step "release test done"
if [ "$failures" -ne 0 ]; then
  echo "release test: $failures check(s) failed; logs in $work" >&2
  exit 1
fi
echo "release test: all checks passed"
