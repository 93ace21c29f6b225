#!/usr/bin/env bash
# A host behind a home router that speaks only NAT-PMP. The router forwards the session's
# port within a few seconds and the host names its outside address; a machine outside joins
# there and both play. When the joining side leaves before anyone scored, the match ends
# and the host with it: its mapping is gone. A second host, ended by SIGTERM, removes its
# mapping too.
. "$(dirname "$0")/router_lib.sh"

router_net natpmp
net_ports

started=$(date +%s.%N)
router_host host "$(net_lobby create Alice portmap=on)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
shown=$(date +%s.%N)
want="Reachable from the Internet at $ROUTER_PUBLIC:$NET_PORT (NAT-PMP)"
wait_until 10 router_said host "$want" || fail "the host does not say: $want"
said=$(date +%s.%N)
router_mapped "$NET_PORT" || fail "the router does not forward port $NET_PORT"
echo "NAT-PMP: window after $(echo "$shown - $started" | bc) s, mapping told after $(echo "$said - $started" | bc) s"

router_flush
router_outside joiner "mode=join;player=Bob;address=$ROUTER_PUBLIC:$NET_PORT" wnd 1=net
wait_until 10 net_shown joiner || fail "the machine outside does not join at $ROUTER_PUBLIC:$NET_PORT"
net_moves host w s || fail "player 1, driven on the host, does not move on both screens"
net_moves joiner Up Down || fail "player 2, driven from outside, does not move on both screens"

# The leave: with no score yet, the match is over on both sides.
net_x joiner xdotool key Escape
left=$(date +%s.%N)
net_wait_gone 5 joiner
net_wait_gone 5 host
ended=$(date +%s.%N)
router_mapped "$NET_PORT" && fail "the mapping is still there after the host ended at the leave"
echo "NAT-PMP: the host ended $(echo "$ended - $left" | bc) s after the other side left, its mapping removed"
grep -q "^Alice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" <(net_log host) ||
    fail "the host's log: $(net_log host)"
grep -q "^Alice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" <(net_log joiner) ||
    fail "the joiner's log: $(net_log joiner)"

router_flush
router_host second "$(net_lobby create Carol portmap=on)" wnd 2=net
wait_until 10 router_said second "$want" || fail "the second host does not say: $want"
router_mapped "$NET_PORT" || fail "the router does not forward port $NET_PORT for the second host"
kill -TERM "${NET_PID[second]}"
signalled=$(date +%s.%N)
net_wait_gone 5 second
ended=$(date +%s.%N)
router_mapped "$NET_PORT" && fail "the mapping is still there after SIGTERM"
echo "NAT-PMP: the host ended $(echo "$ended - $signalled" | bc) s after SIGTERM, its mapping removed"
echo "NAT-PMP router test passed"
