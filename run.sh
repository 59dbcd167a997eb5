#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample data beside the program
# and runs the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=${DEEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Ninja when the build folder is new; an existing one keeps its generator.
generator=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
  generator=(-GNinja)
fi
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target deeps deeps_makedata

# The program reads its data from its own folder.
./build/tools/deeps_makedata build
exec ./build/deeps "$@"
