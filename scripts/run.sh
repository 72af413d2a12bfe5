#!/usr/bin/env bash
# Installs what is missing, builds the program (Release), prepares the data
# folder beside the executable on first use (asking for the maintenance word)
# and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release

# Only the program and its set-up command; the tests are built by test.sh.
cmake --build build -j2 --target korubera korubera-setup

data_folder=build/bin
if [ ! -e "$data_folder/Krecord.DB" ]; then
  echo "データフォルダを準備します: $data_folder"
  "$data_folder/korubera-setup" init "$data_folder"
else
  echo "データフォルダ: $(cd "$data_folder" && pwd)"
fi

exec "$data_folder/korubera"
