#!/usr/bin/env bash
# The release test: writes the archives with scripts/release.sh (reusing the
# build folders it is given, see there), checks their checksums and file
# lists, unpacks each into an empty folder and, from there, checks every
# plug-in (exports, imports, stripped, naming its debug file) and runs the
# packaged zocap against the packaged emulator: natively on Linux, x86-64 and
# x86 under wine. A host project is built against the unpacked Linux tree.
# Each archive's bill of materials is checked against its unpacked files.
# A second release, signed with a throwaway authority made here, must verify
# against that authority on both Windows architectures, and a file changed
# after signing must not. Meanwhile a clean copy of the sources, built from
# scratch in another folder with another umask, must give the same archives
# (scripts/check-reproducible.sh --against): the release under test is the
# first of the two builds a reproducibility check needs, so one more build
# of the three platforms proves it rather than two.
# Work folder: $ZOCAP_RELEASE_TEST_DIR (default release/test under the build
# root, scripts/lib.sh).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$zocap_root
work=${ZOCAP_RELEASE_TEST_DIR:-$(build_folder release/test)}
win64_build=${ZOCAP_RELEASE_WIN64_BUILD:-$(build_folder release/win64)}
scenario=$root/tests/release/two-touches.scenario
section_label=release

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
fails() { ! "$@"; }

rm -rf "$work"
mkdir -p "$work"
section "writing the archives"
ZOCAP_DIST=$work/dist "$root/scripts/release.sh"

section "a clean copy of the sources released from scratch, beside the rest"
ZOCAP_REPRO_DIR=$work/reproducible "$root/scripts/check-reproducible.sh" --against "$work/dist" \
  > "$work/reproducible.log" 2>&1 &
reproducible_run=$!

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win64_build/CMakeCache.txt")
major=${version%%.*}
linux_name=ZoCapture-$version-linux-x86_64
windows_name=ZoCapture-$version-windows

section "checksums and file lists"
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
for docs in "$linux/share/doc/ZoCapture" "$windows/doc"; do
  check "${docs#$work/}: every link between the documents leads to a file beside them" \
    python3 "$root/tests/release/check-doc-links.py" "$docs"
done
for aid in "$linux/emulator" "$windows/emulator/x64" "$windows/emulator/x86"; do
  check "${aid#$work/}: the note says it is a testing aid" grep -q "NEVER SHIP" "$aid/README.txt"
done

section "the bills of materials"
# check_sbom TREE KIND: the archive's sbom.spdx.json against its files.
check_sbom() {
  python3 "$root/tests/release/check-sbom.py" --tree "$1" --kind "$2" --product ZoCapture --version "$version" \
    --licence MIT --components "$root/THIRD-PARTY-COMPONENTS.txt" --notices "$root/THIRD-PARTY-NOTICES.md"
}
check "linux: sbom.spdx.json lists every file with its checksums and components" check_sbom "$linux" linux
check "windows: sbom.spdx.json lists every file with its checksums and components" check_sbom "$windows" windows
# The check itself must see a file changed or added after the document was written.
sbom_misses_changes() {
  local copy=$work/sbom-tampered
  cp -a "$linux" "$copy"
  echo changed >> "$copy/CHANGELOG.md"
  echo added > "$copy/bin/added.txt"
  ! check_sbom "$copy" linux 2> "$work/sbom-tampered.log" &&
    grep -q './CHANGELOG.md: the checksums' "$work/sbom-tampered.log" &&
    grep -q './bin/added.txt is in the archive but not' "$work/sbom-tampered.log"
}
check "the bill of materials check finds a changed and an added file" sbom_misses_changes

section "the Linux plug-in"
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

section "the Windows plug-ins"
for pair in x64:x86_64 x86:i686; do
  arch=${pair%%:*}
  check "$arch: exports, imports, version resource, stripped, naming its debug file" \
    cmake -DDLL="$windows/$arch/bin/ZoCaptureFutronic.dll" -DOBJDUMP="${pair#*:}-w64-mingw32-objdump" \
          -DVERSION="$version" -DDEBUG_FILE=ZoCaptureFutronic.dll.debug -P "$root/tests/windows/CheckDll.cmake"
done

# untimed_pe_headers ROOT: no program or DLL under ROOT has a time in its PE header.
untimed_pe_headers() {
  local file headers stamped=0
  while IFS= read -r -d '' file; do
    headers=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$file")
    if ! grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' <<< "$headers"; then
      echo "${file#"$1"/} has a time in its PE header" >&2
      stamped=1
    fi
  done < <(find "$1" -type f \( -name '*.exe' -o -name '*.dll' \) -print0)
  return "$stamped"
}
check "windows: no program or DLL has a time in its PE header" untimed_pe_headers "$windows"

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

