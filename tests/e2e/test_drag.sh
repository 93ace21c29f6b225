#!/usr/bin/env bash
# Dragging the window by its picture keeps the pressed point exactly under the pointer,
# however the pointer moves: by absolute positions (as remote desktops, input-sharing tools
# and `xdotool mousemove` move it) and by relative steps (as a mouse does), with a second
# button pressed on the way, drag after drag, in one large jump; for moves of a pixel or
# two, for a steady drag of many small moves, and for long moves, with the pointer stopping
# anywhere along the way.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")

start_xvfb
cd "$E2E_TMP"
trap 'cat "$E2E_TMP/out.txt" >&2 2>/dev/null; e2e_cleanup' EXIT
VARNOK_SEED=3 "$prog" wnd >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window"
id=$(window_id)
sleep 0.5

place() { window_geometry "$id" | cut -d' ' -f1,2; }
pointer() { xdotool getmouselocation | sed 's/x:\([-0-9]*\) y:\([-0-9]*\).*/\1 \2/'; }
# The pressed point (PX, PY) of the picture lies under the pointer.
under_pointer() {
    local px py x y
    read -r px py < <(pointer)
    read -r x y < <(place)
    [ "$((px - x)) $((py - y))" = "$PRESS_X $PRESS_Y" ]
}
expect_under_pointer() {
    wait_until 3 under_pointer ||
        fail "$1: pointer at $(pointer), window at $(place), pressed at $PRESS_X $PRESS_Y"
}
# press X Y: presses at (X, Y) of the picture.
press() {
    local x y
    read -r x y < <(place)
    PRESS_X=$1 PRESS_Y=$2
    xdotool mousemove $((x + $1)) $((y + $2)) sleep 0.1 mousedown 1 sleep 0.1
}
release() { xdotool mouseup 1 sleep 0.2; }

# at X Y WHAT: the window reaches (X, Y); every miss is reported, and the test fails at the
# end of the section, so that one run shows where each step left the window.
misses=0
at() {
    local want="$1 $2"
    shift 2
    if wait_until 2 test "$(place)" = "$want" || [ "$(place)" = "$want" ]; then
        echo "ok   $*: at $want"
    else
        echo "MISS $*: at $(place), not $want" >&2
        misses=$((misses + 1))
    fi
}
check_misses() { [ "$misses" = 0 ] || fail "$misses steps left the window off the pointer"; }
# Absolute moves: the pointer to (X, Y) of the screen.
to() { xdotool mousemove -- "$1" "$2" sleep 0.05; }
by() { xdotool mousemove_relative -- "$1" "$2" sleep 0.05; }

# The window starts in the screen's top-left corner, at (0, 0).
echo "== absolute steps"
press 100 100
for k in 1 2 3 4 5 6 7 8; do
    to $((100 + 10 * k)) $((100 + 10 * k))
    at $((10 * k)) $((10 * k)) "absolute step $k of (10, 10)"
done
release
echo "== relative steps, then a second drag"
press 50 60
for k in 1 2 3 4 5 6 7 8 9 10; do
    by 5 5
    at $((80 + 5 * k)) $((80 + 5 * k)) "relative step $k of (5, 5)"
done
release
press 300 200
by 10 0
at 140 130 "the next drag's step of (10, 0)"
release
echo "== a second button pressed during the drag"
press 200 250
by 10 0
at 150 130 "a step of (10, 0) before the second button"
xdotool mousedown 3 sleep 0.1
at 150 130 "the second button pressed"
by 0 10
at 150 140 "a step of (0, 10) with both buttons held"
read -r x y < <(pointer)
to $((x - 10)) $((y + 5))
at 140 145 "an absolute move by (-10, 5) with both buttons held"
# Either button's release ends the drag.
xdotool mouseup 3 sleep 0.1
by 10 10
at 140 145 "a step after the second button's release"
release
echo "== drag after drag, by absolute and by relative moves"
for k in 1 2 3; do
    press $((100 + 50 * k)) $((90 + 40 * k))
    read -r x y < <(pointer)
    to $((x + 20)) $((y + 10))
    at $((130 + 30 * k)) $((140 + 15 * k)) "drag $k: an absolute move by (20, 10)"
    by 10 5
    at $((140 + 30 * k)) $((145 + 15 * k)) "drag $k: then a relative step of (10, 5)"
    release
done
echo "== a single large jump, each way"
press 320 240
by 100 50
at 330 240 "a relative jump of (100, 50)"
release
press 500 300
read -r x y < <(pointer)
to $((x - 100)) $((y - 50))
at 230 190 "an absolute jump of (-100, -50)"
release
press 10 10
read -r x y < <(pointer)
to $((x - 225)) $((y - 185))
at 0 0 "a jump to within 10 pixels of the corner snaps into it"
release
check_misses

# Away from the edges first, so that no move below snaps.
press 100 100
xdotool mousemove_relative -- 200 150
expect_under_pointer "a long move from the corner"
release
[ "$(place)" = "200 150" ] || fail "the first drag left the window at $(place)"

# Short moves, one at a time, each settling before the next: every one is followed exactly.
press 200 150
for step in "1 0" "0 1" "1 1" "2 0" "0 2" "2 2" "-1 0" "0 -1" "-2 -1" "3 -2"; do
    xdotool mousemove_relative -- $step
    expect_under_pointer "short move by $step"
done
release
# Released, the window stays where it is while the pointer moves on.
before=$(place)
xdotool mousemove_relative -- 5 5 sleep 0.3
[ "$(place)" = "$before" ] || fail "the window moved from $before to $(place) after the release"

# Quick short moves, one straight after the other, each drag pressed soon after the last
# ended: the window stops exactly where the pointer does.
for n in 1 2 3 5; do
    press 300 200
    for _ in $(seq "$n"); do xdotool mousemove_relative 1 1; done
    expect_under_pointer "$n quick moves of one pixel"
    release
done

# A steady drag: many moves of one or two pixels in quick succession; the window ends
# exactly where the pointer stops, and so it does at a pause half-way.
read -r x0 y0 < <(place)
press 320 240
for _ in $(seq 30); do xdotool mousemove_relative 1 1 sleep 0.01; done
expect_under_pointer "half-way through a steady drag"
for _ in $(seq 30); do xdotool mousemove_relative 2 1 sleep 0.01; done
expect_under_pointer "at the end of a steady drag"
release
# 30 moves of (1, 1) and 30 of (2, 1).
[ "$(place)" = "$((x0 + 90)) $((y0 + 60))" ] ||
    fail "the steady drag took the window from $x0 $y0 to $(place)"

# Long moves in one jump, away from the edges so that nothing snaps.
press 100 100
xdotool mousemove_relative -- -150 -100
expect_under_pointer "a long move"
xdotool mousemove_relative -- 200 120
expect_under_pointer "a long move back"
release

# A press at a new point, then short moves again.
press 600 400
xdotool mousemove_relative -- 1 0
expect_under_pointer "a one-pixel move after a new press"
xdotool mousemove_relative -- 0 -1
expect_under_pointer "another one-pixel move"
release

xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
echo "drag test passed"
