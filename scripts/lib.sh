# shellcheck shell=bash
# Sourced by the scripts in scripts/: where the repository and its build
# folders are, how a stage is announced, how a build folder is configured and
# built, and the list of test areas.
#
#   ZOCAP_BUILD_ROOT  the folder every build folder is in (default build/ at
#                     the top of the repository)
#   ZOCAP_JOBS        parallel jobs (default: the number of processors)

zocap_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${ZOCAP_BUILD_ROOT:-$zocap_root/build}
jobs=${ZOCAP_JOBS:-$(nproc)}
zocap_started=$SECONDS

# build_folder NAME: the build folder of that name, under the one root.
build_folder() {
  echo "$build_root/$1"
}

# section TITLE: announces a stage, with the seconds since the script began;
# a script that sets section_label has its lines marked with it.
section() {
  printf '\n==== %s%s (%s s)\n' "${section_label:+$section_label: }" "$1" "$((SECONDS - zocap_started))"
}

# configure_and_build [--keep-going] FOLDER [CMAKE_OPTION...] [--target TARGET...]
# Configures FOLDER from the repository (RelWithDebInfo; Ninja when the
# folder is new and ninja is there), with the configure output in
# FOLDER/configure.log, shown only when it fails; then builds it, or only the
# targets named. --keep-going reports every failing file rather than the
# first.
configure_and_build() {
  local keep_going=()
  if [ "$1" = --keep-going ]; then
    keep_going=(-- -k 0)
    shift
  fi
  local folder=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = --target ]; then
      shift
      targets=(--target "$@")
      break
    fi
    options+=("$1")
    shift
  done
  local generator=()
  if [ ! -f "$folder/CMakeCache.txt" ] && command -v ninja > /dev/null; then generator=(-G Ninja); fi
  mkdir -p "$folder"
  cmake -S "$zocap_root" -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" \
    > "$folder/configure.log" 2>&1 || { cat "$folder/configure.log" >&2; return 1; }
  cmake --build "$folder" -j "$jobs" "${targets[@]}" "${keep_going[@]}"
}

# The test areas, from tests/areas.txt (which CMake reads too): one line per
# area, "AREA FILES WHERE TSAN" (see there).
test_areas_file=$zocap_root/tests/areas.txt

# test_areas linux|windows: the areas whose tests a build for that system has.
test_areas() {
  local system=$1
  awk -v wanted="$system" '!/^#/ && NF >= 4 && ($3 == "all" || $3 == wanted) { print $1 }' "$test_areas_file"
}

# thread_sanitizer_tests: the regex of the test names that run under
# ThreadSanitizer.
thread_sanitizer_tests() {
  awk '!/^#/ && NF >= 4 && $4 != "-" { printf "%s%s", (n++ ? "|" : ""), $4 } END { print "" }' "$test_areas_file" |
    sed 's/^/^(/; s/$/)$/'
}
