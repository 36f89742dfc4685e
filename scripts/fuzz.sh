#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang and runs each for a bounded time on its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 20] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(sed -n 's/^corvane_fuzzer(\(fuzz_[a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
    corpus=fuzz/corpus/${target#fuzz_}
    work=$(mktemp -d)
    # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
    echo "== $target (${seconds}s)"
    status=0
    build-fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$work" "$corpus" >"$work.log" 2>&1 || status=$?
    grep -E "DONE|stat::number_of_executed_units" "$work.log" || true
    if [ "$status" -ne 0 ]; then
        tail -60 "$work.log" >&2
        echo "$target found a fault" >&2
        exit 1
    fi
    rm -rf "$work" "$work.log"
done
