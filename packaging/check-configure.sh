#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures the project afresh as a user without the test libraries would: with the tests off it
# must configure without GoogleTest or Google Benchmark; with tests or benchmarks on it must stop
# with the Debian package to install.
#
#   check-configure.sh CMAKE GENERATOR SOURCE_DIR
set -euo pipefail
cmake=$1 generator=$2 source=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-configure: $*" >&2; exit 1; }
without_test_libraries=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

echo "== tests off, no test libraries"
"$cmake" -S "$source" -B "$work/off" -G "$generator" -DBUILD_TESTING=OFF "${without_test_libraries[@]}" \
    >"$work/off.log" 2>&1 || { cat "$work/off.log" >&2; fail "configuring with the tests off failed"; }

# expect_stop NAME PACKAGE OPTION...: configuring must fail and name PACKAGE.
expect_stop() {
    local name=$1 package=$2
    shift 2
    echo "== $name"
    if "$cmake" -S "$source" -B "$work/$name" -G "$generator" "$@" >"$work/$name.log" 2>&1; then
        fail "$name: configuring went on without the library"
    fi
    grep -q "$package" "$work/$name.log" || { cat "$work/$name.log" >&2; fail "$name: the message names no $package"; }
    grep -A4 "CMake Error" "$work/$name.log"
}
expect_stop tests-on libgtest-dev -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
expect_stop benchmarks-on libbenchmark-dev -DBUILD_TESTING=OFF -DCORVANE_BUILD_BENCHMARKS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
echo "check-configure: sound"
