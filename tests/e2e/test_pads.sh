#!/usr/bin/env bash
# Game controllers in the real game under Xvfb: SDL's virtual controllers, attached inside
# the game's own process by tests/probes/pad_driver, drive the tanks. One connected during
# the match drives red; the stick's dead zone, the stick and the d-pad, fire by the south
# button and by the right trigger; the keyboard beside it; a second one drives blue; a
# removed one leaves its tank standing; nothing counts while the window is in the
# background; Back ends the match as Esc does. With one player at the machine, a second
# controller drives nothing until the first is pulled out, and then at once. A last run
# against the computer checks the rumble when red is hit (short) and destroyed (long).
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
driver=${VARNOK_PAD_DRIVER:-$(dirname "$prog")/../../tests/probes/pad_driver}
[ -x "$driver" ] || fail "pad driver not found at $driver"
shot() { python3 "$here/shot.py" "$@"; }

start_xvfb
cd "$E2E_TMP"
on_exit() {
    local status=$?
    if [ "$status" != 0 ]; then
        echo "--- the game's output:" >&2
        cat "$E2E_TMP"/out*.txt "$E2E_TMP"/err*.txt >&2 2>/dev/null || true
    fi
    e2e_cleanup
}
trap on_exit EXIT

# start_game TAG WORDS...: the game with its command pipe on descriptor 3.
start_game() {
    local tag=$1
    shift
    rm -f pipe && mkfifo pipe
    exec 3<>pipe
    VARNOK_SEED=7 "$driver" pipe "$@" >"out$tag.txt" 2>"err$tag.txt" &
    pid=$!
    track_pid $pid
    wait_until 10 window_id || fail "no window"
    win=$(window_id)
    sleep 0.5
}
pad() { echo "$*" >&3; }
# snap: a screenshot under a new name, which it prints
snap() {
    local f
    f=$(mktemp -p . shot-XXXXXX.png)
    screenshot "$f"
    echo "$f"
}
# see red|blue FILE: sets $red or $blue to "X Y" of that tank's hull, looked for within 90
# pixels of where it was seen last (each tank's picture holds some of the other's colour, and
# the repair bonus is red too)
red="28 128"
blue="610 450"
see() {
    local c="180 2 20" at=$red box x y count
    [ "$1" = blue ] && c="0 0 255" && at=$blue
    box=$(awk -v p="$at" 'BEGIN { split(p, v, " "); printf "%d %d %d %d", v[1] - 90, v[2] - 90, v[1] + 90, v[2] + 90 }')
    # shellcheck disable=SC2086  # colour and box are several words
    read -r x y count < <(shot "$2" centroid $c 10 $box)
    [ "$count" -gt 20 ] || fail "no $1 tank near ($at) in $2"
    printf -v "$1" '%s %s' "$x" "$y"
}
# moved FROM TO: how far, in pixels, between two "X Y" places
moved() { python3 -c "import sys, math; a, b, c, d = map(float, sys.argv[1:]); print(round(math.hypot(c - a, d - b), 1))" $1 $2; }
# near WHAT MAX FROM TO, far WHAT MIN FROM TO: the tank moved at most MAX, at least MIN pixels
near() { python3 -c "import sys; sys.exit(not $(moved "$3" "$4") <= $2)" || fail "$1: moved $(moved "$3" "$4") from ($3) to ($4)"; }
far() { python3 -c "import sys; sys.exit(not $(moved "$3" "$4") >= $2)" || fail "$1: moved only $(moved "$3" "$4") from ($3) to ($4)"; }
# the tank's picture in a 40 x 40 box around "X Y"
crop() {
    local box
    box=$(awk -v p="$2" 'BEGIN { split(p, v, " "); printf "40x40+%d+%d", v[1] - 20, v[2] - 20 }')
    convert "$1" -crop "$box" +repage "$3"
}
differ() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" -gt 20 ]; }
shells() { shot "$1" count 255 142 0 12 0 105 640 480; }
held_for() {  # SECONDS COMMAND-ON COMMAND-OFF, then a moment for the last frame to show
    pad "$2"
    sleep "$1"
    pad "$3"
    sleep 0.4
}

echo "== one controller, connected during the match, drives red"
start_game 1 wnd
f=$(snap)
see red "$f"
see blue "$f"
pad attach
wait_until 5 grep -qx 'attached 0' out1.txt || fail "controller not attached"
sleep 0.3

echo "== a stick pushed less than half way does not drive"
crop "$f" "$red" before.png
was=$red
pad "axis 0 lefty -13000"
pad "axis 0 leftx 13000"
sleep 0.6
f=$(snap)
see red "$f"
near "stick in the dead zone" 0.5 "$was" "$red"
crop "$f" "$red" after.png
differ before.png after.png && fail "a stick in the dead zone turned the tank"
pad "axis 0 leftx 0"
pad "axis 0 lefty 0"

echo "== the stick drives forward, the d-pad back and round"
was=$red
held_for 0.6 "axis 0 lefty -32767" "axis 0 lefty 0"
see red "$(snap)"
read -r ax ay <<<"$was"
read -r bx by <<<"$red"
# heading 96: down and to the right, equally far each way
python3 -c "import sys; mx, my = $bx - $ax, $by - $ay; sys.exit(not (mx > 15 and my > 15 and abs(mx - my) < 4))" ||
    fail "stick forward moved red from ($was) to ($red)"
sleep 0.3
was=$red
see red "$(snap)"
near "released stick" 0.5 "$was" "$red"
held_for 0.6 "button 0 down 1" "button 0 down 0"
f=$(snap)
see red "$f"
read -r cx cy <<<"$red"
python3 -c "import sys; sys.exit(not ($cx < $bx - 15 and $cy < $by - 15))" ||
    fail "d-pad down moved red from ($bx $by) to ($red)"
