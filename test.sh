#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in two
# configurations, so that each run compiles the tree with both compilers:
#   1. g++, RelWithDebInfo (build/): the program, the tools, the test
#      programs, the fuzz targets (corpus runs) and the benchmarks;
#   2. clang, Debug at -O1 with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-sanitize/), the fuzz targets built as libFuzzer binaries;
#      then clang with ThreadSanitizer (build-tsan/) for the test programs
#      of the threaded parts: platform, sound, net and lockstep.
# In each, CTest runs every test but the soak (label soak: the multiplayer
# games between processes played for 100,000 turns, run by hand with
# ctest -L soak), the games between processes (label net) included; then,
# when xvfb-run and xdotool are
# installed, every test program runs once more directly (as a developer would
# run it) on a virtual X display with DEEPS_TEST_DISPLAY=1, which adds the
# tests of the real SDL2 window and input.
#
#   DEEPS_SKIP_SANITIZE=1 ./test.sh   the first configuration only
#   DEEPS_JOBS=N ./test.sh            N compiler and test processes (default: nproc)
#   DEEPS_KEEP_TMPDIR=1 ./test.sh     tests keep TMPDIR (otherwise a folder in /dev/shm)
#
# Every step runs even when an earlier one failed (a failing g++ test must
# not hide the sanitizer configuration's results); the table of the steps'
# times is printed at the end in any case, and the script then exits with 1
# naming the steps that failed.
set -uo pipefail
cd "$(dirname "$0")" || exit 1

jobs=${DEEPS_JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$SECONDS
timings=()
failed=()
failedlogs=()
steps=()
steplogfiles=()
# Each step's output is kept until the end, so that the lines naming what
# failed can be printed again after the table (a CI log shows its tail).
steplogs=$(mktemp -d "${TMPDIR:-/tmp}/deeps-steps.XXXXXX")
trap 'rm -rf "$steplogs"' EXIT

# Runs a step and notes how long it took and whether it failed.
step() {
  local name=$1
  shift
  echo "== $name"
  local t0=$SECONDS status=ok
  local log
  log="$steplogs/$(printf '%02d' ${#timings[@]}).log"
  if ! "$@" 2>&1 | tee "$log"; then
    status=FAILED
    failed+=("$name")
    failedlogs+=("$log")
    echo "== $name: FAILED"
  fi
  timings+=("$(printf '%5d s  %-6s  %s' $((SECONDS - t0)) "$status" "$name")")
  steps+=("$name")
  steplogfiles+=("$log")
}

step "install missing packages" ./scripts/install-deps.sh

# The test programs that hold real-display tests (the foundation's: the
# screen, input under X and the assertion box; the engine's: the OpenGL
# device in a window; the game's: the GUI toolkit's screen in a real
# window; the front end's: its main menu in a real window), run directly
# (not through CTest) on a virtual X display with those tests switched on.
# The tools' program never opens a display, and the game's and the front
# end's are headless but for one suite each, so running them whole again
# there would only double their time. For the same reason only the display
# suites run there: a suite that needs a display is named
# *DisplayTest, *XvfbTest or *WindowTest, and the rest of each program has
# already run headless through CTest (under the sanitizers the whole programs
# again took some 150 s of a 2-core machine).
display_tests() {
  local dir=$1
  local tool
  for tool in xvfb-run xdotool xwininfo; do
    if ! command -v $tool >/dev/null 2>&1; then
      echo "display tests skipped: $tool is not installed (scripts/install-deps.sh installs it)"
      return 0
    fi
  done
  local programs=("$dir"/tests/deeps_tests_platform "$dir"/tests/deeps_tests_library "$dir"/tests/deeps_tests_gfx
    "$dir"/tests/deeps_tests_engine "$dir"/tests/deeps_tests_game "$dir"/tests/deeps_tests_frontend)
  xvfb-run -a -s "-screen 0 1024x768x24" env DEEPS_TEST_DISPLAY=1 bash -c '
    failed=0
    for program in "$@"; do
      [ -x "$program" ] || continue
      echo "-- $(basename "$program")"
      out=$(mktemp)
      "$program" --gtest_brief=1 --gtest_filter="*DisplayTest.*:*XvfbTest.*:*WindowTest.*" 2>&1 | tee "$out"
      rc=${PIPESTATUS[0]}
      # The leak checker of the sanitizer runtime sometimes crashes in its
      # own tracer thread as the program exits, after every test passed
      # ("Tracer caught signal 11"): that program runs once more, and the
      # retry is named at the end as the test steps name theirs.
      if [ $rc -ne 0 ] && grep -q "Tracer caught signal" "$out" &&
        grep -q "LeakSanitizer has encountered a fatal error" "$out"; then
        echo "display test retried: $(basename "$program") (the leak checker'"'"'s tracer crashed at exit)"
        "$program" --gtest_brief=1 --gtest_filter="*DisplayTest.*:*XvfbTest.*:*WindowTest.*"
        rc=$?
      fi
      rm -f "$out"
      if [ $rc -ne 0 ]; then
        echo "FAILED: $(basename "$program") exited with $rc"
        failed=1
      fi
    done
    exit $failed' display-tests "${programs[@]}"
}

