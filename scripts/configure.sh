#!/usr/bin/env bash
# Configures one of the two build folders, the same way for ./run.sh and
# ./test.sh: a build folder configured with other compilers or options is
# configured again from scratch by CMake, so the two scripts must agree.
#   scripts/configure.sh build            g++, RelWithDebInfo
#   scripts/configure.sh build-sanitize   clang, Debug at -O1, ASan + UBSan
#   scripts/configure.sh build-tsan       clang, Debug, ThreadSanitizer
# Ninja when the folder is new (an existing folder keeps its generator).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
case $dir in
  build)
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++) ;;
  build-sanitize)
    options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      -DDEEPS_SANITIZE=ON -DDEEPS_BENCHMARKS=OFF) ;;
  build-tsan)
    options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
      -DDEEPS_BENCHMARKS=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread) ;;
  *)
    echo "scripts/configure.sh: unknown build folder '$dir' (build, build-sanitize or build-tsan)" >&2
    exit 2 ;;
esac
generator=()
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-GNinja)
fi
cmake -S . -B "$dir" "${generator[@]}" "${options[@]}" >/dev/null