crop "$f" "$red" before.png
was=$red
held_for 0.4 "button 0 left 1" "button 0 left 0"
f=$(snap)
see red "$f"
near "turning on the spot" 6 "$was" "$red"  # the hull's centroid shifts as it turns
crop "$f" "$was" after.png
differ before.png after.png || fail "d-pad left did not turn red"
held_for 0.4 "button 0 right 1" "button 0 right 0"

echo "== the south button and the right trigger fire"
[ "$(shells "$(snap)")" = 0 ] || fail "a shell before firing"
pad "button 0 a 1"
sleep 0.2
[ "$(shells "$(snap)")" -gt 3 ] || fail "button A did not fire"
pad "button 0 a 0"
gone() { [ "$(shells "$(snap)")" = 0 ]; }
wait_until 6 gone || fail "the shell never left"
pad "axis 0 trigger 32767"
sleep 0.2
[ "$(shells "$(snap)")" -gt 3 ] || fail "the right trigger did not fire"
pad "axis 0 trigger 0"

echo "== the keyboard still drives beside the controller"
see red "$(snap)"
was=$red
xdotool keydown s
sleep 0.4
xdotool keyup s
sleep 0.2
see red "$(snap)"
far "S beside a controller" 15 "$was" "$red"

echo "== a second controller drives blue; red stays"
pad attach
wait_until 5 grep -qx 'attached 1' out1.txt || fail "second controller not attached"
sleep 0.3
was_red=$red
was_blue=$blue
held_for 0.6 "axis 1 lefty -32767" "axis 1 lefty 0"
f=$(snap)
see red "$f"
see blue "$f"
far "blue on the second controller" 20 "$was_blue" "$blue"
near "red while the second controller drives" 0.5 "$was_red" "$red"

echo "== a controller removed while held leaves its tank standing"
pad "axis 1 lefty 32767"
sleep 0.3
pad "detach 1"
sleep 0.3
see blue "$(snap)"
was=$blue
sleep 0.4
see blue "$(snap)"
near "blue after its controller was removed" 0.5 "$was" "$blue"

echo "== nothing counts while the window is in the background"
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
pad "axis 0 lefty -32767"
sleep 0.3
xdotool windowfocus "$root"
sleep 0.3
see red "$(snap)"
was=$red
sleep 0.4
see red "$(snap)"
near "red in the background" 0.5 "$was" "$red"
pad "button 0 back 1"
sleep 0.3
kill -0 $pid || fail "Back in the background ended the match"
pad "button 0 back 0"
xdotool windowfocus "$win"
sleep 0.4
see red "$(snap)"
far "red in the foreground again, stick held" 10 "$was" "$red"
pad "axis 0 lefty 0"

echo "== Back ends the match as Esc does"
pad "button 0 back 1"
wait_until 5 bash -c "! kill -0 $pid" || fail "Back did not end the match"
status=0
wait $pid || status=$?
[ "$status" = 0 ] || fail "exit status $status"
printf 'VARNOK WARS LOG\r\nPlayer 1 v/s Player 2 ||| scores: 0 / 0\r\n' >expected.txt
cmp -s wars.txt expected.txt || fail "log: $(od -c wars.txt | head)"
exec 3>&-

echo "== one player here: a second controller waits, and drives once the first is pulled out"
start_game 3 wnd 2=ai ai 0  # the computer never moves, so only red can
red="28 128"
pad attach
pad attach
wait_until 5 grep -qx 'attached 1' out3.txt || fail "two controllers not attached"
sleep 0.3
see red "$(snap)"
was=$red
held_for 0.6 "axis 1 lefty -32767" "axis 1 lefty 0"
see red "$(snap)"
echo "the second controller moved red $(moved "$was" "$red") px"
near "red on the waiting controller" 0.5 "$was" "$red"
was=$red
held_for 0.6 "axis 0 lefty -32767" "axis 0 lefty 0"
see red "$(snap)"
echo "the first controller moved red $(moved "$was" "$red") px"
far "red on the first controller" 20 "$was" "$red"
pad "detach 0"
sleep 0.3
was=$red
held_for 0.6 "axis 1 lefty -32767" "axis 1 lefty 0"
see red "$(snap)"
echo "with the first pulled out, the second moved red $(moved "$was" "$red") px"
far "red on the second controller after the first was pulled out" 20 "$was" "$red"
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the handover match"
exec 3>&-

echo "== rumble: short for each hit on red, long when it is destroyed"
start_game 2 wnd 2=ai
pad attach
# The computer hunts the standing red tank: ten hits destroy it.
wait_until 90 grep -q '^rumble 0 65535 ' out2.txt || fail "red was never destroyed: $(tr '\n' '|' <out2.txt)"
sleep 1
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end the second match"
exec 3>&-
# Each rumble start is followed by its stop ("rumble 0 0 T") once its time is up.
python3 - out2.txt <<'PY' || fail "rumbles: $(tr '\n' '|' <out2.txt)"
import sys
runs, start = [], None
for line in open(sys.argv[1]):
    w = line.split()
    if w[0] != "rumble":
        continue
    strength, t = int(w[2]), int(w[3])
    if strength:
        start = (strength, t)
    elif start:
        runs.append((start[0], t - start[1]))
        start = None
hits = [ms for s, ms in runs if s == 32768]
kills = [ms for s, ms in runs if s == 65535]
print("rumbles (strength, ms):", runs)
ok = len(kills) >= 1 and len(hits) >= 9 and runs[9][0] == 65535
ok = ok and all(130 <= ms <= 250 for ms in hits) and all(580 <= ms <= 750 for ms in kills)
sys.exit(not ok)
PY
echo "pads test passed"
