#!/usr/bin/env bash
# A third program is refused at once and ends with a clear error, whether it comes to the
# host's address or searches the network; the match of the first two goes on.
. "$(dirname "$0")/net_lib.sh"

net_ports
net_start host "$(net_lobby create Alice)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
net_start joiner "$(net_lobby join Bob address=127.0.0.1)" wnd 1=net
wait_until 10 net_shown joiner || fail "the joining program shows no window"

# third TAG LOBBY SECS TEXT: TAG ends within SECS seconds, unseen, saying TEXT.
third() {
    local tag=$1 lobby=$2 secs=$3 text=$4 start=$SECONDS status=0
    net_start "$tag" "$lobby" wnd 1=net
    wait "${NET_PID[$tag]}" || status=$?
    [ $((SECONDS - start)) -le "$secs" ] || fail "$tag took $((SECONDS - start)) s to give up"
    [ "$status" -eq 1 ] || fail "$tag ended with status $status"
    grep -qF "$text" "$E2E_TMP/$tag/out.txt" || fail "$tag did not say '$text'"
    [ -z "$(net_x "$tag" window_id)" ] || fail "$tag left a window"
    [ ! -e "$E2E_TMP/$tag/wars.txt" ] || fail "$tag wrote a log"
}
third carol "$(net_lobby join Carol address=127.0.0.1)" 2 \
    "Cannot join the session at 127.0.0.1:$NET_PORT: the session is full"
# A search hears that the session cannot be joined, and finds nothing else.
third dave "$(net_lobby join Dave)" 6 "No session to join was found on the local network"

net_alive host || fail "the host ended"
net_alive joiner || fail "the joining program ended"
net_moves host w s || fail "after the refusals, player 1 does not move on both screens"
net_moves joiner Up Down || fail "after the refusals, player 2 does not move on both screens"

net_x host xdotool key Escape
net_wait_gone 5 host
net_wait_gone 5 joiner
[ "$(net_log host | tail -n 1)" = "Alice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" ] ||
    fail "host's log: $(net_log host)"
[ "$(net_log joiner | tail -n 1)" = "Alice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-" ] ||
    fail "joining side's log: $(net_log joiner)"
echo "full session test passed"
