#!/usr/bin/env bash
# Installs what is missing, builds Fendo (Release) and runs it on the example
# edition; ends by telling where its files were written.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFENDO_TESTS=OFF -DFENDO_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target fendo_app
cd examples
status=0
../build/release/fendo --config-file Configs.yaml || status=$?
echo
listed() { ls "$@" | sed 's|^|examples/|' | paste -sd ' '; }
echo "Editions:   $(listed output/*.xml)"
echo "Statistics: $(listed output/*.md)"
echo "Logs:       $(listed output/*.log)"
exit "$status"
