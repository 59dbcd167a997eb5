#!/usr/bin/env bash
# Plays games between processes side by side, as one CTest entry, each game
# with a time-out of its own:
#   PlaySideBySide.sh PROGRAM TURNS SECONDS GAME...
# PROGRAM is deeps_tests_netgame, GAME a test name of its NetGame suite.
# Each game's output is printed when it fails; the last line counts them.
set -u
program=$1
turns=$2
seconds=$3
shift 3
logs=$(mktemp -d "${TMPDIR:-/tmp}/deeps-netgames.XXXXXX")
trap 'rm -rf "$logs"' EXIT
pids=()
for game in "$@"; do
  DEEPS_NETGAME_TURNS=$turns timeout -k 10 "$seconds" "$program" --gtest_filter="NetGame.$game" \
    >"$logs/$game.log" 2>&1 &
  pids+=($!)
done
passed=0
failed=0
i=0
for game in "$@"; do
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    echo "passed: $game $(grep -o '(.* ms)$' "$logs/$game.log" | tail -1)"
  else
    rc=$?
    failed=$((failed + 1))
    reason="exit $rc"
    [ "$rc" = 124 ] && reason="no end within $seconds s"
    echo "FAILED: $game ($reason)"
    cat "$logs/$game.log"
  fi
  i=$((i + 1))
done
echo "games: $passed passed, $failed failed"
[ "$failed" = 0 ]
