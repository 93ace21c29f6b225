#!/usr/bin/env bash
# Two programs meet by broadcast on loopback. The host scores before anyone joins; the join
# puts both names in place, each in its own player's place on both machines, and starts the
# match afresh.
# Esc on the joining side at 0 : 0 logs on both sides and ends both.
. "$(dirname "$0")/net_lib.sh"

net_ports
net_start host "$(net_lobby create Alice)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"

# Alone, the host plays on: the blue tank stands still and can be destroyed.
net_hunt host
net_still host && fail "the host's picture stands still before the join"

net_start joiner "$(net_lobby join Bob)" wnd 1=net
wait_until 10 net_shown joiner || fail "the joining program shows no window"
net_alive host || fail "the host ended when the other joined"

# Messages flow both ways: each side's tank moves on both screens.
net_moves host w s || fail "player 1, driven on the host, does not move on both screens"
net_moves joiner Up Down || fail "player 2, driven on the joining side, does not move on both screens"

net_x joiner xdotool key Escape
net_wait_gone 5 joiner
# The host hears that the other left; with no score it logs and ends at once.
net_wait_gone 5 host

printf 'VARNOK WARS LOG\r\nAlice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-\r\n' >"$E2E_TMP/joiner.want"
printf 'VARNOK WARS LOG\r\nAlice v/s Bob ||| scores: 0 / 0 -=NET-WAR=-\r\n' >"$E2E_TMP/host.want"
for tag in host joiner; do
    cmp -s "$E2E_TMP/$tag/wars.txt" "$E2E_TMP/$tag.want" ||
        fail "$tag's log: $(od -c "$E2E_TMP/$tag/wars.txt" | head)"
    [ ! -e "$E2E_TMP/$tag/wars.old" ] || fail "$tag left wars.old behind"
done
echo "broadcast session test passed"