section "the packaged zocap on Linux"
try_packaged linux "$version" "$linux/emulator/ftrScanAPI.dll" "$work/linux-out" "$linux/bin/zocap"
check "linux: zocap loaded the packaged plug-in by default" grep -q "^plug-in $version: $linux/bin/../lib/" "$work/linux-version.log"

# The example host, where this tree has one: both its images through the
# packaged emulator, found by the library search.
if [ -d "$linux/examples" ]; then
  check "linux: the example host captures two images" \
    env LD_LIBRARY_PATH="$linux/emulator" bash -c "ZOCAP_EMULATOR_SCENARIO='$scenario' timeout 120 \
      '$linux/examples/minimal_host' '$linux/lib/libZoCaptureFutronic.so.$major' 60 > '$work/linux-example.log' 2>&1"
fi

section "a host project built against the unpacked Linux tree"
check "the consumer configures, builds and loads the plug-in the package names" bash -c "
  cmake -S '$root/tests/install/consumer' -B '$work/consumer' -DCMAKE_PREFIX_PATH='$linux' > '$work/consumer.log' 2>&1 &&
  cmake --build '$work/consumer' >> '$work/consumer.log' 2>&1 &&
  '$work/consumer/consumer_host' | tee -a '$work/consumer.log' | grep -q 'capture object handed out'"

section "a signed release"
signing=$work/signing
mkdir "$signing"
# make_signing_authority: a throwaway authority, a code-signing certificate
# it issued, and both with the key in a PKCS#12 file under a random password.
make_signing_authority() (
  cd "$signing" &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Release test authority" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
    openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Release test code signing" &&
    printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=codeSigning > signer.ext &&
    openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
      -out signer.pem &&
    openssl rand -hex 16 > password &&
    openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile ca.pem -passout file:password -out signer.p12 &&
    openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Release test time stamps" &&
    printf '%s\n' basicConstraints=CA:FALSE keyUsage=critical,digitalSignature extendedKeyUsage=critical,timeStamping \
      > tsa.ext &&
    openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile tsa.ext -out tsa.pem &&
    printf '%s\n' '[tsa]' default_tsa=test '[test]' serial=tsa.serial signer_cert=tsa.pem certs=ca.pem \
      signer_key=tsa.key signer_digest=sha256 default_policy=1.3.6.1.4.1.55555.1 digests=sha256 accuracy=secs:1 \
      ess_cert_id_alg=sha256 > tsa.cnf &&
    echo 01 > tsa.serial &&
    openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other-ca.pem -days 2 -subj "/CN=Another authority"
) > "$signing/openssl.log" 2>&1
check "a throwaway signing authority, code-signing and time-stamping certificates" make_signing_authority
# The time stamps come from a server of the test's own, on a port of this machine.
python3 "$root/tests/release/timestamp-server.py" "$signing/tsa.cnf" "$signing/tsa.port" 2> "$signing/tsa.log" &
timestamp_server=$!
for _ in $(seq 100); do [ -s "$signing/tsa.port" ] && break; sleep 0.1; done
# The signing tool, behind a stand-in that writes down each command line.
mkdir "$signing/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\nexec "%s" "$@"\n' "$signing/command-lines" "$(command -v osslsigncode)" \
  > "$signing/bin/osslsigncode"
chmod +x "$signing/bin/osslsigncode"
signed_release() {
  PATH=$signing/bin:$PATH ZOCAP_SIGN_PKCS12=$signing/signer.p12 ZOCAP_SIGN_PASSWORD_FILE=$signing/password \
    ZOCAP_SIGN_TIMESTAMP_URL="http://127.0.0.1:$(cat "$signing/tsa.port")" ZOCAP_DIST=$work/signed-dist \
    "$root/scripts/release.sh" > "$work/signed-release.log" 2>&1
}
check "scripts/release.sh signs and time-stamps with ZOCAP_SIGN_PKCS12, _PASSWORD_FILE and _TIMESTAMP_URL" \
  signed_release
kill "$timestamp_server"
check "the signing tool ran, and the password was on none of its command lines" \
  bash -c "grep -q '^sign .*-readpass' '$signing/command-lines' && ! grep -qF '$(cat "$signing/password")' '$signing/command-lines'"
check "the signed release never shows the password" fails grep -qF "$(cat "$signing/password")" "$work/signed-release.log"
# refuses_signing SETTING...: given only part of a signing set-up, the
# release stops before it writes anything, naming the setting.
refuses_signing() {
  rm -rf "$work/refused-dist"
  ! env "$@" ZOCAP_DIST="$work/refused-dist" "$root/scripts/release.sh" > "$work/refused.log" 2>&1 &&
    grep -q '^release: .*ZOCAP_SIGN_' "$work/refused.log" && [ ! -e "$work/refused-dist" ]
}
for setting in "ZOCAP_SIGN_PKCS12=$signing/signer.p12" "ZOCAP_SIGN_PASSWORD_FILE=$signing/password" \
               "ZOCAP_SIGN_TIMESTAMP_URL=http://127.0.0.1:9" \
               "ZOCAP_SIGN_PKCS12=$signing/absent.p12 ZOCAP_SIGN_PASSWORD_FILE=$signing/password"; do
  # shellcheck disable=SC2086
  check "scripts/release.sh refuses part of a signing set-up: ${setting//$signing\//}" refuses_signing $setting
