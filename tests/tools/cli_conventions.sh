#!/bin/sh
# Every program of build/bin follows the command-line conventions: --help and --version exit 0
# (--version prints one line), and a usage error (an unknown flag, a bad value) prints one line on
# standard error and exits 2. Programs left out of this build (the benchmarks under asan) are skipped.
bin="$1"
tmp="${TMPDIR:-/tmp}/cli-conventions.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
lines() { wc -l < "$1" | tr -d ' '; }

# usage_error NAME ARGS...: exit 2, nothing on standard output, one line "NAME: ..." on standard error.
usage_error() {
  name="$1"; shift
  timeout 60 "$bin/$name" "$@" > "$tmp/out" 2> "$tmp/err" < /dev/null; status=$?
  [ $status -eq 2 ] || fail "$name $*: exits $status, expected 2 ($(cat "$tmp/err"))"
  [ "$(lines "$tmp/err")" -eq 1 ] || fail "$name $*: $(lines "$tmp/err") lines on standard error: $(cat "$tmp/err")"
  grep -q "^$name: " "$tmp/err" || fail "$name $*: the error does not name the program: $(cat "$tmp/err")"
}

# program | a bad value
while IFS='|' read -r name bad; do
  [ -x "$bin/$name" ] || { echo "skipped: $name (not built)"; continue; }
  "$bin/$name" --version > "$tmp/out" 2> "$tmp/err" < /dev/null; status=$?
  [ $status -eq 0 ] || fail "$name --version exits $status"
  [ "$(lines "$tmp/out")" -eq 1 ] && grep -q "^$name [0-9]" "$tmp/out" || fail "$name --version prints: $(cat "$tmp/out")"
  [ -s "$tmp/err" ] && fail "$name --version writes to standard error: $(cat "$tmp/err")"
  "$bin/$name" --help > "$tmp/out" 2> "$tmp/err" < /dev/null; status=$?
  [ $status -eq 0 ] || fail "$name --help exits $status"
  [ -s "$tmp/out" ] || fail "$name --help prints nothing"
  usage_error "$name" --no-such-flag
  # shellcheck disable=SC2086
  usage_error "$name" $bad
done <<'TABLE'
lattice-match|--maps RaceMeadow --seed abc
lattice-play|--max-ticks -1
lattice-wire|direction decode 181
map-baker|--content /nonexistent/content
game-data|query reward --trophies many
sheets-service|--fixture /nonexistent/fixture.json
lattice-fixed-tables|extra
relay-server|--port many
relay-load|--server 127.0.0.1:1 --rooms 0 --clients-per-room 1 --seconds 1
bench-core|--benchmark_repetitions=abc
bench-match|--benchmark_format=xml
bench-physics|--benchmark_min_time=soon
bench-relay|unexpected
bench-client|--v=loud
lattice-party|--width 5
art-sheet|--cell many out.png
menu-screens|--screen Nowhere
TABLE

# lattice-play checks its maps as lattice-match does.
for maps in RaceMeadow,RaceCanyon,RaceFactory,EliminationPit,RaceMeadow RaceMeadow,RaceMeadow Nowhere \
            Tutorial,RaceMeadow; do
  usage_error lattice-play --headless --maps "$maps"
done
# map-baker: a scene file that is not there is a bad argument, not a broken map.
usage_error map-baker "$tmp/NoSuchScene.json"

[ $failures -eq 0 ] || exit 1
echo "command-line conventions: all cases passed"
