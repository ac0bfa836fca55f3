#!/usr/bin/env bash
# Runs bench_whole_run and bench_read_parse on the same generated works, one
# case after the other, and prints each whole run as a ratio to reading and
# parsing its input files; also the load average when each case ran.
#
#   scripts/bench-lower-bound.sh [FILTER] [BUILD_DIR]
#     FILTER     a --benchmark_filter pattern (default: every case)
#     BUILD_DIR  a Release build with the benchmarks (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-.}"
bench="${2:-build/release}/bench"
cases=$("$bench/bench_read_parse" --benchmark_list_tests --benchmark_filter="$filter" | sed 's|/iterations:.*||')
printf '%-20s %-22s %12s %12s %7s %10s  %s\n' case work whole_ms read_parse_ms ratio peak_MiB load
for name in $cases; do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  # CSV: name,iterations,real_time,...,label,...; the label names the work.
  whole=$("$bench/bench_whole_run" --benchmark_filter="^$name/" --benchmark_format=csv 2>/dev/null | tail -n 1)
  lower=$("$bench/bench_read_parse" --benchmark_filter="^$name/" --benchmark_format=csv 2>/dev/null | tail -n 1)
  awk -v name="$name" -v whole="$whole" -v lower="$lower" -v load="$load" 'BEGIN {
    # Only the name and the label are quoted, and only the label holds commas.
    quoted = split(whole, q, "\"")
    label = quoted >= 5 ? q[4] : "-"
    fields = split(whole, w, ","); wholeMs = w[3]; peak = w[fields]
    split(lower, l, ","); lowerMs = l[3]
    printf "%-20s %-22s %12.0f %12.0f %7.1f %10.1f  %s\n", name, label, wholeMs, lowerMs, wholeMs / lowerMs, peak, load
  }'
done
