#!/usr/bin/env bash
# Builds a Release tree and runs the benchmark programs: the intake benchmark, the event list's
# model benchmark (when built) and the whole flow through the real window. Run it on a machine
# that is otherwise quiet; the figures are what the README's table shows.
#
#   scripts/bench.sh [BUILD_FOLDER]      (default: build-bench)
#
# Extra arguments for the flow driver go in FLOW_ARGS, e.g.
#   FLOW_ARGS="--sizes 10000,100000 --send-records 10000" scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCHMARKS=ON >/dev/null
targets=(corvane_bench_intake corvane_bench_flow)
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^corvane_bench_eventlist:'; then
    targets+=(corvane_bench_eventlist)
fi
cmake --build "$build" --target "${targets[@]}" -j 2

export QT_QPA_PLATFORM=offscreen
export LANG=en_US.UTF-8

echo "== Intake (loading pass without the window)"
"$build/bench/corvane_bench_intake" --benchmark_counters_tabular=true

if [[ -x "$build/tests/ui/list/corvane_bench_eventlist" ]]; then
    echo
    echo "== Event list model"
    "$build/tests/ui/list/corvane_bench_eventlist" --benchmark_counters_tabular=true
fi

echo
echo "== Whole flow through the window (seconds; ratio = figure / line scan)"
# shellcheck disable=SC2086
"$build/bench/corvane_bench_flow" ${FLOW_ARGS:-}
