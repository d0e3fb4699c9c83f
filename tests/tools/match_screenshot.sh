#!/bin/sh
# lattice-match draws a match without a display: the screenshot of a tick is a PNG of the window's size.
match="$1"
out="${TMPDIR:-/tmp}/lattice-match-shot-$$.png"
SDL_VIDEODRIVER=offscreen "$match" --maps RaceMeadow --max-ticks 200 --screenshot 120:"$out" >/dev/null || true
[ -s "$out" ] || { echo "FAIL: no screenshot written"; exit 1; }
head -c 8 "$out" | od -An -c | grep -q 'P   N   G' || { echo "FAIL: not a PNG"; exit 1; }
size=$(od -An -tu1 -j16 -N8 "$out" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
rm -f "$out"
[ "$size" = "1280x720" ] || { echo "FAIL: picture is $size"; exit 1; }
echo "lattice-match screenshot: 1280x720 PNG"
