#!/usr/bin/env bash
# A program joins at an address (a host name and the port). After a score, the host's Esc logs on both sides; the
# joining side then stays, its picture standing still, until its own Esc logs a second
# line under the names "---------" and ends it.
. "$(dirname "$0")/net_lib.sh"

net_ports
net_start host "$(net_lobby create Alice)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
# The address as a host name with the port: HOST:PORT.
net_start joiner "mode=join;player=Bob;discovery=$NET_DISCOVERY;address=localhost:$NET_PORT" wnd 1=net
wait_until 10 net_shown joiner || fail "the joining program shows no window"

# Player 1 (the host's) destroys player 2 (the joining side's, standing still): 1 : 0.
net_hunt host
net_still joiner && fail "the joining side's picture stands still during the match"

net_x host xdotool key Escape
net_wait_gone 5 host
wait_until 6 grep -q NET-WAR "$E2E_TMP/joiner/wars.txt" || fail "the joining side logged nothing"
sleep 1
net_alive joiner || fail "the joining side ended although player 1 had scored"
net_still joiner || fail "the joining side's picture still moves after the other left"
net_x joiner xdotool key Escape
net_wait_gone 5 joiner

printf 'VARNOK WARS LOG\r\nAlice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-\r\n' >"$E2E_TMP/host.want"
printf '%s\r\n' "VARNOK WARS LOG" "Alice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-" \
    "--------- v/s --------- ||| scores: 1 / 0 -=NET-WAR=-" >"$E2E_TMP/joiner.want"
for tag in host joiner; do
    cmp -s "$E2E_TMP/$tag/wars.txt" "$E2E_TMP/$tag.want" ||
        fail "$tag's log: $(od -c "$E2E_TMP/$tag/wars.txt" | head)"
done
echo "address session test passed"
