#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample data beside the program
# and runs the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target deeps deeps_makedata

# The program reads its data from its own folder.
./build/tools/deeps_makedata build
exec ./build/deeps "$@"
