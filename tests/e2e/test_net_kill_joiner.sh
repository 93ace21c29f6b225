#!/usr/bin/env bash
# The joining program is killed. The host notices within 6 s and logs the match; at 0 : 0
# it ends, after a score it stays with its picture standing still until Esc.
. "$(dirname "$0")/net_lib.sh"

# pair N: a host and a joining program on fresh ports, both shown.
pair() {
    net_ports
    net_start "host$1" "$(net_lobby create Alice)" wnd 2=net
    wait_until 10 net_shown "host$1" || fail "host$1 shows no window"
    net_start "joiner$1" "$(net_lobby join Bob)" wnd 1=net
    wait_until 10 net_shown "joiner$1" || fail "joiner$1 shows no window"
}
# killed N: kills joiner N and waits for host N's log line; prints the seconds it took.
killed() {
    local start=$SECONDS
    net_kill "joiner$1"
    wait_until 7 grep -q NET-WAR "$E2E_TMP/host$1/wars.txt" || fail "host$1 logged nothing"
    [ $((SECONDS - start)) -le 6 ] || fail "host$1 took $((SECONDS - start)) s to notice"
    echo "host$1 logged after $((SECONDS - start)) s" >&2
}

pair 1
killed 1
net_wait_gone 2 host1
[ "$(net_log host1)" = "$(printf '%s\n' "VARNOK WARS LOG" "Alice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-")" ] ||
    fail "host1's log: $(net_log host1)"

pair 2
net_hunt host2
killed 2
sleep 1
net_alive host2 || fail "host2 ended although player 1 had scored"
net_still host2 || fail "host2's picture still moves after the other was lost"
net_x host2 xdotool key Escape
net_wait_gone 5 host2
[ "$(net_log host2)" = "$(printf '%s\n' "VARNOK WARS LOG" "Alice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-" \
    "--------- v/s --------- ||| scores: 1 / 0 -=NET-WAR=-")" ] || fail "host2's log: $(net_log host2)"
echo "killed joiner test passed"
