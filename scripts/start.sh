#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running need (when any is missing), builds the program alone (no
# tests, benchmarks or fuzz targets, so none of their libraries are needed) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_FUZZ=OFF
# With the tests off, everything is the program and the files its install and package add.
cmake --build build
exec build/ui/corvane "$@"
