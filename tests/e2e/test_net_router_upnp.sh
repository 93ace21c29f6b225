#!/usr/bin/env bash
# A host behind a home router that speaks only UPnP IGD. Its window shows at once; within a
# few seconds the router forwards the session's port and the host names the router's outside
# address. A machine outside joins at that address, both play, and Esc on the host logs on
# both sides. No mapping is left once the host has ended. A host with portmap=off never asks.
. "$(dirname "$0")/router_lib.sh"

router_net upnp
net_ports

started=$(date +%s.%N)
router_host host "$(net_lobby create Alice portmap=on)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
shown=$(date +%s.%N)
want="Reachable from the Internet at $ROUTER_PUBLIC:$NET_PORT (UPnP)"
wait_until 10 router_said host "$want" || fail "the host does not say: $want"
said=$(date +%s.%N)
router_mapped "$NET_PORT" || fail "the router does not forward port $NET_PORT: $(ip netns exec "$ROUTER_NS_ROUTER" nft list table inet varnok)"
echo "UPnP: window after $(echo "$shown - $started" | bc) s, mapping told after $(echo "$said - $started" | bc) s"

router_flush
# The port comes with the address, as a player would type it.
router_outside joiner "mode=join;player=Bob;address=$ROUTER_PUBLIC:$NET_PORT" wnd 1=net
wait_until 10 net_shown joiner || fail "the machine outside does not join at $ROUTER_PUBLIC:$NET_PORT"
net_moves host w s || fail "player 1, driven on the host, does not move on both screens"
net_moves joiner Up Down || fail "player 2, driven from outside, does not move on both screens"
net_hunt host

net_x host xdotool key Escape
esc=$(date +%s.%N)
net_wait_gone 5 host
ended=$(date +%s.%N)
router_mapped "$NET_PORT" && fail "the mapping is still there after the host ended"
echo "UPnP: the host ended $(echo "$ended - $esc" | bc) s after Esc, its mapping removed"
wait_until 6 grep -q NET-WAR "$E2E_TMP/joiner/wars.txt" || fail "the joining side logged nothing"
net_x joiner xdotool key Escape
net_wait_gone 5 joiner

grep -q "^Alice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-" <(net_log host) ||
    fail "the host's log: $(net_log host)"
grep -q "^Alice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-" <(net_log joiner) ||
    fail "the joiner's log: $(net_log joiner)"
# portmap=off: the router is never asked.
router_host quiet "$(net_lobby create Carol portmap=off)" wnd 2=net
wait_until 10 net_shown quiet || fail "the host with portmap=off shows no window"
sleep 2
router_mapped "$NET_PORT" && fail "portmap=off asked the router all the same"
router_said quiet "Reachable" && fail "portmap=off names an outside address"
router_said quiet "router" && fail "portmap=off speaks of a router"
net_x quiet xdotool key Escape
net_wait_gone 5 quiet
echo "UPnP router test passed"
