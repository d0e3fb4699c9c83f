#!/bin/sh
# The lattice-match command line: a whole 4-map match, its checksum across runs, seeds, replay and the
# sync test, the map list, and the exit codes.
match="$1"
tmp="${TMPDIR:-/tmp}/lattice-match-cli.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
summary() { tail -n 1 "$1"; }
checksum() { summary "$1" | sed -n 's/.*"checksum":"\([0-9a-f]*\)".*/\1/p'; }

maps="RaceMeadow,EliminationPit,RaceMeadow,EliminationPit"
run() { out="$1"; shift; "$match" --maps "$maps" --humans 1 --dev-commands --json "$@" > "$out" 2> "$out.err"; }
# The matches are independent: they run side by side (the sanitizer build is slow), each leaving its
# exit status in NAME.status.
start() { name="$1"; shift; ( run "$tmp/$name" "$@"; echo $? > "$tmp/$name.status" ) & }
status_of() { cat "$tmp/$1.status"; }

start a --seed 7
start b --seed 7
start c --seed 8
start d --seed 7 --record "$tmp/rec"
start f --seed 7 --sync-test 8
wait
[ "$(status_of a)" -eq 0 ] || fail "a 4-map match exits $(status_of a) ($(cat "$tmp/a.err"))"
summary "$tmp/a" | grep -q '"winner":{"name":"[^"]*","slot":[0-9]*}' || fail "no winner in $(summary "$tmp/a")"
[ "$(grep -c '"event":"map_changed"' "$tmp/a")" -eq 3 ] || fail "three map changes expected"
[ "$(grep -c '"event":"round_finished"' "$tmp/a")" -eq 3 ] || fail "three rounds finished expected"
# 20 results on map 0, 15 on map 1, 10 on map 2, 5 on the last, whose position 1 is the winner.
for m in 0:20 1:15 2:10 3:5; do
  n=$(grep -E '"event":"(qualified|eliminated)"' "$tmp/a" | grep -c "\"map\":${m%:*},")
  [ "$n" -eq "${m#*:}" ] || fail "map ${m%:*}: $n results, expected ${m#*:}"
done
grep '"map":3,' "$tmp/a" | grep -q '"event":"eliminated".*"position":1,' || fail "the winner is reported eliminated with position 1"
[ "$(grep -c '"event":"qualified".*"map":3,' "$tmp/a")" -eq 0 ] || fail "nobody qualifies on the last map"

[ "$(status_of b)" -eq 0 ] || fail "second run exits $(status_of b)"
[ "$(checksum "$tmp/a")" = "$(checksum "$tmp/b")" ] || fail "the same seed gives another checksum"
[ "$(status_of c)" -eq 0 ] || fail "other seed exits $(status_of c)"
[ "$(checksum "$tmp/a")" != "$(checksum "$tmp/c")" ] || fail "another seed gives the same checksum"

[ "$(status_of d)" -eq 0 ] || fail "recording run exits $(status_of d)"
[ "$(checksum "$tmp/d")" = "$(checksum "$tmp/a")" ] || fail "recording changes the match"
sed '700s/"input":"870[0-9]"/"input":"8701"/' "$tmp/rec" > "$tmp/rec2"  # dash held on one tick
( "$match" --replay "$tmp/rec" --json > "$tmp/e" 2> "$tmp/e.err"; echo $? > "$tmp/e.status" ) &
( "$match" --replay "$tmp/rec2" > /dev/null 2>&1; echo $? > "$tmp/e2.status" ) &
wait
[ "$(status_of e)" -eq 0 ] || fail "replay exits $(status_of e) ($(cat "$tmp/e.err"))"
[ "$(checksum "$tmp/e")" = "$(checksum "$tmp/a")" ] || fail "the replay ends on another checksum"
[ "$(status_of e2)" -eq 1 ] || fail "a changed recording must end in a mismatch (exit 1)"

[ "$(status_of f)" -eq 0 ] || fail "sync test exits $(status_of f) ($(cat "$tmp/f.err"))"
[ "$(checksum "$tmp/f")" = "$(checksum "$tmp/a")" ] || fail "the sync test changes the checksum"

# Shorter matches: the winner is position 1 of the last map (qualified there), and its line says so.
# A map nobody finishes (twenty idle humans) ends on the map time-out, and so does the match.
sed 's/"MatchTimeout": *[0-9]*/"MatchTimeout": 5/' "$(dirname "$0")/../../content/settings/GameSettings.json" > "$tmp/settings.json"
n=0
for short in RaceMeadow RaceMeadow,EliminationPit; do
  n=$((n + 1))
  ( "$match" --maps "$short" --humans 0 --seed 3 --json > "$tmp/s$n" 2> "$tmp/s$n.err"; echo $? > "$tmp/s$n.status" ) &
  ( "$match" --maps "$short" --humans 20 --human-input idle --settings "$tmp/settings.json" --max-ticks 4000 --json \
      > "$tmp/i$n" 2> "$tmp/i$n.err"; echo $? > "$tmp/i$n.status" ) &
