#!/usr/bin/env bash
# Builds the benchmarks in ./build-bench (optimised) and runs them; prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
if [ ! -f build-bench/build.ninja ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=ON
fi
cmake --build build-bench -j2 --target zq_translate_bench zq_query_bench zq_load_bench zq_grid_bench zq_client_bench zq_list_bench zq_busy_evening_bench zq_board_bench zq_board_events_bench zq_report_bench
echo "== translation rate over the statement catalogue"
./build-bench/bench/zq_translate_bench --benchmark_min_time=1
echo "== ten statements, translated vs written by hand (${1:-100000} bill lines)"
./build-bench/bench/zq_query_bench "${1:-100000}"
echo "== load: ${ZQ_BENCH_CONNECTIONS:-20} clients over loopback vs the same work in process; memory per idle session"
./build-bench/bench/zq_load_bench --connections "${ZQ_BENCH_CONNECTIONS:-20}" --rounds "${ZQ_BENCH_ROUNDS:-200}"
echo "== client data layer: bill numbers from ${ZQ_BENCH_BILL_CLIENTS:-50} racing clients; a dataset of 10000 lines read and 1000 applied vs SQLite"
./build-bench/bench/zq_client_bench --clients "${ZQ_BENCH_BILL_CLIENTS:-50}"
echo "== grid over ${1:-100000} bill lines: first paint, paging down, memory"
./build-bench/bench/zq_grid_bench "${1:-100000}"
echo "== list window over ${1:-100000} members: first paint, paging down, memory"
./build-bench/bench/zq_list_bench "${1:-100000}"
echo "== busy evening: ${ZQ_BENCH_WORKSTATIONS:-50} workstations open a table, add 8 lines in two saves and check out, ${ZQ_BENCH_BILLS:-10} bills each"
./build-bench/bench/zq_busy_evening_bench --workstations "${ZQ_BENCH_WORKSTATIONS:-50}" --rounds "${ZQ_BENCH_BILLS:-10}"
echo "== table board: BuildBoard and SelectTile over 500 and 2000 tables"
./build-bench/bench/zq_board_bench 500 2000
echo "== live board: ${ZQ_BENCH_WORKSTATIONS:-50} workstations watching, a table's state written 200 times"
./build-bench/bench/zq_board_events_bench --workstations "${ZQ_BENCH_WORKSTATIONS:-50}" --writes 200
echo "== business queries over a year of ${ZQ_BENCH_REPORT_LINES:-3000000} bill lines vs SQLite by hand; the first packet of a 100000-row result"
./build-bench/bench/zq_report_bench "${ZQ_BENCH_REPORT_LINES:-3000000}" 100000
