#!/bin/sh
# lattice-match --checksums and scripts/compare-checksums: one line per verified tick, the last one the
# summary's checksum, and the first differing tick named.
match="$1"
compare="$2"
tmp="${TMPDIR:-/tmp}/lattice-match-checksums.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$match" --maps RaceMeadow --humans 0 --seed 4 --max-ticks 300 --json --checksums "$tmp/a" > "$tmp/out" 2>&1
[ $? -eq 3 ] || fail "a match cut at 300 ticks exits 3: $(cat "$tmp/out")"
[ "$(wc -l < "$tmp/a")" -eq 300 ] || fail "300 lines expected, got $(wc -l < "$tmp/a")"
[ "$(head -n 1 "$tmp/a" | cut -d' ' -f1)" = 1 ] || fail "the first line is tick 1: $(head -n 1 "$tmp/a")"
[ "$(tail -n 1 "$tmp/a" | cut -d' ' -f2)" = "$(tail -n 1 "$tmp/out" | sed -n 's/.*"checksum":"\([0-9a-f]*\)".*/\1/p')" ] ||
  fail "the last tick's checksum is the summary's"
[ "$(cut -d' ' -f2 "$tmp/a" | sort -u | wc -l)" -gt 250 ] || fail "the checksums change from tick to tick"

"$compare" "$tmp/a" "$tmp/a" > "$tmp/same" || fail "a file differs from itself: $(cat "$tmp/same")"
grep -q "agree over 300 ticks" "$tmp/same" || fail "agreement message: $(cat "$tmp/same")"
awk 'NR == 120 { $2 = "0000000000000000" } { print }' "$tmp/a" > "$tmp/b"
"$compare" "$tmp/a" "$tmp/b" > "$tmp/diff"; [ $? -eq 1 ] || fail "a doctored file agrees"
grep -q "first differing tick 120:" "$tmp/diff" || fail "the first differing tick: $(cat "$tmp/diff")"
head -n 200 "$tmp/a" > "$tmp/c"
"$compare" "$tmp/a" "$tmp/c" > "$tmp/short"; [ $? -eq 1 ] || fail "a shorter file agrees"
grep -q "agree over 200 ticks" "$tmp/short" || fail "the shorter file: $(cat "$tmp/short")"

"$match" --maps RaceMeadow --humans 0 --max-ticks 5 --checksums "$tmp/missing/dir/file" > /dev/null 2> "$tmp/err"
[ $? -eq 2 ] || fail "an unwritable checksums file exits 2"
grep -q "checksums file" "$tmp/err" || fail "the error names the checksums file: $(cat "$tmp/err")"
echo "lattice-match --checksums: all cases passed"
