#!/usr/bin/env bash
# Two programs in one session on loopback, each on its own X server: a tank driven with the
# keys of one program moves on the other program's screen too, and both end in the same
# place there.
. "$(dirname "$0")/sync_lib.sh" "$1"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT

sync_ports
# The host drives player 1 (red), the joiner player 2 (blue).
sync_start host "$(sync_lobby create Alice)" 11 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
sync_start joiner "$(sync_lobby join Bob)" 12 wnd 1=net
wait_until 10 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"
sleep 1

# dist A B: how far apart two "X Y COUNT" positions are
dist() {
    python3 -c "import math,sys; a=sys.argv[1].split(); b=sys.argv[2].split(); print(round(math.hypot(float(a[0])-float(b[0]), float(a[1])-float(b[1]))))" "$1" "$2"
}
seen() {  # TAG COLOUR: the tank's position, failing when it is not on the screen
    local p
    p=$(sync_tank "$1" "$2")
    [ "${p##* }" -gt 20 ] || fail "no $2 tank on the $1's screen ($p)"
    echo "$p"
}

# drive DRIVER WATCHER COLOUR FORWARD TURN: holds FORWARD on the driver's screen until its
# tank has moved (turning away from a wall it may stand against), then checks the watcher.
drive() {
    local driver=$1 watcher=$2 colour=$3 forward=$4 turn=$5 try
    for try in 1 2 3 4; do
        local d0 w0 d1 w1
        d0=$(seen "$driver" "$colour")
        w0=$(seen "$watcher" "$colour")
        [ "$(dist "$d0" "$w0")" -le 3 ] || fail "the $colour tank stands at $d0 on the $driver's screen, at $w0 on the $watcher's"
        sync_x "$driver" xdotool keydown "$forward"
        sleep 0.8
        sync_x "$driver" xdotool keyup "$forward"
        sleep 0.5
        d1=$(seen "$driver" "$colour")
        w1=$(seen "$watcher" "$colour")
        if [ "$(dist "$d0" "$d1")" -ge 30 ]; then
            echo "$colour tank: $d0 -> $d1 on the $driver's screen, $w0 -> $w1 on the $watcher's"
            [ "$(dist "$w0" "$w1")" -ge 30 ] || fail "the $colour tank moved on the $driver's screen but not on the $watcher's ($w0 -> $w1)"
            [ "$(dist "$d1" "$w1")" -le 3 ] || fail "the $colour tank stopped at $d1 on the $driver's screen, at $w1 on the $watcher's"
            return 0
        fi
        # Against a wall: turn about a quarter and try again.
        sync_x "$driver" xdotool keydown "$turn"
        sleep 0.7
        sync_x "$driver" xdotool keyup "$turn"
        sleep 0.5
    done
    fail "the $colour tank did not move on the $driver's own screen"
}

# Neither tank moves by itself: both screens show both tanks in the same places.
for colour in red blue; do
    a=$(seen host "$colour")
    b=$(seen joiner "$colour")
    [ "$(dist "$a" "$b")" -le 3 ] || fail "the $colour tank at $a on the host's screen, at $b on the joiner's"
done

drive host joiner red w a
drive joiner host blue Up Left
# Turning alone travels as well: the red tank turned on the host turns on the joiner, and
# both draw it at the same heading.
shape() { python3 "$SYNC_HERE/sync_tanks.py" "$E2E_TMP/$1/$2.png" red shape; }
for tag in host joiner; do sync_x $tag import -window root "$E2E_TMP/$tag/before.png"; done
sync_x host xdotool keydown d
sleep 0.5
sync_x host xdotool keyup d
sleep 0.5
for tag in host joiner; do sync_x $tag import -window root "$E2E_TMP/$tag/after.png"; done
[ "$(shape host before)" = "$(shape joiner before)" ] || fail "the red tank is drawn differently on the two screens before turning"
[ "$(shape joiner before)" != "$(shape joiner after)" ] || fail "turning the red tank on the host did not turn it on the joiner"
[ "$(shape host after)" = "$(shape joiner after)" ] || fail "the red tank is drawn differently on the two screens after turning"

sync_x host xdotool key Escape
sync_end host 5
sync_end joiner 5
sync_check host joiner
