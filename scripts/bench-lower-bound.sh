#!/usr/bin/env bash
# Runs bench_whole_run and bench_read_parse on the same generated works, one
# case after the other, and prints each whole run as a ratio to reading and
# parsing its input files, in wall time and in processor time; also the
# run's peak memory and the load average when each case ran.
#
#   scripts/bench-lower-bound.sh [FILTER] [BUILD_DIR]
#     FILTER     a --benchmark_filter pattern (default: every case)
#     BUILD_DIR  a Release build with the benchmarks (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
filter="${1:-.}"
bench="${2:-build/release}/bench"
cases=$("$bench/bench_read_parse" --benchmark_list_tests --benchmark_filter="$filter" | sed 's|/iterations:.*||')
printf '%-16s %-22s %9s %9s %9s %9s %6s %6s %9s  %s\n' case work whole_ms whole_cpu read_ms read_cpu ratio cpu peak_MiB load
# A CSV row of a case: its fields by the header's names (the quoted name and
# label, the only fields with commas, are set aside first).
row() {
  "$@" --benchmark_format=csv 2>/dev/null | awk '
    /^name,/ { gsub(/"/, ""); n = split($0, header, ","); next }
    {
      match($0, /^"[^"]*"/); rest = substr($0, RLENGTH + 1)
      label = "-"
      if (match(rest, /"[^"]*"/)) { label = substr(rest, RSTART + 1, RLENGTH - 2); sub(/"[^"]*"/, "", rest) }
      printf "label=%s\n", label
      split(rest, field, ",")
      for (k = 2; k <= n; ++k) if (header[k] != "label") printf "%s=%s\n", header[k], field[k]
    }'
}
for name in $cases; do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  whole=$(row "$bench/bench_whole_run" --benchmark_filter="^$name/")
  lower=$(row "$bench/bench_read_parse" --benchmark_filter="^$name/")
  field() { sed -n "s/^$2=//p" <<<"$1" | head -n 1; }
  awk -v name="$name" -v label="$(field "$whole" label)" -v wholeMs="$(field "$whole" real_time)" \
      -v wholeCpu="$(field "$whole" cpu_ms)" -v lowerMs="$(field "$lower" real_time)" \
      -v lowerCpu="$(field "$lower" cpu_time)" -v peak="$(field "$whole" peak_MiB)" -v load="$load" 'BEGIN {
    printf "%-16s %-22s %9.0f %9.0f %9.0f %9.0f %6.1f %6.1f %9.1f  %s\n", name, label, wholeMs, wholeCpu,
           lowerMs, lowerCpu, wholeMs / lowerMs, wholeCpu / lowerCpu, peak, load
  }'
done
