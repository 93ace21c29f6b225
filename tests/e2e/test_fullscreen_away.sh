#!/usr/bin/env bash
# Full screen, the computer against itself: while the player has switched away (another
# window has the focus, or the game's window is hidden), the picture stands still and no
# step runs; once the game's window is active again the match goes on from where it stood.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shot() { python3 "$here/shot.py" "$@"; }

start_xvfb
cd "$E2E_TMP"
trap 'status=$?; [ $status -eq 0 ] || cat "$E2E_TMP/out.txt" >&2; e2e_cleanup; exit $status' EXIT
VARNOK_SEED=5 VARNOK_STATS=1 "$prog" 1=ai 2=ai ai 10 >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window: $(cat out.txt)"
id=$(window_id)
# Another program's small window in a corner of the screen, to switch to.
xev -geometry 40x40+0+0 -name other >/dev/null 2>&1 &
track_pid $!
wait_until 10 window_id other || fail "the other window did not open"
other=$(window_id other)
xdotool windowfocus "$id"
sleep 1

# The 640 x 480 picture, unscaled and centred on 1024 x 768.
picture() { screenshot "$1.png" && convert "$1.png" -crop 640x480+192+144 +repage "$1.png"; }
changed() { compare -metric AE "$1.png" "$2.png" null: 2>&1 || true; }
# Time spent switched away, in seconds.
away_total=0
away() { away_since=$(date +%s.%N); }
back() { away_total=$(python3 -c "print($away_total + $(date +%s.%N) - $away_since)"); }

picture run1
sleep 0.5
picture run2
[ "$(changed run1 run2)" -gt 50 ] || fail "the match does not run while the window is active"

# stands_still NAME: the picture must stand still for 1.5 s
stands_still() {
    picture "$1-a"
    sleep 1.5
    picture "$1-b"
    [ "$(changed "$1-a" "$1-b")" = 0 ] ||
        fail "$1: $(changed "$1-a" "$1-b") pixels changed while switched away"
}
# goes_on NAME: active again, the match goes on
goes_on() {
    sleep 0.4
    picture "$1-c"
    [ "$(changed "$1-b" "$1-c")" -gt 50 ] || fail "$1: the match did not go on once active again"
}

echo "== focus on another window"
away
xdotool windowfocus "$other"
sleep 0.3
stands_still focus
xdotool windowfocus "$id"
back
goes_on focus

echo "== the window hidden, shown again, then active again"
away
xdotool windowunmap "$id"
sleep 1.5
xdotool windowmap "$id"
sleep 0.3
# Shown again but not yet active: the last frame is back on the screen and stands still.
stands_still hidden
xdotool windowfocus "$id"
back
goes_on hidden

xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the program"
wait "$pid" || fail "exit status $?"
# Steps ran at their pace while the window was active and not at all while switched away:
# over the time from the first step to the last, less the time away, 52.6 steps a second
# (within half a second each way for the moments of switching).
read -r steps seconds longest < <(sed -nE 's/^varnok: steps ([0-9]+), seconds ([0-9.]+),.* max ([0-9.]+) ms$/\1 \2 \3/p' out.txt)
[ -n "$steps" ] || fail "no step figures: $(cat out.txt)"
python3 - "$steps" "$seconds" "$away_total" "$longest" <<'PY' || fail "steps do not match the time the window was active"
import sys
steps, seconds, away, longest = (float(v) for v in sys.argv[1:])
active = seconds - away
print(f"{steps:.0f} steps in {seconds:.2f} s, {away:.2f} s of it switched away; longest pause {longest:.0f} ms")
sys.exit(not ((active - 0.5) * 50 <= steps <= (active + 0.5) * 52.7 and longest >= 1500))
PY
echo "full-screen switch-away test passed"
