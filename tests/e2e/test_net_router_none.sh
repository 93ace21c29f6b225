#!/usr/bin/env bash
# A host behind a home router that answers neither NAT-PMP nor UPnP: its window shows and
# its match runs at once, it says plainly that players outside cannot join unless the port is
# forwarded, and Esc ends it as fast as without a router.
. "$(dirname "$0")/router_lib.sh"

router_net none
net_ports

started=$(date +%s.%N)
# The lobby names no portmap setting: hosting asks the router by default.
router_host host "mode=create;player=Alice;port=$NET_PORT;discovery=$NET_DISCOVERY" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
shown=$(date +%s.%N)
# The match runs while the router is still being asked: player 1 moves at once.
net_x host screenshot "$E2E_TMP/before.png"
net_x host xdotool keydown w sleep 0.4 keyup w
net_x host screenshot "$E2E_TMP/after.png"
moved=$(date +%s.%N)
[ "$(compare -metric AE "$E2E_TMP/before.png" "$E2E_TMP/after.png" null: 2>&1 || true)" != 0 ] ||
    fail "the host's picture stands still while the router is asked"
want="No router answered: players outside this network cannot join unless port $NET_PORT/UDP is forwarded"
wait_until 10 router_said host "$want" || fail "the host does not say: $want"
said=$(date +%s.%N)
echo "no router: window after $(echo "$shown - $started" | bc) s, played at $(echo "$moved - $started" | bc) s, failure told after $(echo "$said - $started" | bc) s"
router_said host "Reachable" && fail "the host names an outside address with no router"
router_mapped "$NET_PORT" && fail "a router with no port mapping forwards the port"

net_x host xdotool key Escape
esc=$(date +%s.%N)
net_wait_gone 5 host
ended=$(date +%s.%N)
echo "no router: the host ended $(echo "$ended - $esc" | bc) s after Esc"
echo "no-router test passed"
