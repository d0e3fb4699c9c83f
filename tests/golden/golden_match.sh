#!/usr/bin/env bash
# The golden match: a full 4-map match of 20 bots on the frozen copy of the content beside this script
# (tuning the shipped content never changes it). Its final checksum and length are pinned in
# tests/golden/expected; every build (release, -O0 sanitizers, clang) must compute exactly that match.
# Re-pin after an intended change of the simulation: scripts/repin-golden.
# Usage: golden_match.sh LATTICE_MATCH [--print]   (--print: only print the value this build computes)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
match="$1"
seed=7
out="$("$match" --content "$here/content" --maps "$(cat "$here/maps")" --seed "$seed" --humans 0 --json)" || {
  echo "golden match: lattice-match failed (exit $?)"
  exit 1
}
actual="$(tail -n 1 <<<"$out" | sed -E 's/.*"checksum":"([0-9a-f]+)".*/\1/') ticks $(tail -n 1 <<<"$out" | sed -E 's/.*"ticks":([0-9]+).*/\1/')"
grep -q '"winner":{' <<<"$(tail -n 1 <<<"$out")" || { echo "golden match: the match ended without a winner"; exit 1; }
if [[ "${2:-}" == --print ]]; then
  echo "$actual"
  exit 0
fi
expected="$(grep -v '^#' "$here/expected")"
if [[ "$actual" != "$expected" ]]; then
  echo "golden match changed: expected checksum $expected, got $actual"
  echo "If the simulation was meant to change, re-pin with scripts/repin-golden (writes: $actual)"
  exit 1
fi
echo "golden match: checksum $actual"
