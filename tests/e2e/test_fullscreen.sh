#!/usr/bin/env bash
# Without `wnd`: desktop full screen, the picture scaled by the largest whole factor that
# fits and centred on black; the screen's mode stays as it was.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shot() { python3 "$here/shot.py" "$@"; }

export XVFB_SCREEN=1400x1000x24   # factor 2: 1280 x 960 at (60, 20)
start_xvfb
cd "$E2E_TMP"
VARNOK_SEED=7 "$prog" >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out.txt)"
sleep 0.8
screenshot full.png
dims=$(xdpyinfo | sed -n "s/ *dimensions: *\([0-9x]*\) pixels.*/\1/p")
[ "$dims" = 1400x1000 ] || fail "the screen's mode changed to $dims"
# Black margins around the picture.
for p in "30 500" "1370 500" "700 10" "700 990"; do
    [ "$(pixel full.png $p)" = "0,0,0" ] || fail "margin at $p is $(pixel full.png $p)"
done
# The status bar's yellow title ground at (20, 10) of the picture lands at (60+40, 20+20),
# and whole pixels are doubled: the red tank's 2 x 2 blocks around (60+60, 20+260).
[ "$(pixel full.png 100 40)" != "0,0,0" ] || fail "no status bar at the scaled place"
read -r rx ry rn < <(shot full.png centroid 180 2 20 40 80 220 160 320)
python3 -c "import sys; sys.exit(not (abs($rx-120)<6 and abs($ry-280)<6 and $rn > 80))" ||
    fail "red tank at ($rx,$ry) with $rn pixels, expected about (120,280) scaled by 2"
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
echo "full-screen test passed"
