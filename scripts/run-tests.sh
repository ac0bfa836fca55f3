#!/usr/bin/env bash
# Installs what is missing, builds Fendo with warnings as errors, AddressSanitizer
# and UBSan (Debug), runs the whole test suite, then runs every fuzz target for
# 15 seconds over its seed corpus as a smoke test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug -DFENDO_WERROR=ON -DFENDO_SANITIZE=ON
cmake --build build/debug -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/debug --output-on-failure -j "$(nproc)"
./scripts/fuzz.sh 15
