#!/usr/bin/env bash
# Installs what is missing, builds Fendo (Release) and runs it on the example project.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFENDO_TESTS=OFF
cmake --build build/release -j "$(nproc)"
cd examples
../build/release/fendo --config-file Configs.yaml
