#!/usr/bin/env bash
# The connection dialog, by keyboard alone: one program creates a session (Enter, Enter, a
# name, Enter), another joins it by typing the host's address, choosing the session with
# Down and typing a name; both then play with each other's names. A session that cannot be
# created shows its failure in the dialog, which stays. Cancelling the dialog with Esc ends
# a program silently. The dialog uses the default ports and searches every
# interface, so both programs run in a network namespace of their own that has only
# loopback; the test is skipped (77) where namespaces cannot be created.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")

ns=varnok-dialog-$$-$RANDOM
teardown() {
    local status=$?
    if [ $status -ne 0 ] && [ $status -ne 77 ]; then
        for f in "$E2E_TMP"/*/out.txt; do echo "== $f" && cat "$f"; done 2>/dev/null
    fi
    e2e_cleanup
    ip netns del "$ns" 2>/dev/null || true
    exit $status
}
trap teardown EXIT
if ! ip netns add "$ns" 2>"$E2E_TMP/netns.err"; then
    skip "network namespaces cannot be created here: $(cat "$E2E_TMP/netns.err")"
fi
ip netns exec "$ns" ip link set lo up || fail "cannot bring loopback up in $ns"

# start NAME WORDS...: the program in its own working directory, in the namespace, on the
# current display, without lobby settings.
start() {
    local name=$1
    shift
    mkdir -p "$E2E_TMP/$name"
    (cd "$E2E_TMP/$name" && exec ip netns exec "$ns" env -u VARNOK_LOBBY \
        "$prog" "$@" >out.txt 2>&1) &
    track_pid $!
    wait_until 10 window_id "Varnok: connection" || fail "$name: no connection dialog"
    sleep 0.3
}
keys() { xdotool "$@"; }
game_shown() { [ -n "$(window_id Varnok)" ]; }

start_xvfb
echo "== Esc cancels the dialog: no message, no window, no log, status 0"
start cancel wnd 2=net
pid=${E2E_PIDS[-1]}
keys key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not close the dialog"
status=0
wait "$pid" || status=$?
[ $status -eq 0 ] || fail "cancelled dialog ended with status $status"
[ ! -s "$E2E_TMP/cancel/out.txt" ] || fail "cancelled dialog said: $(cat "$E2E_TMP/cancel/out.txt")"
[ ! -e "$E2E_TMP/cancel/wars.txt" ] || fail "cancelled dialog wrote a log"

echo "== host: Connection, Start (new game), New game with the name typed, Enter each time"
start host wnd 2=net
host_pid=${E2E_PIDS[-1]}
keys key Return
sleep 0.2
keys key Return
sleep 0.2
keys type Ann
keys key Return
wait_until 10 game_shown || fail "the host's game did not start"

echo "== a second host on the same ports: the failure shows in the dialog, which stays"
start_xvfb
start second wnd 2=net
second_pid=${E2E_PIDS[-1]}
keys key Return
sleep 0.2
keys key Return
sleep 0.2
keys type Cy
keys key Return
sleep 1.5
kill -0 "$second_pid" || fail "a failed session creation ended the program"
[ -n "$(window_id "Varnok: connection")" ] || fail "the dialog closed on a failure"
! game_shown || fail "a game started without a session"
screenshot "$E2E_TMP/failed.png"
# The error is written in a light red below the fields.
reds=$(python3 "$(dirname "$0")/shot.py" "$E2E_TMP/failed.png" count 255 115 102 40)
[ "$reds" -gt 20 ] || fail "no error text in the dialog ($reds reddish pixels)"
keys key Escape
wait_until 5 bash -c "! kill -0 $second_pid" || fail "Esc did not close the failed dialog"

echo "== joiner: Start (join), the address typed and searched, Down, the name typed"
start joiner wnd 1=net
joiner_pid=${E2E_PIDS[-1]}
keys key Return
sleep 0.2
keys key Down key space
sleep 0.2
keys key Return
sleep 0.3
keys type 127.0.0.1
keys key Return
sleep 2 # the search asks three times, 300 ms apart, and listens a second longer
keys key Down
sleep 0.3 # the players of the chosen session are shown 200 ms later
sleep 0.1
sleep 0.2
keys type Bob
keys key Return
wait_until 10 game_shown || fail "the joiner's game did not start"

echo "== both play; Esc on the joiner logs both names on both sides"
sleep 1
keys key Escape
wait_until 10 bash -c "! kill -0 $joiner_pid && ! kill -0 $host_pid" ||
    fail "Esc at 0 : 0 did not end both programs"
line() { sed -n 2p "$E2E_TMP/$1/wars.txt" | tr -d '\r'; }
[ "$(line joiner)" = "Ann v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" ] ||
    fail "joiner logged '$(line joiner)'"
[ "$(line host)" = "Ann v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" ] || fail "host logged '$(line host)'"
echo "dialog test passed"