done
mkdir "$work/signed"
(cd "$work/signed" && cmake -E tar xf "$work/signed-dist/$windows_name.zip")
signed=$work/signed/$windows_name
check "the signed archive holds the files of the unsigned one" \
  diff <(cd "$windows" && find . -type f | LC_ALL=C sort) <(cd "$signed" && find . -type f | LC_ALL=C sort)
check "windows, signed: sbom.spdx.json lists every file with its checksums and components" check_sbom "$signed" windows

# verifies FILE AUTHORITY: an Authenticode SHA-256 signature and its time
# stamp, both chaining to AUTHORITY.
verifies() {
  osslsigncode verify -CAfile "$2" -TSA-CAfile "$2" -in "$1" > "$work/verify.log" 2>&1 &&
    grep -q '^Message digest algorithm *: SHA256' "$work/verify.log" &&
    grep -q '^Timestamp Server Signature verification: ok' "$work/verify.log" &&
    grep -q '^Signature verification: ok' "$work/verify.log"
}
# content_digest FILE: the Authenticode digest a signed file's signature
# holds: it covers all of the file but the signature and the header fields
# that locate it.
content_digest() {
  osslsigncode verify -CAfile "$signing/ca.pem" -TSA-CAfile "$signing/ca.pem" -in "$1" 2> /dev/null |
    sed -n 's/^Current message digest *: *\([0-9A-F]*\).*/\1/p'
}
# signs_the_unsigned_file SIGNED UNSIGNED: SIGNED is UNSIGNED with a
# signature: UNSIGNED, signed here, gives the same digest.
signs_the_unsigned_file() {
  local copy=$work/unsigned-signed-here
  rm -f "$copy"
  osslsigncode sign -pkcs12 "$signing/signer.p12" -readpass "$signing/password" -h sha256 -in "$2" -out "$copy" \
    > /dev/null 2>&1 &&
    [ -n "$(content_digest "$1")" ] && [ "$(content_digest "$1")" = "$(content_digest "$copy")" ]
}
# flip_byte FILE OFFSET: the byte at OFFSET inverted.
flip_byte() {
  local value
  value=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((255 - value)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2> /dev/null
}
windows_binaries=$(cd "$signed" && find . -type f \( -name '*.exe' -o -name '*.dll' \) | sed 's|^\./||' | LC_ALL=C sort)
for file in $windows_binaries; do
  check "signed $file verifies against the test authority" verifies "$signed/$file" "$signing/ca.pem"
  check "signed $file is the unsigned release's file with a signature" signs_the_unsigned_file "$signed/$file" "$windows/$file"
done
for arch in x64 x86; do
  dll=$arch/bin/ZoCaptureFutronic.dll
  cp "$signed/$dll" "$work/tampered-$arch.dll"
  # One byte of the code, well inside the signed content.
  flip_byte "$work/tampered-$arch.dll" 4096
  check "$dll changed after signing fails the check" fails verifies "$work/tampered-$arch.dll" "$signing/ca.pem"
  check "signed $dll does not verify against another authority" fails verifies "$signed/$dll" "$signing/other-ca.pem"
  check "unsigned $dll carries no signature" fails verifies "$windows/$dll" "$signing/ca.pem"
done

section "the packaged zocap under wine"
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
  check "windows-$arch, signed: zocap --version loads the signed plug-in" \
    version_names "windows-$arch-signed" "$version.0" wine "$signed/$arch/bin/zocap.exe"
  if [ -d "$windows/examples/$arch" ]; then
    check "windows-$arch: the example host captures two images" \
      env WINEPATH="$(windows_path "$windows/emulator/$arch")" bash -c "ZOCAP_EMULATOR_SCENARIO='$scenario' timeout 120 \
        wine '$windows/examples/$arch/minimal_host.exe' '$(windows_path "$windows/$arch/bin/ZoCaptureFutronic.dll")' 60 \
        > '$work/windows-$arch-example.log' 2>&1"
  fi
done

section "the clean copy's release against this one"
if wait "$reproducible_run"; then
  echo "ok: a clean copy of the sources, built from scratch elsewhere, gives the same SHA256SUMS"
  sed -n '/^reproducible:/,$p' "$work/reproducible.log"
else
  cat "$work/reproducible.log" >&2
  echo "FAILED: a clean copy of the sources, built from scratch elsewhere, gives other archives" >&2
  failures=$((failures + 1))
fi

section "release test done"
if [ "$failures" -ne 0 ]; then
  echo "release test: $failures check(s) failed; logs in $work" >&2
  exit 1
fi
echo "release test: all checks passed"
