#!/usr/bin/env bash
# What the window shows after each present is the frame, pixel for pixel: random changes,
# named by rectangles that cover them loosely, read back from the X server after every
# present; in a window, and full screen scaled by 2 and centred on black.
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

start_xvfb
out=$("$check" wnd frames 400 seed 1 2>&1) || fail "window: $out"
echo "window: $out"

XVFB_SCREEN=1400x1000x24 start_xvfb
out=$("$check" frames 120 seed 2 2>&1) || fail "full screen: $out"
echo "full screen: $out"
