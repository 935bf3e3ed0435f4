#!/usr/bin/env bash
# Writes the release archives and their checksums into dist/ (or $ZOCAP_DIST):
#   ZoCapture-<version>-windows.zip        x86-64 and x86
#   ZoCapture-<version>-linux-x86_64.tar.gz
#   SHA256SUMS
# The plug-in in each is stripped, its debug information kept beside it in a
# .debug file that the stripped file names (.gnu_debuglink). The testing and
# support aids go in folders of their own, each with a note. Each archive
# holds its bill of materials, sbom.spdx.json (SPDX 2.3).
#
# The same commit gives the same bytes, whoever builds it, wherever, whenever
# and with whatever umask (scripts/check-reproducible.sh shows it): every time
# stamp is the last commit's, or $SOURCE_DATE_EPOCH when set.
#
# Signing: with ZOCAP_SIGN_PKCS12 (a PKCS#12 file) and ZOCAP_SIGN_PASSWORD_FILE
# (a file holding its password, read by the signing tool itself) every
# Windows program and DLL is signed with Authenticode (SHA-256), and
# time-stamped by ZOCAP_SIGN_TIMESTAMP_URL (RFC 3161) when that is set.
#
# Build folders, configured RelWithDebInfo when new (a reused one must have
# debug information): $ZOCAP_RELEASE_LINUX_BUILD, $ZOCAP_RELEASE_WIN64_BUILD,
# $ZOCAP_RELEASE_WIN32_BUILD (default release/{linux,win64,win32} under the
# build root, scripts/lib.sh).
set -euo pipefail
# Whoever runs it: modes, archive times and sort orders do not follow the
# caller's umask, time zone or locale.
umask 022
export TZ=UTC LC_ALL=C

# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
root=$zocap_root
dist=${ZOCAP_DIST:-$root/dist}
linux_build=${ZOCAP_RELEASE_LINUX_BUILD:-$(build_folder release/linux)}
win64_build=${ZOCAP_RELEASE_WIN64_BUILD:-$(build_folder release/win64)}
win32_build=${ZOCAP_RELEASE_WIN32_BUILD:-$(build_folder release/win32)}
# Folders that install components of their own; one that a build lacks is
# left out of its archive.
aids=(Emulator:emulator Tracer:tracer Example:examples)
top_files=(LICENSE THIRD-PARTY-NOTICES.md CHANGELOG.md)

fail() {
  echo "release: $*" >&2
  exit 1
}

sign_pkcs12=${ZOCAP_SIGN_PKCS12:-}
sign_password_file=${ZOCAP_SIGN_PASSWORD_FILE:-}
sign_timestamp_url=${ZOCAP_SIGN_TIMESTAMP_URL:-}
# Half a signing set-up fails rather than give an unsigned release.
if [ -n "$sign_pkcs12$sign_password_file$sign_timestamp_url" ]; then
  [ -n "$sign_pkcs12" ] && [ -n "$sign_password_file" ] ||
    fail "signing needs both ZOCAP_SIGN_PKCS12 and ZOCAP_SIGN_PASSWORD_FILE"
  [ -r "$sign_pkcs12" ] || fail "ZOCAP_SIGN_PKCS12: cannot read $sign_pkcs12"
  [ -r "$sign_password_file" ] || fail "ZOCAP_SIGN_PASSWORD_FILE: cannot read $sign_password_file"
fi

cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# build_tree DIR [toolchain file]: configures (when new) and builds everything
# a release holds.
build_tree() {
  local build=$1 toolchain=${2:-}
  local options=(-DZOCAP_BUILD_TOOLS=ON -DZOCAP_BUILD_EMULATOR=ON)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOCAP_BUILD_TESTS=OFF)
    [ -n "$toolchain" ] && options+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    command -v ninja > /dev/null && options+=(-G Ninja)
  fi
  mkdir -p "$build"
  cmake -S "$root" -B "$build" "${options[@]}" > "$build/release-configure.log" 2>&1 \
    || { cat "$build/release-configure.log" >&2; fail "configuring $build failed"; }
  case $(cache_value "$build" CMAKE_BUILD_TYPE) in
    RelWithDebInfo | Debug) ;;
    *) fail "$build is not built with debug information (CMAKE_BUILD_TYPE RelWithDebInfo or Debug)" ;;
  esac
  [ -z "$(cache_value "$build" ZOCAP_SANITIZE)" ] || fail "$build is a sanitizer build"
  cmake --build "$build" -j "$jobs"
}

