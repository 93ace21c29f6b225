#!/usr/bin/env bash
# What the window shows after each present is the frame, pixel for pixel: random changes,
# named by rectangles that cover them loosely, read back from the X server after every
# present; in a window, and full screen scaled by 2 and centred on black. Both go by memory
# shared with the server, whose ring of presents laps many times over the run; a server
# without shared memory gets the same pixels through the connection, and a window on
# XWayland (a Wayland desktop) goes by shared memory as well.
#
#   test_present.sh PATH-OF-VARNOK
#
# The checker is looked for beside the build's program
# (build/<dir>/tests/probes/present_check) unless VARNOK_PRESENT_CHECK names it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

check=${VARNOK_PRESENT_CHECK:-$(dirname "$1")/../../tests/probes/present_check}
[ -x "$check" ] || fail "present checker not found at $check"

# run WHAT WAY ARGS...: the checker's run must end well and by WAY.
run() {
    local what=$1 way=$2 out
    shift 2
    out=$("$check" "$@" 2>&1) || fail "$what: $out"
    echo "$what: $out"
    [[ $out == *"by $way" ]] || fail "$what: presented not by $way: $out"
}

start_xvfb
run window "shared memory" wnd frames 400 seed 1

XVFB_SCREEN=1400x1000x24 start_xvfb
run "full screen" "shared memory" frames 120 seed 2

XVFB_ARGS="-extension MIT-SHM" start_xvfb
run "window, no shared memory" connection wnd frames 150 seed 3

# On a Wayland desktop an X11 program's window is XWayland's, which shares memory too.
XVFB_SCREEN=1280x1024x24 XVFB_ARGS= start_xvfb
start_weston
DISPLAY=$XWAYLAND_DISPLAY run "XWayland window" "shared memory" wnd frames 200 seed 4
