#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test: the suite in a Release build (with
# the Debian package made, checked and tried in a throw-away root), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the settings store's Windows build under wine, and
# each fuzz target for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh all

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Formatting"
scripts/format-check.sh

echo "== Build and test (Release)"
# The start command shares this folder with the tests turned off: turn them back on.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DCORVANE_BUILD_BENCHMARKS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "== Settings store on Windows (cross-built, run under wine)"
scripts/windows-tests.sh

echo "== Fuzz targets, briefly"
scripts/fuzz.sh 20
