#!/usr/bin/env bash
# Dragging the window by its picture keeps the pressed point exactly under the pointer: for
# moves of a pixel or two, for a steady drag of many small moves, and for long moves, with
# the pointer stopping anywhere along the way.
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
