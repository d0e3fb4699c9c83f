#!/bin/sh
# The map-baker command line: the shipped maps bake; a broken scene is named with its problem.
baker="$1"
tmp="${TMPDIR:-/tmp}/map-baker-cli.$$"
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$baker" > "$tmp/out" 2> "$tmp/err" || fail "the shipped content exits $? ($(cat "$tmp/err"))"
grep -q '^maps/RaceMeadow: RaceMeadow, Race, 20 start positions' "$tmp/out" || fail "RaceMeadow: $(cat "$tmp/out")"
"$baker" --json > "$tmp/json" || fail "--json exits $?"
grep -q '"map": "maps/EliminationPit", "scene": "EliminationPit", "layout": {"MapType": "Elimination"' "$tmp/json" ||
  fail "EliminationPit as JSON: $(cat "$tmp/json")"

cat > "$tmp/Broken.json" <<'SCENE'
{"scene": "Broken", "level": {"MapType": "Race", "BotHfsmRoot": "bots/Idle"},
 "objects": [{"name": "Start", "tag": "InitialSpawnPoint", "position": [0, 1]}, {"tag": "FinishLine", "position": [9, 0]}]}
SCENE
"$baker" "$tmp/Broken.json" > /dev/null 2> "$tmp/err"; status=$?
[ $status -eq 1 ] || fail "a broken map exits $status, expected 1"
grep -qx 'Broken.json: objects: 1 InitialSpawnPoint objects: a map needs one for each of the 20 player slots' "$tmp/err" ||
  fail "message: $(cat "$tmp/err")"
grep -qx 'Broken.json: objects: no SpawnPoint object: characters could not respawn' "$tmp/err" || fail "message: $(cat "$tmp/err")"
# A start position with a bad number is reported once: the start is still counted.
src="$(dirname "$0")/../../content/maps/RaceMeadow.json"
sed '0,/"tag": "InitialSpawnPoint", "position": \[[^,]*,/s//"tag": "InitialSpawnPoint", "position": [1e5,/' "$src" > "$tmp/BadNumber.json"
"$baker" "$tmp/BadNumber.json" > /dev/null 2> "$tmp/err"; status=$?
[ $status -eq 1 ] || fail "a bad number exits $status, expected 1"
[ "$(wc -l < "$tmp/err")" -eq 1 ] || fail "a bad number gives more than its own message: $(cat "$tmp/err")"
grep -q "position: '1e5' is not a decimal number" "$tmp/err" || fail "message: $(cat "$tmp/err")"
"$baker" "$tmp/NoSuchScene.json" > /dev/null 2>&1; [ $? -eq 2 ] || fail "a missing scene file exits 2"
"$baker" --content "$tmp/none" > /dev/null 2>&1; [ $? -eq 2 ] || fail "a missing content folder exits 2"
echo "map-baker command line: all cases passed"
