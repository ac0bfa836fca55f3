#!/usr/bin/env bash
# Line coverage of a fuzz target: builds the targets with clang's
# source-based coverage, fuzzes TARGET for SECONDS (default 0: none) into a
# scratch corpus, replays that corpus and the seeds, and prints llvm-cov's
# report for the SOURCE files or directories (default src/).
#
#   fuzz/coverage.sh [-f] TARGET [SECONDS] [SOURCE...]
#
# -f adds a line a function. The scratch corpus, build/coverage/corpus/TARGET,
# grows from one call to the next (remove it to start from the seeds alone);
# crashing inputs land in build/coverage/crashes/TARGET and the script then
# exits 1. The merged profile is build/coverage/TARGET.profdata, for
# llvm-cov show (the script prints the command).
set -euo pipefail
cd "$(dirname "$0")/.."

functions=0
if [[ ${1:-} == -f ]]; then
  functions=1
  shift
fi
target=${1:-}
seconds=${2:-0}
shift 2 || shift $#
sources=("$@")
((${#sources[@]})) || sources=(src)
if [[ -z $target || ! $seconds =~ ^[0-9]+$ ]]; then
  echo "usage: fuzz/coverage.sh [-f] TARGET [SECONDS] [SOURCE...]" >&2
  exit 2
fi
profdata=${LLVM_PROFDATA:-llvm-profdata-14}
cov=${LLVM_COV:-llvm-cov-14}
for tool in "$profdata" "$cov"; do
  command -v "$tool" >/dev/null || { echo "no $tool (set LLVM_PROFDATA / LLVM_COV)" >&2; exit 2; }
done

build=build/coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENDO_FUZZ=ON -DFENDO_WERROR=ON \
  -DFENDO_TESTS=OFF -DFENDO_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "$target" >/dev/null
binary=$build/fuzz/$target
seeds=fuzz/seeds/$target
corpus=$build/corpus/$target crashes=$build/crashes/$target profiles=$build/profiles/$target
mkdir -p "$corpus" "$crashes" "$profiles"
rm -f "$profiles"/*.profraw

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The counters run slower than fuzz.sh's build: a longer timeout.
if ((seconds > 0)); then
  # The fuzzing's counts take in inputs it did not keep: only the replay's count.
  LLVM_PROFILE_FILE="$build/$target.fuzz.profraw" "$binary" "$corpus" "$seeds" \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="$crashes/" -close_fd_mask=2 >"$build/$target.fuzz.log" 2>&1 ||
    { echo "$target failed: see $build/$target.fuzz.log and $crashes/" >&2; exit 1; }
  rm -f "$build/$target.fuzz.profraw"
fi
# Every input of the corpus and the seeds run once.
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$binary" -runs=0 -timeout=5 -close_fd_mask=2 \
  "$corpus" "$seeds" >"$build/$target.replay.log" 2>&1 ||
  { echo "$target failed on its corpus: see $build/$target.replay.log" >&2; exit 1; }
"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/$target.profdata"
echo "$target: $(find "$corpus" "$seeds" -type f | wc -l) inputs replayed"
report() { "$cov" report "$binary" -instr-profile="$build/$target.profdata" -Xdemangler=c++filt "$@"; }
report "${sources[@]}"
if ((functions)); then
  # Lines covered of total a function, its name without the namespaces.
  report -show-functions "${sources[@]}" | awk '
    /^File / { gsub(/[\047:]/, "", $2); print ""; print $2; next }
    NF >= 10 && $(NF - 5) ~ /^[0-9]+$/ && $1 != "TOTAL" {
      name = $1; for (k = 2; k <= NF - 9; ++k) name = name " " $k
      gsub(/fendo::([a-z]+::)*|\(anonymous namespace\)::|std::/, "", name)
      sub(/^[A-Za-z]+\.cpp:/, "", name)
      printf "  %5d/%-5d %8s  %s\n", $(NF - 5) - $(NF - 4), $(NF - 5), $(NF - 3), substr(name, 1, 110)
    }'
fi
echo "lines: $cov show $binary -instr-profile=$build/$target.profdata -Xdemangler=c++filt SOURCE"
