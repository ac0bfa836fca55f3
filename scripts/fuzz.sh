#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan) and runs each of them
# for SECONDS (default 60) over its seed corpus and its grown corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Grown corpora are kept in fuzz/corpus/<target>/ and crashing, hanging or
# leaking inputs in fuzz/crashes/<target>/ (both ignored by git). FUZZ_JOBS
# (default: half the processors) targets run at a time; FUZZ_ARGS adds
# libFuzzer options. Exits 1 when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds == 0)); then
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

build=build/fuzz
CC=${FUZZ_CC:-clang-14} CXX=${FUZZ_CXX:-clang++-14} \
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENDO_FUZZ=ON -DFENDO_WERROR=ON \
  -DFENDO_TESTS=OFF -DFENDO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

# The dictionaries of a target: the markup wherever transcriptions are read.
dictionaries() {
  case $1 in
    fuzz_transcription) echo transcription ;;
    fuzz_tei_roundtrip) echo transcription xml ;;
    fuzz_image | fuzz_model_yaml | fuzz_division | fuzz_run_cache) echo yaml transcription ;;
    fuzz_standoff_yaml | fuzz_configs | fuzz_norms) echo yaml ;;
    fuzz_selection) echo yaml args project ;;
    fuzz_model_xml) echo xml transcription ;;
    fuzz_standoff_xml | fuzz_graphml) echo xml ;;
    fuzz_args) echo args ;;
    fuzz_align) ;; # bytes that choose shapes and seed words: no markup
  esac
}

# Seconds an input may take: the aligner's are whole texts of thousands of
# words, aligned by every entry point and judged, the largest about half a
# second under the sanitizers and over one on a busy machine.
timeout_of() {
  case $1 in
    fuzz_align) echo 3 ;;
    *) echo 1 ;;
  esac
}

jobs=${FUZZ_JOBS:-$(($(nproc) / 2))}
((jobs > 0)) || jobs=1
logs=$build/logs
mkdir -p "$logs"

run() {
  local target=$1
  local corpus=fuzz/corpus/$target crashes=fuzz/crashes/$target dict=$build/$target.dict
  mkdir -p "$corpus" "$crashes"
  : >"$dict"
  for d in $(dictionaries "$target"); do cat "fuzz/dicts/$d.dict" >>"$dict"; done
  # libFuzzer refuses an empty dictionary.
  local dictionary=()
  if [[ -s $dict ]]; then dictionary=(-dict="$dict"); fi
  # shellcheck disable=SC2086 # FUZZ_ARGS is a list of options
  "$build/fuzz/$target" "$corpus" "fuzz/seeds/$target" "${dictionary[@]}" \
    -max_total_time="$seconds" -timeout="$(timeout_of "$target")" -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="$crashes/" -print_final_stats=1 -close_fd_mask=2 ${FUZZ_ARGS:-} \
    >"$logs/$target.log" 2>&1
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
pids=()
names=()
finish() {
  local i=$1
  if wait "${pids[$i]}"; then
    printf '%-20s ok    %s\n' "${names[$i]}" "$(grep -aEo 'stat::number_of_executed_units: [0-9]+' "$logs/${names[$i]}.log" | grep -Eo '[0-9]+$' | sed 's/$/ runs/')"
  else
    printf '%-20s FAIL  see %s and fuzz/crashes/%s/\n' "${names[$i]}" "$logs/${names[$i]}.log" "${names[$i]}"
    # The report, for logs that only keep the output (CI).
    grep -av -E '^#[0-9]+|^INFO:|^\s*(NEW|REDUCE|pulse)' "$logs/${names[$i]}.log" | tail -n 60 >&2
    failed+=("${names[$i]}")
  fi
}
for target in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/$target ]]; then
    echo "no such fuzz target: $target" >&2
    exit 2
  fi
  run "$target" &
  pids+=($!)
  names+=("$target")
  if ((${#pids[@]} - ${done:-0} >= jobs)); then
    finish "${done:-0}"
    done=$((${done:-0} + 1))
  fi
done
for ((i = ${done:-0}; i < ${#pids[@]}; i++)); do finish "$i"; done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