done
( "$match" --maps RaceMeadow,EliminationPit --humans 0 --seed 3 > "$tmp/t"; echo $? > "$tmp/t.status" ) &
wait
n=0
for short in RaceMeadow RaceMeadow,EliminationPit; do
  n=$((n + 1))
  last=$(( $(echo "$short" | tr ',' '\n' | wc -l) - 1 ))
  [ "$(status_of s$n)" -eq 0 ] || fail "$short exits $(status_of s$n) ($(cat "$tmp/s$n.err"))"
  best=$(grep "\"map\":$last," "$tmp/s$n" | grep '"event":"qualified"' | grep '"position":1,' | sed -n 's/.*"name":"\([^"]*\)".*/\1/p')
  [ -n "$best" ] || fail "$short: nobody qualified first on the last map"
  grep "\"name\":\"$best\"" "$tmp/s$n" | grep "\"map\":$last," | grep -q '"winner":true' || fail "$short: the winner's line is not marked"
  summary "$tmp/s$n" | grep -q "\"winner\":{\"name\":\"$best\"" || fail "$short: the winner is not $best: $(summary "$tmp/s$n")"
  [ "$(grep -c '"winner":true' "$tmp/s$n")" -eq 1 ] || fail "$short: more than one winner"
  [ "$(status_of i$n)" -eq 0 ] || fail "$short with idle humans exits $(status_of i$n) ($(cat "$tmp/i$n.err"))"
  grep -q '"event":"timed_out"' "$tmp/i$n" || fail "$short: no time-out reported"
  summary "$tmp/i$n" | grep -q '"winner":{"name":"Human [0-9]*"' || fail "$short: no winner after the time-out"
done
[ "$(status_of t)" -eq 0 ] || fail "text output exits $(status_of t)"
grep -q '^tick [0-9]*, map 2: won the match #1 slot [0-9]* ' "$tmp/t" || fail "the winner's text line: $(grep '#1 ' "$tmp/t")"

# A player record whose name is not UTF-8 ("\xC3(") is refused by the simulation like one that does not
# decode: the replay goes on without that player (so it ends on another checksum) and prints JSON.
"$match" --maps Tutorial --humans 1 --record "$tmp/tutorial" > /dev/null 2>&1 || fail "the tutorial recording exits $?"
sed -E 's/"player":"([0-9a-f]{16})[0-9a-f]*"/"player":"\10400865102"/' "$tmp/tutorial" > "$tmp/tutorial2"
grep -q '"player":"[0-9a-f]*0400865102"' "$tmp/tutorial2" || fail "no player record to change"
"$match" --replay "$tmp/tutorial2" --json > "$tmp/g" 2> "$tmp/g.err"; status=$?
[ $status -eq 1 ] || fail "a name that is not UTF-8 replays with exit $status, expected 1 ($(cat "$tmp/g.err"))"
summary "$tmp/g" | grep -q '^{"checksum":"[0-9a-f]*",.*"winner":null}$' || fail "the replay summary: $(cat "$tmp/g")"

"$match" --list-maps > "$tmp/maps" || fail "--list-maps exits $?"
grep -qx 'RaceMeadow Race 1111' "$tmp/maps" || fail "RaceMeadow missing from $(cat "$tmp/maps")"
grep -qx 'EliminationPit Elimination 1111' "$tmp/maps" || fail "EliminationPit missing"
grep -qx 'Tutorial Race 0000 tutorial' "$tmp/maps" || fail "the tutorial line"

"$match" --maps Tutorial --humans 1 --max-ticks 5 > /dev/null 2>&1; [ $? -eq 3 ] || fail "--max-ticks running out exits 3"
for bad in "--maps Nowhere" "--maps RaceMeadow,RaceMeadow" "--maps RaceMeadow --humans 21" "--maps RaceMeadow --human-input fly" \
           "--maps RaceMeadow --humans 0 --dev-commands" "--maps Tutorial,RaceMeadow" "--replay $tmp/missing" "--frobnicate" \
           "--maps RaceMeadow --room r" "--maps RaceMeadow --create" "--maps RaceMeadow --connect 127.0.0.1:9 --view" \
           "--maps RaceMeadow --connect 127.0.0.1:9 --screenshot 5:$tmp/x.png" "--maps RaceMeadow --connect 127.0.0.1:9 --record $tmp/r"; do
  # shellcheck disable=SC2086
  "$match" $bad > /dev/null 2> "$tmp/err"; status=$?
  [ $status -eq 2 ] || fail "'$bad' exits $status, expected 2"
  [ -s "$tmp/err" ] || fail "'$bad' says nothing"
done
echo "lattice-match command line: all cases passed"
