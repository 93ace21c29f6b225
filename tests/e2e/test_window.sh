#!/usr/bin/env bash
# The real program in a window under Xvfb: placement, first frame, driving, turning,
# dragging with snapping, and Esc writing the result line.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shot() { python3 "$here/shot.py" "$@"; }

start_xvfb
cd "$E2E_TMP"
trap 'cat "$E2E_TMP/out.txt" >&2 2>/dev/null; e2e_cleanup' EXIT
VARNOK_SEED=7 "$prog" wnd >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window"
id=$(window_id)
sleep 0.5

read -r x y w h border < <(window_geometry "$id")
[ "$x $y $w $h" = "0 0 640 480" ] || fail "window at $x,$y size ${w}x$h"
[ "$border" = 0 ] || fail "border width $border"
# No decoration: the motif hints ask for none (SDL writes them only for a borderless window).
xprop -id "$id" _MOTIF_WM_HINTS | grep -q '= 0x2, 0x0, 0x0' || fail "window is decorated: $(xprop -id "$id" _MOTIF_WM_HINTS)"

screenshot first.png
# Status bar: the title's yellow ground at the top left, and the white life text.
[ "$(pixel first.png 330 30)" != "0,0,0" ] || fail "no status bar"
[ "$(shot first.png count 255 255 255 60 198 58 240 72)" -gt 5 ] || fail "no life text for player 1"
# Tanks at their starting places: red hull around (30, 130), blue hull around (610, 450).
read -r rx ry rn < <(shot first.png centroid 180 2 20 40 10 110 60 160)
read -r bx by bn < <(shot first.png centroid 0 0 255 40 580 420 640 480)
[ "$rn" -gt 20 ] && [ "$bn" -gt 20 ] || fail "tanks not found ($rn red, $bn blue pixels)"
python3 -c "import sys; sys.exit(not (abs($rx-30)<4 and abs($ry-130)<4 and abs($bx-610)<4 and abs($by-450)<4))" ||
    fail "tanks at ($rx,$ry) and ($bx,$by)"

# A and D turn on the spot: the picture changes, the centre stays.
convert first.png -crop 30x30+15+115 +repage before.png
xdotool keydown a; sleep 0.4; xdotool keyup a
sleep 0.2
screenshot turned.png
convert turned.png -crop 30x30+15+115 +repage after.png
read -r tx ty tn < <(shot turned.png centroid 180 2 20 40 10 110 60 160)
python3 -c "import sys; sys.exit(not (abs($tx-30)<3 and abs($ty-130)<3))" || fail "turning moved the tank to ($tx,$ty)"
[ "$(compare -metric AE before.png after.png null: 2>&1 || true)" -gt 20 ] || fail "A did not turn the tank"
xdotool keydown d; sleep 0.4; xdotool keyup d
sleep 0.2

# W drives along heading 96: down and to the right, equally far each way.
screenshot start.png
read -r sx sy sn < <(shot start.png centroid 180 2 20 40 0 100 640 480)
xdotool keydown w; sleep 0.6; xdotool keyup w
sleep 0.2
screenshot driven.png
read -r dx dy dn < <(shot driven.png centroid 180 2 20 40 0 100 640 480)
python3 - "$sx" "$sy" "$dx" "$dy" <<'PY' || fail "W moved the tank from ($sx,$sy) to ($dx,$dy)"
import sys
sx, sy, dx, dy = map(float, sys.argv[1:])
mx, my = dx - sx, dy - sy
sys.exit(not (mx > 15 and my > 15 and abs(mx - my) < 4))
PY

# Dragging: the window follows the pointer and snaps to the right and bottom edges of the
# 1024 x 768 screen within 10 pixels.
drag() {  # from absolute (x1,y1) to (x2,y2)
    xdotool mousemove "$1" "$2"; sleep 0.1
    xdotool mousedown 1; sleep 0.1
    xdotool mousemove "$3" "$4"; sleep 0.2
    xdotool mouseup 1; sleep 0.2
}
place() { read -r x y _ < <(window_geometry "$id"); echo "$x $y"; }
drag 100 200 474 200
[ "$(place)" = "374 0" ] || fail "drag to left 374 gave $(place)"
drag 474 200 475 200
[ "$(place)" = "384 0" ] || fail "drag to left 375 gave $(place)"
drag 484 200 484 478
[ "$(place)" = "384 278" ] || fail "drag to top 278 gave $(place)"
drag 484 478 484 479
[ "$(place)" = "384 288" ] || fail "drag to top 279 gave $(place)"
drag 500 300 109 300
[ "$(place)" = "0 288" ] || fail "drag to left -7 gave $(place)"

# Esc writes the result line and ends the program.
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
printf 'VARNOK WARS LOG\r\nPlayer 1 v/s Player 2 ||| scores: 0 / 0\r\n' >expected.txt
cmp -s wars.txt expected.txt || fail "log: $(od -c wars.txt | head)"
[ ! -e wars.old ] || fail "wars.old left behind"
echo "window test passed"