# Temporary files of the tests on a RAM-backed folder when the machine has
# one: the registry stand-in syncs each write to the disc, and on a disc the
# settings tests spent most of their time waiting for it.
if [ -z "${DEEPS_KEEP_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/deeps-test.XXXXXX)
  export TMPDIR
  trap 'rm -rf "$TMPDIR" "$steplogs"' EXIT
fi

# The test of number formatting under a locale with a decimal comma needs
# one: compiled into the build folder from the locales package's sources.
# (When it cannot be made, that test says so and is skipped.)
make_locale() {
  if [ ! -d build/locale/de_DE.UTF-8 ] && command -v localedef >/dev/null 2>&1 &&
    [ -f /usr/share/i18n/locales/de_DE ]; then
    mkdir -p build/locale
    localedef -i de_DE -f UTF-8 build/locale/de_DE.UTF-8 || true
  fi
}
step "locale with a decimal comma" make_locale
if [ -d build/locale/de_DE.UTF-8 ]; then
  export LOCPATH=$PWD/build/locale
fi

# Read by the sanitizer build's programs only. handle_abort: a program that
# aborts outside the sanitizers' own checks (a library's abort, an uncaught
# exception) still prints its stack, so CI's log says where.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=suppressions=$PWD/tests/tsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The same configuration as ./run.sh's, so that one after the other rebuilds
# nothing.
step "configure (g++, RelWithDebInfo)" ./scripts/configure.sh build
step "build (g++, RelWithDebInfo)" cmake --build build -j "$jobs" --target all benchmarks
step "tests (g++)" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900 -LE "^soak$"
step "display tests (g++)" display_tests build

if [ "${DEEPS_SKIP_SANITIZE:-0}" != "1" ]; then
  step "configure (clang, ASan + UBSan)" ./scripts/configure.sh build-sanitize
  step "build (clang, ASan + UBSan)" cmake --build build-sanitize -j "$jobs"
  step "tests (clang, ASan + UBSan)" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900 \
    --repeat until-pass:2 -LE "^soak$"
  step "display tests (clang, ASan + UBSan)" display_tests build-sanitize

  # The threaded parts (the network stand-in, the sound device's stream and
  # mixer threads, the platform's threads and events) once more under
  # ThreadSanitizer: only their own test programs are built.
  step "configure (clang, ThreadSanitizer)" ./scripts/configure.sh build-tsan
  step "build (clang, ThreadSanitizer)" cmake --build build-tsan -j "$jobs" \
    --target deeps_tests_platform deeps_tests_sound deeps_tests_net deeps_tests_lockstep
  step "tests (clang, ThreadSanitizer)" ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    --timeout 900 --repeat until-pass:2 -L '^(platform|sound|net|lockstep)$'
fi

if [ ${#failed[@]} -gt 0 ]; then
  # What each failed step said of its failures: GoogleTest's failed tests
  # and assertion lines, CTest's list, sanitizer and compiler errors.
  for i in "${!failed[@]}"; do
    echo "== what failed in: ${failed[$i]}"
    grep -E -A6 '(: Failure$|^\[  FAILED  \]|tests FAILED|^[0-9]+ - .*\(Failed|Timeout|Not Run|Subprocess|SEGFAULT|Exception\)|ERROR: |runtime error:|error: |FAILED: |Sanitizer|terminate called|Assertion .* failed|Aborted)' \
      "${failedlogs[$i]}" | grep -v '^\[       OK \]' | head -n 80
  done
fi
# The sanitizer steps give a failed test one more run (an engine shard once
# aborted there on a loaded machine with no sanitizer report, and not again
# in twenty runs here), so a step can pass with a failure in it: name every such
# test here, so a flaky one is seen and mended, not hidden.
for i in "${!steps[@]}"; do
  retried=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(\*\*\*|Subprocess|SEGFAULT|Exception)|^display test retried: ' \
    "${steplogfiles[$i]}" || true)
  if [ -n "$retried" ]; then
    echo "== failed a run in: ${steps[$i]} (its retry is in the step's log)"
    echo "$retried"
  fi
done
# The ten longest CTest entries of each test step, as CTest timed them in
# this run. (Its cost file, Testing/Temporary/CTestCostData.txt, is no
# measure of time: an entry given a COST keeps a running mean of that number
# and its runs, so a 34 s game between processes of COST 1000 stood there at
# 517 and then 678.)
for i in "${!steps[@]}"; do
  longest=$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "${steplogfiles[$i]}" |
    sort -rn | head -n 10)
  if [ -n "$longest" ]; then
    echo "== longest CTest entries in: ${steps[$i]}"
    awk '{ printf "%7.1f s  %s\n", $1, $2 }' <<<"$longest"
  fi
done
echo "== time taken ($jobs jobs)"
printf '%s\n' "${timings[@]}"
printf '%5d s          total\n' $((SECONDS - started))
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed steps:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== every step passed"
