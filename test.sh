#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   ./test.sh                  ordinary build and tests, then the same suite
#                              under AddressSanitizer and UndefinedBehaviorSanitizer
#   DEEPS_SKIP_SANITIZE=1 ./test.sh   the ordinary build only
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
export DEEPS_HEADLESS=1

echo "== build (RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
cmake --build build -j "$jobs" --target benchmarks
echo "== tests"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${DEEPS_SKIP_SANITIZE:-0}" != "1" ]; then
  echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDEEPS_SANITIZE=ON -DDEEPS_BENCHMARKS=OFF >/dev/null
  cmake --build build-sanitize -j "$jobs"
  echo "== tests under the sanitizers"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
