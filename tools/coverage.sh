#!/usr/bin/env bash
# Coverage of the game's rules by the golden scenarios (run by hand, not by
# CI). Builds the game's test program with g++ and gcov instrumentation in
# build-coverage/ (Debug at -O0, counters in game/ only), runs only the
# golden scenario tests (tools/coverage_report.py names them; about 20 to
# 30 minutes on 3 busy cores) and prints,
# per folder of game/, the functions entered and the branches taken, then
# the rule functions that no golden scenario enters. The report per file
# and per function goes to build-coverage/coverage/.
#
#   tools/coverage.sh [--no-build] [--filter GTEST_FILTER]
#
# DEEPS_JOBS sets the build's parallel jobs and the test shards (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dir=build-coverage
jobs=${DEEPS_JOBS:-3}
build=1
filter=""
while [ $# -gt 0 ]; do
  case $1 in
    --no-build) build=0 ;;
    --filter) filter=$2; shift ;;
    *) echo "tools/coverage.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$filter" ]; then
  filter=$(python3 tools/coverage_report.py --print-filter)
fi

if [ $build = 1 ]; then
  # What the build needs, as ./run.sh installs it (g++ brings gcov).
  scripts/install-deps.sh
  # Counters only in the game's own sources and headers (not its tests, not
  # the libraries under it): the scenarios then run at a fraction of the
  # cost of a fully instrumented program. -O0 keeps every branch of the
  # source as a branch of the object code, so the counts read as the source.
  # Without ccache: it would hand the compiler paths relative to the build
  # folder, and the filter matches the game's files by their full path.
  generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-GNinja)
  fi
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DDEEPS_BENCHMARKS=OFF \
    -DDEEPS_CCACHE=OFF "-DCMAKE_CXX_FLAGS=--coverage -fprofile-filter-files=^$root/game/" \
    -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DCMAKE_EXE_LINKER_FLAGS=--coverage -DCMAKE_SHARED_LINKER_FLAGS=--coverage >/dev/null
  cmake --build "$dir" -j"$jobs" --target deeps_tests_game
fi

program=$dir/tests/deeps_tests_game
[ -x "$program" ] || { echo "tools/coverage.sh: $program not built" >&2; exit 1; }
# Counts from an earlier run would add to this one's.
find "$dir" -name '*.gcda' -delete
mkdir -p "$dir/coverage"
echo "Running the golden scenarios in $jobs shards..."
start=$(date +%s)
pids=()
for ((i = 0; i < jobs; ++i)); do
  DEEPS_HEADLESS=1 GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i \
    "$program" --gtest_filter="$filter" >"$dir/coverage/tests.$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
echo "Scenarios took $(( $(date +%s) - start )) s (logs: $dir/coverage/tests.*.log)"
if [ $failed = 1 ]; then
  grep -h '^\[  FAILED  \]' "$dir"/coverage/tests.*.log | sort -u >&2 || true
  echo "tools/coverage.sh: some scenarios failed; the figures below count what ran" >&2
fi
python3 tools/coverage_report.py --build "$dir" --source "$root" --out "$dir/coverage"
