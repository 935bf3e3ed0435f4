#!/usr/bin/env bash
# The analysers as gates over the plug-in's own code (exports/, capture/,
# scanner/, info/, platform/): its targets built with -Wall -Wextra -Wshadow
# -Wconversion as errors by GCC and clang on Linux and by MinGW's GCC for
# x86-64 and x86 Windows, and clang-tidy with the checks of .clang-tidy over
# every source file of each of those builds (the Windows ones for a MinGW
# target). Only the plug-in's targets are configured: tests, the emulator and
# the tools keep the ordinary warnings. Build folders: build/gates-*.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${ZOCAP_JOBS:-$(nproc)}

started=$SECONDS
step() { printf '== gates: %s (%s s)\n' "$1" "$((SECONDS - started))"; }

product_folders='exports|capture|scanner|info|platform'
# The trace log's writer, which the plug-in links for its host edge.
product_tracer_files='tracer/(TraceLine|TraceLog|LogRotation)'
product_only=(-DZOCAP_BUILD_EMULATOR=OFF -DZOCAP_BUILD_TRACER=OFF -DZOCAP_BUILD_TESTS=OFF
  -DZOCAP_BUILD_TOOLS=OFF -DZOCAP_BUILD_EXAMPLES=OFF -DZOCAP_BUILD_BENCH=OFF -DZOCAP_BUILD_FUZZ=OFF
  -DZOCAP_STRICT_WARNINGS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

# configure_and_build build [cmake options...]
configure_and_build() {
  local build=$1
  shift
  mkdir -p "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${product_only[@]}" "$@" \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; return 1; }
  # Every error at once rather than the first file's.
  cmake --build "$build" -j "$jobs" -- -k 0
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

builds=(build/gates-gcc build/gates-clang build/gates-win64 build/gates-win32)

step "GCC build, warnings as errors"
configure_and_build build/gates-gcc -DCMAKE_CXX_COMPILER=g++
step "clang build, warnings as errors"
configure_and_build build/gates-clang -DCMAKE_CXX_COMPILER=clang++
step "MinGW GCC x86-64 build, warnings as errors"
configure_and_build build/gates-win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
step "MinGW GCC x86 build, warnings as errors"
configure_and_build build/gates-win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake"

# A source file of the plug-in's folders that no gated build compiles with
# the strict warnings would pass unseen.
step "every source file of the plug-in's folders is in a gated build, with the strict warnings"
unseen=$(python3 - "$root" "${builds[@]}" <<'PYTHON'
import json, os, re, subprocess, sys
root, builds = sys.argv[1], sys.argv[2:]
ours = re.compile(r"^((exports|capture|scanner|info|platform)/[^/]*|tracer/(TraceLine|TraceLog|LogRotation))\.cpp$")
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

step "clang-tidy, Linux"
tidy build/gates-clang
step "clang-tidy, Windows x86-64"
clang_readable_commands build/gates-win64
mapfile -t win64_arguments < <(mingw_tidy_arguments x86_64-w64-mingw32)
tidy build/gates-win64/for-clang "${win64_arguments[@]}"
step "clang-tidy, Windows x86"
clang_readable_commands build/gates-win32
mapfile -t win32_arguments < <(mingw_tidy_arguments i686-w64-mingw32)
tidy build/gates-win32/for-clang "${win32_arguments[@]}"
step "clean"
