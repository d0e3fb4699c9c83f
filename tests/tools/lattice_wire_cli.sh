#!/bin/sh
# The lattice-wire command line: outputs, exit codes, negative numbers.
wire="$1"
fail() { echo "FAIL: $*"; exit 1; }
expect_out() { expected="$1"; shift; got=$("$@" 2>/dev/null) || fail "$* exited $?"; [ "$got" = "$expected" ] || fail "$*: got '$got', expected '$expected'"; }
expect_status() { status="$1"; shift; "$@" >/dev/null 2>/tmp/lattice-wire-err.$$; got=$?; [ "$got" = "$status" ] || fail "$*: status $got, expected $status"; }

expect_out 135 "$wire" direction encode 1 0
expect_out 46 "$wire" direction encode -1 0
expect_out 90 "$wire" direction encode -- 0 -1
expect_out 145 "$wire" direction encode 0.9 0.3
expect_out "-1 1" "$wire" direction decode 17
expect_out "0 0" "$wire" direction decode 0
hex=$(echo '{"Seed": -1, "IsTutorial": true}' | "$wire" encode runtime-config) || fail "encode"
[ ${#hex} -eq 204 ] || fail "102 bytes expected, got ${#hex} hex digits"
json=$("$wire" decode runtime-config "$hex") || fail "decode"
again=$(echo "$json" | "$wire" encode runtime-config) || fail "re-encode"
[ "$again" = "$hex" ] || fail "decode output does not encode to the same bytes"

expect_status 2 "$wire" decode runtime-config zz
expect_status 2 "$wire" decode runtime-config 00ff
expect_status 2 "$wire" decode nothing 00
expect_status 2 "$wire" direction decode 181
expect_status 2 "$wire" direction encode one 0
# A peer's name that is not UTF-8 ("\xC3(") is refused like a record that does not decode.
expect_status 2 "$wire" decode runtime-player 07000000000000000400865102
grep -qx 'lattice-wire: cannot decode runtime-player: text is not valid UTF-8 (byte 0)' /tmp/lattice-wire-err.$$ ||
  fail "a name that is not UTF-8: $(cat /tmp/lattice-wire-err.$$)"
expect_status 2 "$wire" frobnicate
[ "$(wc -l < /tmp/lattice-wire-err.$$)" -eq 1 ] || fail "errors are one line"
echo '{"Seed": ' | "$wire" encode runtime-config >/dev/null 2>&1; [ $? -eq 2 ] || fail "bad JSON must exit 2"
echo '{"Seed": 1e999}' | "$wire" encode runtime-config >/dev/null 2>&1; [ $? -eq 2 ] || fail "a number past every range must exit 2"
rm -f /tmp/lattice-wire-err.$$
echo "lattice-wire command line: all cases passed"
