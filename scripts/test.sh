#!/usr/bin/env bash
# Installs what is missing, builds everything into build-test/ and runs every
# test headless. Exits with ctest's status.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-test -G Ninja
cmake --build build-test -j2

export QT_QPA_PLATFORM=offscreen
exec ctest --test-dir build-test --output-on-failure -j2 --timeout 120
