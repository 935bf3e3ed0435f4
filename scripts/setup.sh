#!/usr/bin/env bash
# Installs, with apt-get, what one command needs and is missing, saying for
# each package why; no package comes in only because another recommends it:
#   scripts/setup.sh demo      the Linux build and the tool (scripts/demo.sh)
#   scripts/setup.sh release   that and the Windows cross build (scripts/release.sh)
#   scripts/setup.sh [test]    everything (scripts/test.sh), and the browser
#                              test's DevTools client from its lock file (npm ci)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# One package a line: the first command that needs it, the package, why.
# Each command needs what the commands above it need.
commands=(demo release test)
needs='
demo    build-essential              compiles the plug-in, the emulator and the tool
demo    cmake                        configures every build
demo    ninja-build                  runs the builds
demo    libstb-dev                   the tool writes its images with stb_image_write
demo    zlib1g-dev                   compresses and reads the PNG files
demo    libboost-dev                 the tool serves its live page with Boost.Beast and Asio (headers only)
release git                          the release takes its time stamps from the last commit
release g++-mingw-w64-x86-64-posix   builds the Windows x86-64 files
release g++-mingw-w64-i686-posix     builds the Windows x86 files
release binutils-mingw-w64-x86-64    strips the Windows x86-64 files and splits their debug information
release binutils-mingw-w64-i686      strips the Windows x86 files and splits their debug information
release libz-mingw-w64-dev           compresses and reads the PNG files in the Windows builds
release osslsigncode                 signs the Windows files when the release is given a certificate
release zip                          writes the Windows archive
release python3                      writes the bill of materials of each archive
test    pkg-config                   finds the test libraries
test    libgtest-dev                 the Linux test programs
test    googletest                   the sources the Windows test programs build GoogleTest from
test    libbenchmark-dev             the benchmarks, built by the tests so that they keep building
test    clang                        the fuzz targets
test    lld                          links the fuzz targets
test    libclang-rt-14-dev           the fuzzers and sanitizer runtimes of clang
test    clang-tidy                   checks the plug-in code with the analysers
test    clang-format                 checks the layout of the C++ files against .clang-format
test    wine                         runs the Windows test programs
test    wine64                       runs the Windows x86-64 test programs
test    wine32:i386                  runs the Windows x86 test programs
test    openssl                      makes a throwaway signing authority for the release test
test    diffoscope-minimal           shows where two release builds differ
test    unzip                        lets diffoscope look into the Windows archive
test    chromium                     the headless browser the test of the capture report opens it in
test    curl                         fetches the live page from Linux while the tool runs under wine
test    nodejs                       runs the browser test of the live page
test    npm                          installs the DevTools client of that test from its lock file
test    libfprint-2-dev              the real minutiae matcher the synthetic fingers are tested against
test    libglib2.0-dev               drives the virtual image device of libfprint from the matcher test
test    groff-base                   checks the manual page zocap.1 for warnings
test    man-db                       checks that man reads the manual page without a warning
'

command=${1:-test}
level=-1
for i in "${!commands[@]}"; do
  [ "${commands[$i]}" = "$command" ] && level=$i
done
if [ "$level" -lt 0 ]; then
  echo "usage: scripts/setup.sh [${commands[*]}]" >&2
  exit 2
fi

# A package counts as there when dpkg has it or, for Node.js and npm, when
# their commands are (another build of Node.js brings npm with it).
installed() {
  case $1 in
    nodejs) command -v node > /dev/null && return 0 ;;
    npm) command -v npm > /dev/null && return 0 ;;
  esac
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The browser test's packages, exactly as its lock file names them.
install_browser_test_client() {
  local folder=$root/tests/live/browser
  if [ -f "$folder/node_modules/.package-lock.json" ] &&
     [ "$folder/node_modules/.package-lock.json" -nt "$folder/package-lock.json" ]; then
    return 0
  fi
  echo "installing the live page test's DevTools client (npm ci in tests/live/browser)"
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
}

# needed_by COMMAND: whether the chosen command needs what COMMAND needs.
needed_by() {
  local i
  for i in $(seq 0 "$level"); do
    [ "${commands[$i]}" = "$1" ] && return 0
  done
  return 1
}

missing=()
reasons=()
while read -r first package why; do
  [ -n "$first" ] || continue
  needed_by "$first" || continue
  installed "$package" && continue
  missing+=("$package")
  reasons+=("installing $package: $why")
done <<< "$needs"
if [ ${#missing[@]} -eq 0 ]; then
  if needed_by test; then install_browser_test_client; fi
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null || ! sudo -n true 2> /dev/null; then
    echo "missing packages: ${missing[*]}; run this script as root (or install them) first" >&2
    exit 1
  fi
  as_root=(sudo -n)
fi
printf '%s\n' "${reasons[@]}"
# Packages of another architecture (32-bit wine) need that architecture.
for package in "${missing[@]}"; do
  case $package in
    *:*)
      arch=${package##*:}
      if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${as_root[@]}" dpkg --add-architecture "$arch"
      fi
      ;;
  esac
done
# apt's own report goes to a log, shown only when it fails.
log=$(mktemp)
if ! { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
     } > "$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "setup: installing ${missing[*]} failed" >&2
  exit 1
fi
rm -f "$log"
echo "installed ${#missing[@]} package(s) and what they depend on"
if needed_by test; then install_browser_test_client; fi
