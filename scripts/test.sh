#!/usr/bin/env bash
# Installs what is missing, checks that the tree is formatted, builds
# everything under AddressSanitizer and UndefinedBehaviorSanitizer into
# build-test/ and runs every test headless; then builds the table store's
# fuzz target with clang into build-test-fuzz/ and runs it for a bounded
# time; last builds the Debian package and installs, starts and removes it
# (scripts/package-test.sh). The fuzz and package builds run beside the
# tests. Fails when any step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

status=0
echo "== clang-format"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Some files are not formatted; run clang-format -i on them." >&2
  status=1
fi

echo "== build (sanitizers)"
# Each library's and test program's files are compiled in batches of eight
# (one translation unit each): most of their compile time goes to the Qt,
# GoogleTest and standard headers every file parses and instruments again.
# Names local to a file must therefore differ from those of the other files
# of its library or program.
cmake -S . -B build-test -G Ninja -DKORUBERA_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON
cmake --build build-test -j2

# Many tests spend their time waiting (for a PostgreSQL cluster, a browser,
# a timer), so the fuzz build and the package's Release build run beside
# them at the lowest priority, using the processor time the tests leave.
echo "== fuzz and package builds, beside the tests (build-test/side-builds.log)"
(
  set -e
  renice -n 19 -p "$BASHPID" >/dev/null
  CC=clang CXX=clang++ cmake -S . -B build-test-fuzz -G Ninja -DKORUBERA_FUZZ=ON
  cmake --build build-test-fuzz -j2
  scripts/package-test.sh --build-only
) >build-test/side-builds.log 2>&1 &
side=$!

echo "== tests"
export QT_QPA_PLATFORM=offscreen
# A sanitizer finding ends the test that made it, with its report.
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j2 --timeout 180 || status=1

if ! wait "$side"; then
  cat build-test/side-builds.log >&2
  echo "The fuzz or package build failed (above)." >&2
  exit 1
fi
ctest --test-dir build-test-fuzz --output-on-failure || status=1

echo "== package"
scripts/package-test.sh || status=1
exit $status
