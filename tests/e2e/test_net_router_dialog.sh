#!/usr/bin/env bash
# The connection dialog behind a home router that speaks UPnP: the New game page asks the
# router while it is shown and says where the Internet reaches the host; the session created
# there keeps the mapping, a machine outside joins at the router's address and both play;
# after Esc on the host no mapping is left. Unticking the page's box gives the mapping up.
. "$(dirname "$0")/router_lib.sh"

router_net upnp
port=47740 # the dialog's session port
want="Reachable from the Internet at $ROUTER_PUBLIC:$port (UPnP)"

# host_dialog TAG: the program in the home network without lobby settings, on the New game
# page with the name Ann typed.
host_dialog() {
    local tag=$1
    start_xvfb
    NET_DISPLAY[$tag]=$DISPLAY
    NET_TAGS+=("$tag")
    mkdir -p "$E2E_TMP/$tag"
    (cd "$E2E_TMP/$tag" && exec ip netns exec "$ROUTER_NS_HOME" env -u VARNOK_LOBBY \
        "$NET_PROG" wnd 2=net >out.txt 2>&1) &
    NET_PID[$tag]=$!
    track_pid $!
    wait_until 10 window_id "Varnok: connection" || fail "$tag: no connection dialog"
    sleep 0.3
    xdotool key Return
    sleep 0.2
    xdotool key Return
    sleep 0.2
    xdotool type Ann
}

echo "== the box unticked: the mapping is given up"
host_dialog untick
wait_until 10 router_mapped "$port" || fail "the New game page does not ask the router"
wait_until 10 router_said untick "$want" || fail "the dialog's host does not say: $want"
# Down from the player's name reaches the box; Space unticks it.
sleep 0.5
xdotool key Down
sleep 0.5
xdotool key space
wait_until 5 router_unmapped "$port" ||
    fail "unticking the box leaves the mapping (shown: $(xdotool getwindowfocus getwindowname 2>&1))"
sleep 0.3
screenshot "$E2E_TMP/unticked.png"
xdotool key Escape
net_wait_gone 5 untick
NET_TAGS=() # net_moves pairs the programs that are left

echo "== the box ticked: the session keeps the mapping"
router_flush
host_dialog host
wait_until 10 router_said host "$want" || fail "the dialog's host does not say: $want"
sleep 0.3
screenshot "$E2E_TMP/newgame.png"
[ -n "${VARNOK_SHOTS:-}" ] && cp "$E2E_TMP/newgame.png" "$E2E_TMP/unticked.png" "$VARNOK_SHOTS/"
xdotool key Return
wait_until 10 net_shown host || fail "the host's game did not start"
router_mapped "$port" || fail "the session created in the dialog lost its mapping"

router_outside joiner "mode=join;player=Bob;address=$ROUTER_PUBLIC;portmap=off" wnd 1=net
wait_until 10 net_shown joiner || fail "the machine outside does not join at $ROUTER_PUBLIC"
net_moves host w s || fail "player 1, driven on the host, does not move on both screens"
net_moves joiner Up Down || fail "player 2, driven from outside, does not move on both screens"
net_x host xdotool key Escape
net_wait_gone 5 host
router_mapped "$port" && fail "the mapping is still there after the host ended"
net_x joiner xdotool key Escape
net_wait_gone 5 joiner
grep -q "^Ann v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" <(net_log host) ||
    fail "the host's log: $(net_log host)"
grep -q "^Ann v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" <(net_log joiner) ||
    fail "the joiner's log: $(net_log joiner)"
echo "dialog router test passed"
