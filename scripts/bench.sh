#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a Release tree and runs the benchmark programs: the intake benchmark, the log formats,
# the reading of a large log file, the rows of log events, the preview benchmark, the event list's
# model benchmark, a large kernel log opened in the real window and the whole flow through the
# real window. Run it on a machine that is otherwise quiet; the figures are what the README's table
# shows.
#
#   scripts/bench.sh [BUILD_FOLDER]      (default: build-bench)
#
# Extra arguments for the flow driver go in FLOW_ARGS, e.g.
#   FLOW_ARGS="--sizes 10000,100000 --send-records 10000 --split-send-records 0" scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCHMARKS=ON >/dev/null
targets=(corvane_bench_intake corvane_bench_logformats corvane_bench_logs corvane_bench_logrows corvane_bench_preview
    corvane_bench_eventlist corvane_bench_flow corvane_bench_logwindow)
cmake --build "$build" --target "${targets[@]}" -j 2

export QT_QPA_PLATFORM=offscreen
export LANG=en_US.UTF-8

echo "== Intake (loading pass without the window)"
"$build/bench/corvane_bench_intake" --benchmark_counters_tabular=true

echo
echo "== Log formats (lines per second; a million lines take 1e6 / items_per_second)"
"$build/bench/corvane_bench_logformats" --benchmark_counters_tabular=true

echo
echo "== Reading a 1,000,000-line kernel log from its file (ratio to wc -l / zcat of the same file)"
"$build/bench/corvane_bench_logs" --benchmark_counters_tabular=true

echo
echo "== Rows of log events (made in batches, as a worker makes them)"
"$build/bench/corvane_bench_logrows" --benchmark_counters_tabular=true

echo
echo "== Preview of the report (and composing every record, for comparison)"
"$build/bench/corvane_bench_preview" --benchmark_counters_tabular=true

echo
echo "== Event list model"
"$build/bench/corvane_bench_eventlist" --benchmark_counters_tabular=true

echo
echo "== A 1,000,000-line kernel log opened in the window (ratio to wc -l; memory per row; event-loop gap)"
"$build/bench/corvane_bench_logwindow"

echo
echo "== Whole flow through the window (seconds; ratio = figure / line scan)"
flow_log=$(mktemp)
trap 'rm -f "$flow_log"' EXIT
# shellcheck disable=SC2086
"$build/bench/corvane_bench_flow" ${FLOW_ARGS:-} | tee "$flow_log"

# The figures with their goals, for the largest size measured: the paste against `wc -l` of the
# same text, the slowest column sort after it, the composition against `cat` of the report body,
# the peak resident memory per row (Qt's start-up and the clipboard's copy of the text included)
# and the preview; then Send of a report cut to aiosmtpd's own limit against smtplib. Ratios come from one run, so they hold on a busy machine where the seconds do not.
echo
echo "== Goals (largest size)"
awk -f bench/goals.awk "$flow_log"
