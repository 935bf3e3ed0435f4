#!/usr/bin/env bash
# The analysers as gates over the plug-in's own code (exports/, capture/,
# scanner/, info/, platform/): its targets built with -Wall -Wextra -Wshadow
# -Wconversion as errors by GCC and clang on Linux and by MinGW's GCC for
# x86-64 and x86 Windows, and clang-tidy with the checks of .clang-tidy over
# every source file of each of those builds (the Windows ones for a MinGW
# target). Only the plug-in's targets are configured: tests, the emulator and
# the tools keep the ordinary warnings. Then the layout of the C++ files
# against .clang-format (scripts/check-format.sh). Build folders: gates-*
# under the build root (scripts/lib.sh).
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$zocap_root"
root=$zocap_root
section_label=gates

product_folders='exports|capture|scanner|info|platform'
# The trace log's writer, which the plug-in links for its host edge.
product_tracer_files='tracer/(TraceLine|TraceLogFile|LogRotation)'
product_only=(-DZOCAP_BUILD_EMULATOR=OFF -DZOCAP_BUILD_TRACER=OFF -DZOCAP_BUILD_TESTS=OFF
  -DZOCAP_BUILD_TOOLS=OFF -DZOCAP_BUILD_EXAMPLES=OFF -DZOCAP_BUILD_BENCH=OFF -DZOCAP_BUILD_FUZZ=OFF
  -DZOCAP_STRICT_WARNINGS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

# gated_build build [cmake options...]: every error at once rather than the
# first file's.
gated_build() {
  local build=$1
  shift
  configure_and_build --keep-going "$build" "${product_only[@]}" "$@"
}

# tidy build [clang-tidy arguments...]
tidy() {
  local build=$1
  shift
  if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "$@" "/(($product_folders)/[^/]*|$product_tracer_files)\.cpp\$" \
    > "$build/clang-tidy.log" 2>&1; then
    grep -v -e '^clang-tidy' -e 'warnings generated' "$build/clang-tidy.log" >&2
    echo "clang-tidy found faults in $build (log: $build/clang-tidy.log)" >&2
    return 1
  fi
}

# A Windows build's compile commands as clang reads them: without the one
# GCC-only option that CMake adds for MinGW.
clang_readable_commands() {
  local build=$1
  mkdir -p "$build/for-clang"
  sed 's/ -fno-keep-inline-dllexport//' "$build/compile_commands.json" > "$build/for-clang/compile_commands.json"
}

# MinGW's C++ library headers, for clang-tidy's clang in place of the system's.
mingw_tidy_arguments() {
  local triplet=$1 folder
  echo "-extra-arg-before=--target=$triplet"
  echo "-extra-arg=-nostdinc++"
  echo | "$triplet-g++-posix" -x c++ -E -v - 2>&1 | sed -n '/<...> search starts here/,/End of search/p' |
    grep '^ /.*/c++' | while read -r folder; do echo "-extra-arg=-isystem$folder"; done
}

gcc_build=$(build_folder gates-gcc)
clang_build=$(build_folder gates-clang)
win64_build=$(build_folder gates-win64)
win32_build=$(build_folder gates-win32)
builds=("$gcc_build" "$clang_build" "$win64_build" "$win32_build")

section "GCC build, warnings as errors"
gated_build "$gcc_build" -DCMAKE_CXX_COMPILER=g++
section "clang build, warnings as errors"
gated_build "$clang_build" -DCMAKE_CXX_COMPILER=clang++
section "MinGW GCC x86-64 build, warnings as errors"
gated_build "$win64_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
section "MinGW GCC x86 build, warnings as errors"
gated_build "$win32_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"

# A source file of the plug-in's folders that no gated build compiles with
# the strict warnings would pass unseen.
section "every source file of the plug-in's folders is in a gated build, with the strict warnings"
unseen=$(python3 - "$root" "${builds[@]}" <<'PYTHON'
import json, os, re, subprocess, sys
root, builds = sys.argv[1], sys.argv[2:]
ours = re.compile(r"^((exports|capture|scanner|info|platform)/[^/]*|tracer/(TraceLine|TraceLogFile|LogRotation))\.cpp$")
tracked = subprocess.run(["git", "ls-files"], cwd=root, capture_output=True, text=True, check=True).stdout.split()
strict = set()
for build in builds:
    for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
        if "-Wconversion" in entry["command"] and "-Werror" in entry["command"]:
            strict.add(os.path.relpath(entry["file"], root))
print(" ".join(sorted(f for f in tracked if ours.match(f) and f not in strict)))
PYTHON
)
if [ -n "$unseen" ]; then
  echo "not compiled with the strict warnings by any gated build: $unseen" >&2
  exit 1
fi

section "clang-tidy, Linux"
tidy "$clang_build"
section "clang-tidy, Windows x86-64"
clang_readable_commands "$win64_build"
mapfile -t win64_arguments < <(mingw_tidy_arguments x86_64-w64-mingw32)
tidy "$win64_build/for-clang" "${win64_arguments[@]}"
section "clang-tidy, Windows x86"
clang_readable_commands "$win32_build"
mapfile -t win32_arguments < <(mingw_tidy_arguments i686-w64-mingw32)
tidy "$win32_build/for-clang" "${win32_arguments[@]}"

section "layout of the C++ files (.clang-format)"
# Every tracked C++ file, as .clang-format lays it out.
scripts/check-format.sh
section "clean"
