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
echo "Editions:   $(ls output/*.xml | sed 's|^|examples/|' | tr '\n' ' ')"
echo "Statistics: $(ls output/*.md | sed 's|^|examples/|' | tr '\n' ' ')"
echo "Logs:       $(ls output/*.log | sed 's|^|examples/|' | tr '\n' ' ')"
exit "$status"
