#!/usr/bin/env bash
# Installs what is missing, builds everything into build-test/ and runs every
# test headless; then builds the table store's fuzz target with clang into
# build-test-fuzz/ and runs it for a bounded time. Fails when either fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build-test -G Ninja
cmake --build build-test -j2
CC=clang CXX=clang++ cmake -S . -B build-test-fuzz -G Ninja -DKORUBERA_FUZZ=ON
cmake --build build-test-fuzz -j2

export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir build-test --output-on-failure -j2 --timeout 120 || status=1
ctest --test-dir build-test-fuzz --output-on-failure || status=1
exit $status
