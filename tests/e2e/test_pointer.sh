#!/usr/bin/env bash
# The pointer is hidden over the full-screen picture, where the mouse does nothing, and
# shown over a window, which the mouse drags; it comes back once the program has ended.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
pointer() { python3 "$here/pointer.py"; }

export XVFB_SCREEN=1400x1000x24
start_xvfb
cd "$E2E_TMP"
xdotool mousemove 300 300
[ "$(pointer)" = shown ] || fail "no pointer over the bare screen: cannot tell"
for words in "" "wnd"; do
    "$prog" $words 1=ai 2=ai >out.txt 2>&1 &
    pid=$!
    track_pid $pid
    wait_until 10 window_id || fail "no window ($words): $(cat out.txt)"
    sleep 0.5
    xdotool mousemove 310 310  # over the picture in either case
    sleep 0.2
    seen=$(pointer)
    want=hidden
    [ -z "$words" ] || want=shown
    [ "$seen" = "$want" ] || fail "pointer $seen over the ${words:-full-screen} picture"
    xdotool key Escape
    wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
    xdotool mousemove 300 300
    sleep 0.2
    [ "$(pointer)" = shown ] || fail "the pointer stays hidden after the ${words:-full-screen} game"
    echo "pointer $seen over the ${words:-full-screen} picture" >&2
done
echo "pointer test passed"
