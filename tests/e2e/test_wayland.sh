#!/usr/bin/env bash
# On a Wayland desktop (weston, drawn into Xvfb): with only WAYLAND_DISPLAY set the game
# runs natively on Wayland on every way of presenting, in a window and in full screen, its
# picture shown and moving, at 52.6 steps a second (a present that would wait for the
# compositor never holds a step back); where DISPLAY is set too it runs through XWayland.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shot() { python3 "$here/shot.py" "$@"; }
command -v weston >/dev/null || skip "weston is not installed (tools/deps.sh test installs it)"

export XVFB_SCREEN=1280x1024x24
start_xvfb
x_display=$DISPLAY
start_weston
socket=$WESTON_SOCKET
xwayland=$XWAYLAND_DISPLAY
cd "$E2E_TMP"
export VARNOK_STATS=1 VARNOK_SEED=3

# Runs the game with "ENV... -- WORDS..." for a few seconds, checks that its picture shows
# on weston's screen and moves, ends it with SIGTERM and checks its pace.
run_game() {
    local envs=() label=$1
    shift
    while [ "$1" != -- ]; do
        envs+=("$1")
        shift
    done
    shift
    env "${envs[@]}" "$prog" "$@" 1=ai 2=ai >out.txt 2>&1 &
    local pid=$!
    track_pid $pid
    sleep 2.5
    DISPLAY=$x_display screenshot a.png
    sleep 0.5
    DISPLAY=$x_display screenshot b.png
    sleep 2
    kill -TERM $pid
    wait_until 5 bash -c "! kill -0 $pid" || fail "$label: SIGTERM did not end the program"
    local status=0
    wait $pid || status=$?
    [ "$status" = 0 ] || fail "$label: exit status $status: $(cat out.txt)"
    # The title's yellow ground is on the screen, and the tanks move between the two shots.
    local yellow
    yellow=$(shot a.png count 255 254 0 30)
    [ "$yellow" -gt 5000 ] || fail "$label: the picture is not shown ($yellow title pixels)"
    [ "$(compare -metric AE a.png b.png null: 2>&1 || true)" != 0 ] || fail "$label: the picture stands still"
    local pace
    pace=$(sed -n 's/^varnok: steps [0-9]*, seconds [0-9.]*, steps\/s \([0-9.]*\),.*/\1/p' out.txt)
    [ -n "$pace" ] || fail "$label: no statistics: $(cat out.txt)"
    python3 -c "import sys; sys.exit(not 52.3 <= $pace <= 52.9)" ||
        fail "$label: $pace steps a second: $(grep '^varnok: steps' out.txt)"
    echo "$label: $(grep '^varnok: steps' out.txt)" >&2
}

wayland=(-u DISPLAY "WAYLAND_DISPLAY=$socket")
for present in surface renderer renderer-vsync; do
    run_game "native Wayland, $present, window" "${wayland[@]}" "VARNOK_PRESENT=$present" -- wnd
done
run_game "native Wayland, renderer-vsync, full screen" "${wayland[@]}" VARNOK_PRESENT=renderer-vsync --

# Both set: the window is an X window on XWayland.
env "DISPLAY=$xwayland" "WAYLAND_DISPLAY=$socket" "$prog" wnd 1=ai 2=ai >out.txt 2>&1 &
pid=$!
track_pid $pid
DISPLAY=$xwayland wait_until 10 window_id || fail "with DISPLAY set, no window on XWayland: $(cat out.txt)"
kill -TERM $pid
wait_until 5 bash -c "! kill -0 $pid" || fail "SIGTERM did not end the XWayland game"
echo "wayland test passed"
