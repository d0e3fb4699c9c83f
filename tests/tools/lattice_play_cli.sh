#!/bin/sh
# lattice-play without a display: a one-map match ends by itself once its last map is decided, and says
# who won.
play="$1"
out="${TMPDIR:-/tmp}/lattice-play-cli.$$"
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; cat "$out"; exit 1; }

SDL_VIDEODRIVER=offscreen "$play" --headless --maps RaceMeadow --seed 3 > "$out" 2>&1 || fail "exits $?"
grep -q '^match over after [0-9]* ticks' "$out" || fail "the match does not end"
grep -Eq '^(you won the match!|[A-Za-z]+ won the match)$' "$out" || fail "nobody is named the winner"
echo "lattice-play command line: all cases passed"
