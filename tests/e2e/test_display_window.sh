#!/usr/bin/env bash
# The platform's window, keyboard and event loop under Xvfb, driven through the display
# probe: a borderless 640 x 480 window at the top-left showing the presented picture,
# input states from the bound keys only while focused, typed Esc, dragging with edge snaps,
# and the full-screen picture scaled by a whole factor and centred on black.
#
#   test_display_window.sh PATH-OF-VARNOK
#
# The probe is looked for beside the build's program
# (build/<dir>/tests/probes/display_probe) unless VARNOK_DISPLAY_PROBE names it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

probe=${VARNOK_DISPLAY_PROBE:-$(dirname "$1")/../../tests/probes/display_probe}
[ -x "$probe" ] || fail "display probe not found at $probe"

log="$E2E_TMP/probe.log"
shot="$E2E_TMP/shot.png"

# start_probe ARGS...: runs the probe, logging its events, and waits for its window.
start_probe() {
    : >"$log"
    # appending, so that emptying the log between checks leaves no hole in it
    "$probe" "$@" >>"$log" 2>&1 &
    PROBE_PID=$!
    track_pid "$PROBE_PID"
    wait_until 20 window_id || fail "no probe window: $(cat "$log")"
    WIN=$(window_id)
}
logged() { grep -qx "$1" "$log"; }
window_at() { [ "$(window_geometry "$1" | cut -d' ' -f1,2)" = "$2 $3" ]; }
expect_logged() { wait_until 10 logged "$1" || fail "never logged '$1'; log: $(tr '\n' '|' <"$log")"; }
stop_probe() {
    xdotool key Escape
    wait_until 10 bash -c "! kill -0 $PROBE_PID 2>/dev/null" || fail "probe did not end on Esc"
    wait "$PROBE_PID" || fail "probe failed: $(cat "$log")"
    logged "end match" || fail "Esc did not end the match"
}
# expect_pixels FILE "x y r,g,b" ...
expect_pixels() {
    local file=$1 point x y want got
    shift
    for point in "$@"; do
        read -r x y want <<<"$point"
        got=$(pixel "$file" "$x" "$y")
        [ "$got" = "$want" ] || fail "pixel ($x, $y) is $got, expected $want"
    done
}

start_xvfb

echo "== windowed: place, border, picture"
start_probe wnd
read -r x y w h border <<<"$(window_geometry "$WIN")"
[ "$x $y $w $h $border" = "0 0 640 480 0" ] || fail "window geometry $x $y $w $h border $border"
hints=$(xprop -id "$WIN" _MOTIF_WM_HINTS)
# flags 0x2 (decorations given), decorations 0: no border or title for a window manager.
[[ "$hints" == *"= 0x2, 0x0, 0x0"* ]] || fail "no borderless hints: $hints"
expect_logged "active 1"
screenshot "$shot"
expect_pixels "$shot" "0 0 255,255,255" "1 1 255,0,0" "319 239 255,0,0" "320 0 0,255,0" \
    "0 240 0,0,255" "639 479 255,0,0" "638 479 255,255,255" "640 0 0,0,0" "0 480 0,0,0"

echo "== keyboard: bound keys feed their input states"
while read -r key state; do
    xdotool keydown "$key"
    expect_logged "state $state 1"
    xdotool keyup "$key"
    expect_logged "state $state 0"
    : >"$log"
done <<'EOF'
w 0
s 1
a 2
d 3
space 4
Up 5
Down 6
Left 7
Right 8
Return 9
KP_Enter 9
EOF

echo "== keyboard: keypad arrows and unbound keys feed nothing"
for key in KP_Up KP_Down KP_Left KP_Right q; do
    xdotool keydown "$key"
    xdotool keydown w  # a marker: once its state shows, the key before it was seen too
    expect_logged "state 0 1"
    xdotool keyup w keyup "$key"
    expect_logged "state 0 0"
    if grep -v '^state 0 ' "$log" | grep -q '^state '; then
        fail "$key fed an input state: $(tr '\n' '|' <"$log")"
    fi
    : >"$log"
done

echo "== keyboard: every state off without the focus"
xdotool keydown w
expect_logged "state 0 1"
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
xdotool windowfocus "$root"
expect_logged "active 0"
expect_logged "state 0 0"
xdotool windowfocus "$WIN"
expect_logged "active 1"
xdotool keyup w
: >"$log"

echo "== keyboard and focus after the display server was quiet"
# A short press after a second or more with nothing from the server is still seen by the
# steps while it lasts (taken up only at a later event pump, the press and the release
# would come together and no step would see the key down); so is a focus change.
for pause in 1.3 0.7 1.1; do
    sleep "$pause"
    xdotool keydown w
    sleep 0.15
    xdotool keyup w
    expect_logged "state 0 1"
    expect_logged "state 0 0"
    : >"$log"
done
sleep 1.3
xdotool windowfocus "$root"
expect_logged "active 0"
sleep 1.3
xdotool windowfocus "$WIN"
expect_logged "active 1"
: >"$log"

echo "== typed characters"
xdotool type "xY"
expect_logged "key 120"
expect_logged "key 89"

echo "== dragging the window by its picture"
# press at (100, 100); each move is relative to the window, which follows the pointer
while read -r tox toy wantx wanty; do
    xdotool mousemove 100 100 mousedown 1
    xdotool mousemove "$tox" "$toy"
    wait_until 10 window_at "$WIN" "$wantx" "$wanty" ||
        fail "drag to ($tox, $toy): window at $(window_geometry "$WIN"), expected $wantx $wanty"
    xdotool mouseup 1
    # back to the corner for the next case
    xdotool mousemove $((wantx + 100)) $((wanty + 100)) mousedown 1 mousemove 100 100 mouseup 1
    wait_until 10 window_at "$WIN" 0 0 ||
        fail "window did not return to the corner"
done <<'EOF'
300 250 200 150
474 100 374 0
475 100 384 0
100 378 0 278
100 379 0 288
105 105 0 0
EOF
stop_probe

echo "== full screen: picture centred unscaled on 1024 x 768"
start_probe
read -r x y w h border <<<"$(window_geometry "$WIN")"
[ "$x $y $w $h" = "0 0 1024 768" ] || fail "full-screen geometry $x $y $w $h"
expect_logged "active 1"
screenshot "$shot"
expect_pixels "$shot" "191 144 0,0,0" "192 143 0,0,0" "192 144 255,255,255" "193 145 255,0,0" \
    "831 623 255,0,0" "832 623 0,0,0" "0 0 0,0,0" "1023 767 0,0,0"
stop_probe

echo "== full screen: picture doubled on 1600 x 1200"
XVFB_SCREEN=1600x1200x24 start_xvfb
start_probe
read -r x y w h border <<<"$(window_geometry "$WIN")"
[ "$x $y $w $h" = "0 0 1600 1200" ] || fail "full-screen geometry $x $y $w $h"
expect_logged "active 1"
screenshot "$shot"
expect_pixels "$shot" "159 120 0,0,0" "160 120 255,255,255" "161 121 255,255,255" \
    "162 122 255,0,0" "1438 1078 255,0,0" "1439 1079 255,0,0" "1440 1079 0,0,0" \
    "1437 1077 255,255,255"
stop_probe

echo "PASS"
