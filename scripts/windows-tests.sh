#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds every Qt-free library (the shared types, the intake, the report without its transport
# and the settings store) with its tests for Windows (Debian's mingw-w64) and runs the tests under
# wine, against wine's zone information, registry and data protection.
#
#   scripts/windows-tests.sh [build-folder]      (default: build-win beside this script's folder)
#
# Non-interactive; exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-win}
toolchain=$root/scripts/mingw-w64-x86_64.cmake
jobs=${JOBS:-2}

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver cmake ctest; do
    command -v "$tool" >/dev/null || { echo "windows-tests: $tool is missing" >&2; exit 1; }
done
[[ -f /usr/src/googletest/CMakeLists.txt ]] || { echo "windows-tests: /usr/src/googletest is missing" >&2; exit 1; }

mkdir -p "$build"
build=$(cd "$build" && pwd)

# GoogleTest from Debian's sources, built with the same compilers and installed into the build
# folder, where the project's find_package(GTest) finds it.
gtest_prefix=$build/googletest-install
if [[ ! -f $gtest_prefix/lib/cmake/GTest/GTestConfig.cmake ]]; then
    echo "== GoogleTest for Windows"
    cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -Dgtest_disable_pthreads=OFF >"$build/googletest.log" 2>&1 \
        || { cat "$build/googletest.log" >&2; exit 1; }
    cmake --build "$build/googletest" -j"$jobs" >>"$build/googletest.log" 2>&1 \
        || { tail -50 "$build/googletest.log" >&2; exit 1; }
    cmake --install "$build/googletest" >>"$build/googletest.log" 2>&1 \
        || { tail -50 "$build/googletest.log" >&2; exit 1; }
fi

echo "== Corvane core for Windows"
cmake -S "$root" -B "$build/corvane" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCORVANE_CORE_ONLY=ON -DCORVANE_BUILD_BENCHMARKS=OFF \
    -DGTest_DIR="$gtest_prefix/lib/cmake/GTest"
cmake --build "$build/corvane" -j"$jobs"

# A wine prefix of our own, thrown away at the end; its server is stopped on every path.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/corvane-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== wine prefix"
# One wine server for the whole run (started first, kept until the end), so that ctest's runs do
# not each wait for a server to start and stop.
wineserver -p
timeout 300 wineboot -i >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; echo "windows-tests: wineboot failed" >&2; exit 1; }

echo "== tests under wine"
cd "$build/corvane"
# A test that fails is run once more: now and then wine fails to start a program at all (the test
# then "fails" in no time, with no output of its own). A test that fails twice still fails the run.
timeout 900 ctest --output-on-failure --timeout 120 -j1 --repeat until-pass:2
