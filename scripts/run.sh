#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it from
# its build folder, where it keeps its data beside the executable; on the
# first start the program itself offers to make the data folder and asks for
# the maintenance word.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release

# Only the program and its set-up command; the tests are built by test.sh.
cmake --build build -j2 --target korubera korubera-setup

echo "データフォルダ: $(cd build/bin && pwd)"
exec build/bin/korubera