# stage_tree BUILD PREFIX AIDS_ROOT ARCH: the plug-in, header, package and
# tool into PREFIX; each aid into AIDS_ROOT/<folder>[/ARCH].
stage_tree() {
  local build=$1 prefix=$2 aids_root=$3 arch=$4
  local component
  for component in Plugin Tool; do
    cmake --install "$build" --prefix "$prefix" --component "$component" > /dev/null
  done
  local aid name folder scratch
  for aid in "${aids[@]}"; do
    name=${aid%%:*}
    folder=${aid#*:}
    scratch=$(mktemp -d)
    cmake --install "$build" --prefix "$scratch" --component "$name" > /dev/null
    if [ -d "$scratch/$folder" ]; then
      mkdir -p "$aids_root/$folder"
      mv "$scratch/$folder" "$aids_root/$folder/$arch"
    fi
    rm -rf "$scratch"
  done
}

# untimed COMMAND...: objcopy stamps each PE header it rewrites with the
# time, or SOURCE_DATE_EPOCH when set; 0 leaves the header as the linker
# wrote it, without a time.
untimed() {
  SOURCE_DATE_EPOCH=0 "$@"
}

# split_debug OBJCOPY FILE: FILE.debug keeps the debug information, FILE is
# stripped of it and names FILE.debug.
split_debug() {
  local objcopy=$1 file=$2
  (
    cd "$(dirname "$file")"
    local name
    name=$(basename "$file")
    untimed "$objcopy" --only-keep-debug "$name" "$name.debug"
    untimed "$objcopy" --strip-debug "$name"
    untimed "$objcopy" --add-gnu-debuglink="$name.debug" "$name"
    chmod -x "$name.debug"
  )
}

# strip_binaries OBJCOPY PLUGIN ROOT...: the plug-in split, every other
# program and library under the roots stripped of its debug information.
strip_binaries() {
  local objcopy=$1 plugin=$2
  shift 2
  split_debug "$objcopy" "$plugin"
  local file
  while IFS= read -r -d '' file; do
    [ "$file" = "$plugin" ] && continue
    untimed "$objcopy" --strip-debug "$file"
  done < <(find "$@" -type f \( -name '*.dll' -o -name '*.exe' -o -name '*.so.*' -o -path '*/bin/*' \) \
           ! -name '*.debug' -print0)
}

copy_top_files() {
  local destination=$1 file
  for file in "${top_files[@]}"; do
    cp "$root/$file" "$destination/"
  done
}

# sign_windows_files ROOT: every program and DLL under ROOT signed in place,
# keeping its mode. The password goes from its file to the tool unread here.
sign_windows_files() {
  local file signed log options
  log=$(mktemp)
  options=(-pkcs12 "$sign_pkcs12" -readpass "$sign_password_file" -h sha256 -n "Fingerprint capture plug-in")
  [ -n "$sign_timestamp_url" ] && options+=(-ts "$sign_timestamp_url")
  while IFS= read -r -d '' file; do
    signed=$file.signed
    osslsigncode sign "${options[@]}" -in "$file" -out "$signed" > "$log" 2>&1 ||
      { cat "$log" >&2; rm -f "$log" "$signed"; fail "signing ${file#"$1"/} failed"; }
    chmod --reference="$file" "$signed"
    mv "$signed" "$file"
  done < <(find "$1" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 | sort -z)
  rm -f "$log"
}

# normalise_tree ROOT: every file and folder under ROOT gets the one mode its
# kind has and the source time, so that archives do not depend on the umask
# or on when the files were written.
normalise_tree() {
  chmod -R u=rwX,go=rX "$1"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# write_sbom ROOT ARCHIVE_KIND: ROOT/sbom.spdx.json, naming every other file
# under ROOT.
write_sbom() {
  python3 "$root/scripts/write-sbom.py" --tree "$1" --kind "$2" --version "$version" \
    --licence MIT --copyright "$(grep -m 1 '^Copyright' "$root/LICENSE")" \
    --components "$root/THIRD-PARTY-COMPONENTS.txt" --created "$SOURCE_DATE_EPOCH" \
    --output "$1/sbom.spdx.json"
}

"$root/scripts/setup.sh" release

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2> /dev/null) ||
    fail "no commit to take the release's time from: run it in a git checkout or set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH

echo "== building: Linux x86-64"
build_tree "$linux_build"
echo "== building: Windows x86-64"
build_tree "$win64_build" "$root/cmake/mingw-w64-x86_64.cmake"
echo "== building: Windows x86"
build_tree "$win32_build" "$root/cmake/mingw-w64-i686.cmake"

version=$(cache_value "$linux_build" CMAKE_PROJECT_VERSION)
for build in "$win64_build" "$win32_build"; do
  [ "$(cache_value "$build" CMAKE_PROJECT_VERSION)" = "$version" ] || fail "$build is not of version $version"
done

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

echo "== staging: Linux"
linux_name=ZoCapture-$version-linux-x86_64
linux_root=$staging/$linux_name
stage_tree "$linux_build" "$linux_root" "$linux_root" linux
for aid in "$linux_root"/*/linux; do
  [ -d "$aid" ] || continue
  # One architecture: the aid's folder holds its files directly.
  mv "$aid" "$aid.tmp" && mv "$aid.tmp"/* "$(dirname "$aid")/" && rmdir "$aid.tmp"
done
cmake --install "$linux_build" --prefix "$linux_root" --component Docs > /dev/null
copy_top_files "$linux_root"
linux_plugin=$(find "$linux_root" -type f -name "libZoCaptureFutronic.so.$version")
[ -n "$linux_plugin" ] || fail "the Linux plug-in libZoCaptureFutronic.so.$version was not installed"
strip_binaries "$(cache_value "$linux_build" CMAKE_OBJCOPY)" "$linux_plugin" "$linux_root"

echo "== staging: Windows"
windows_name=ZoCapture-$version-windows
windows_root=$staging/$windows_name
for pair in "x64:$win64_build" "x86:$win32_build"; do
  arch=${pair%%:*}
  build=${pair#*:}
  stage_tree "$build" "$windows_root/$arch" "$windows_root" "$arch"
  [ -f "$windows_root/$arch/bin/ZoCaptureFutronic.dll" ] || fail "$build installed no ZoCaptureFutronic.dll"
  strip_binaries "$(cache_value "$build" CMAKE_OBJCOPY)" "$windows_root/$arch/bin/ZoCaptureFutronic.dll" \
    "$windows_root/$arch" $(find "$windows_root" -mindepth 2 -maxdepth 2 -type d -name "$arch" ! -path "$windows_root/$arch")
done
docs=$(mktemp -d)
cmake --install "$win64_build" --prefix "$docs" --component Docs > /dev/null
mv "$(dirname "$(find "$docs" -name CHANGELOG.md)")" "$windows_root/doc"
rm -rf "$docs"
copy_top_files "$windows_root"
if [ -n "$sign_pkcs12" ]; then
  echo "== signing the Windows programs and DLLs"
  sign_windows_files "$windows_root"
fi

echo "== bills of materials"
write_sbom "$linux_root" linux
write_sbom "$windows_root" windows

echo "== archiving into $dist"
mkdir -p "$dist"
rm -f "$dist/$linux_name.tar.gz" "$dist/$windows_name.zip" "$dist/SHA256SUMS"
normalise_tree "$staging"
tar -C "$staging" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -cf - "$linux_name" | gzip -9n > "$dist/$linux_name.tar.gz"
# Without extra fields (-X) a zip entry holds no owner and only the one
# modification time, which TZ=UTC keeps the same wherever it is written.
(
  cd "$staging"
  find "$windows_name" -type f -print | sort | zip -q -X -9 -@ "$dist/$windows_name.zip"
)
(cd "$dist" && sha256sum "$linux_name.tar.gz" "$windows_name.zip" > SHA256SUMS)
cat "$dist/SHA256SUMS"
