#!/bin/sh
# The determinism lint reports every planted fault by its rule, and passes the lookalikes.
lint="$1"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAIL: $*"; exit 1; }
out="$("$lint" "$here/planted.inc")"; [ $? -eq 1 ] || fail "the planted faults pass the lint"
expected=$(grep -c "// expect: " "$here/planted.inc")
found=0
grep -n "// expect: " "$here/planted.inc" | while IFS= read -r line; do
  number="${line%%:*}"
  rule="$(echo "$line" | sed "s/.*expect: //")"
  echo "$out" | grep -q "planted.inc:$number: $rule:" || { echo "FAIL: line $number ($rule) not reported"; exit 1; }
done || exit 1
reported=$(echo "$out" | grep -c "planted.inc:")
[ "$reported" -eq "$expected" ] || fail "$reported reports for $expected planted faults: $out"
clean="$("$lint" "$here/clean.inc")" || fail "the lookalikes are reported: $clean"
echo "determinism lint: $expected planted faults reported, lookalikes accepted"
