#!/bin/sh
# relay-load: against no server it fails within seconds and says why; against a server it measures.
load="$1"
server="$2"
tmp="${TMPDIR:-/tmp}/relay-load-cli.$$"
mkdir -p "$tmp"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2> /dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A port nobody serves: the server is started on it only afterwards.
"$server" --port 0 --bind 127.0.0.1 > "$tmp/probe.log" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q 'listening on' "$tmp/probe.log" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/probe.log")
[ -n "$port" ] || fail "the relay server did not start: $(cat "$tmp/probe.log")"
kill "$pid"; wait "$pid" 2> /dev/null; pid=""

start=$(date +%s)
"$load" --server "127.0.0.1:$port" --rooms 2 --clients-per-room 2 --seconds 5 > "$tmp/out" 2> "$tmp/err"
status=$?
took=$(( $(date +%s) - start ))
[ $status -eq 1 ] || fail "without a server relay-load exits $status, expected 1"
[ $took -le 8 ] || fail "without a server relay-load took $took s"
grep -q "no client reached the relay server at 127.0.0.1:$port: .*(ConnectFailed)" "$tmp/err" || fail "no cause: $(cat "$tmp/err")"

"$server" --port "$port" --bind 127.0.0.1 > "$tmp/server.log" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q 'listening on' "$tmp/server.log" && break; sleep 0.1; done
"$load" --server "127.0.0.1:$port" --rooms 1 --clients-per-room 2 --seconds 1 > "$tmp/out" 2> "$tmp/err" \
  || fail "against a server relay-load exits $? ($(cat "$tmp/err"))"
grep -q '^rooms held: 1/1$' "$tmp/out" || fail "$(cat "$tmp/out")"
echo "relay-load command line: all cases passed"
