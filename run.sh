#!/usr/bin/env bash
# Installs what is missing, builds, makes the sample data beside the program
# and runs the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=${DEEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The same configuration as ./test.sh's first one: either script after the
# other rebuilds nothing.
./scripts/configure.sh build
cmake --build build -j "$jobs" --target deeps deeps_makedata

# The program reads its data from its own folder. It starts into the sample
# level; a -LEVEL among the user's arguments comes later and wins.
./build/tools/deeps_makedata build
exec ./build/deeps -LEVEL Sample1 "$@"
