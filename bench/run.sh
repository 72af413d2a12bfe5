#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them all under one Xvfb, printing
# their figures; they assert nothing. The data they need (a book of 100,000
# questions, 1,000,000 results) is made in a temporary folder and removed
# afterwards (about 5 GB on the disk, most of it the 20,000,000 answers of
# Kanswer.DB). See bench/README.md for what each figure means.
#
#   bench/run.sh            build into build-bench/ and measure
#   KORUBERA_BENCH_RUNS=N   runs per figure (default: 11 start-up, 9 windows, 5 memory)
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$script")/.."
build=build-bench

if [ "${1:-}" != --measure ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target korubera_benchmarks
  # One X server for every program of the run; the real platform (xcb), not
  # the offscreen one the tests use.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$script" --measure
fi

unset QT_QPA_PLATFORM
bin="$build/bin"
plugins="$build/bench/plugins"
runs="${KORUBERA_BENCH_RUNS:-}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
export XDG_RUNTIME_DIR="$root/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

echo "== machine"
date -u +"%Y-%m-%d %H:%M UTC"
echo "nproc: $(nproc)"
lscpu | head -n 15
free -m | head -n 2
echo

echo "== data"
"$bin/korubera_bench_data" "$root"
# The program keeps its data beside its executable: a copy of it goes into
# the data folder, once with the sample book and once with the 100,000-
# question book as the current book (korubera.ini, korubera-large.ini).
cp "$bin/korubera" "$root/data/korubera"
cp "$bin/korubera" "$root/data/korubera-large"
echo

echo "== start-up"
"$bin/korubera_startup_bench" "$bin/korubera_bench_minimal" "$root/data/korubera" \
  "$root/data/korubera-large" "$plugins" "$bin/korubera_startup_phases" "$root/data" \
  ${runs:+"$runs"}
echo
echo "== windows"
"$bin/korubera_window_bench" "$root" ${runs:+"$runs"}
echo "== memory"
"$bin/korubera_memory_bench" "$root" "$bin/korubera_bench_minimal" "$root/data/korubera" \
  "$plugins" ${runs:+"$runs"}
echo
echo "== table store"
"$bin/korubera_store_bench"
echo
echo "== question analysis"
"$bin/korubera_analysis_bench"
echo
"$bin/korubera_analysis_folder_bench" "$root" ${runs:+"$runs"}
echo
# The answers as quizzes stored them (above), then sorted by book as a
# teacher would sort them once (timed, the whole command), then again.
echo "== answers sorted by book"
start=$(date +%s%N)
"$bin/korubera-setup" sort-answers "$root/data" | tail -n 1
echo "sorting took $(( ($(date +%s%N) - start) / 1000000 )) ms"
"$bin/korubera_analysis_folder_bench" "$root" ${runs:+"$runs"}
echo
echo "== books in and out"
"$bin/korubera_book_io_bench" ${runs:+"$runs"}
echo
echo "== spaced review"
"$bin/korubera_review_bench" ${runs:+"$runs"}
echo
echo "== books in and out as Moodle XML"
"$bin/korubera_format_bench" ${runs:+"$runs"}
echo
# The browser quiz's service against the desktop's client on a synced
# PostgreSQL cluster of its own (about five minutes; no display needed).
echo "== browser quiz service"
uptime
"$bin/korubera_web_bench" || echo "korubera_web_bench: a check failed (see above)"
"$bin/korubera_web_front_bench" || echo "korubera_web_front_bench: a request failed (see above)"
echo
# A class on the classroom server beside the disk's own flush time, with and
# without group commit (about twelve minutes; no display needed).
echo "== classroom server"
uptime
"$bin/korubera_classroom_bench" || echo "korubera_classroom_bench: a check failed (see above)"
uptime
echo
# The teacher's live view following a class, and what it costs the answers.
echo "== live view of a class"
"$bin/korubera_live_bench" || echo "korubera_live_bench: a check failed (see above)"
echo
# Last: it adds results and answers to the data.
echo "== answers kept"
"$bin/korubera_answer_bench" "$root" ${runs:+"$runs"}
