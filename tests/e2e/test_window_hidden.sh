#!/usr/bin/env bash
# In a window, the computer against itself: hiding the window, or minimising it, does not
# stop the match. Steps go on at their pace while nothing of the window can be seen, and the
# picture shown again is the match as it has gone on meanwhile.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")

start_xvfb
cd "$E2E_TMP"
trap 'status=$?; [ $status -eq 0 ] || cat "$E2E_TMP/out.txt" >&2; e2e_cleanup; exit $status' EXIT
VARNOK_SEED=9 VARNOK_STATS=1 "$prog" wnd 1=ai 2=ai ai 10 >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out.txt)"
id=$(window_id)
sleep 1

picture() { screenshot "$1.png" && convert "$1.png" -crop 640x480+0+0 +repage "$1.png"; }
changed() { compare -metric AE "$1.png" "$2.png" null: 2>&1 || true; }
# What a window manager does to minimise a window: marks it hidden, then unmaps it.
minimise() {
    xprop -id "$id" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN
    xdotool windowunmap "$id"
}
restore() {
    xprop -id "$id" -remove _NET_WM_STATE
    xdotool windowmap "$id"
}
hide() { xdotool windowunmap "$id"; }
show() { xdotool windowmap "$id"; }

for way in hide minimise; do
    echo "== $way"
    picture "$way-before"
    case $way in
        hide) hide ;;
        minimise) minimise ;;
    esac
    sleep 2
    case $way in
        hide) show ;;
        minimise) restore ;;
    esac
    sleep 0.3
    # Shown again, it shows the match that went on, and goes on showing it.
    picture "$way-after"
    [ "$(changed "$way-before" "$way-after")" -gt 50 ] || fail "$way: the same picture as before"
    sleep 0.3
    picture "$way-later"
    [ "$(changed "$way-after" "$way-later")" -gt 50 ] || fail "$way: the picture stands still"
done

xdotool windowfocus "$id"
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
wait "$pid" || fail "exit status $?"
# No pause between steps anywhere near the 2 s the window was away each time, and the pace
# of 52.6 steps a second over the whole run.
read -r steps seconds longest < <(sed -nE 's/^varnok: steps ([0-9]+), seconds ([0-9.]+),.* max ([0-9.]+) ms$/\1 \2 \3/p' out.txt)
[ -n "$steps" ] || fail "no step figures: $(cat out.txt)"
python3 - "$steps" "$seconds" "$longest" <<'PY' || fail "the match did not keep its pace while the window was away"
import sys
steps, seconds, longest = (float(v) for v in sys.argv[1:])
print(f"{steps:.0f} steps in {seconds:.2f} s ({steps / seconds:.1f} a second), longest pause {longest:.0f} ms")
sys.exit(not (steps >= seconds * 48 and longest < 250))
PY
echo "hidden window test passed"
