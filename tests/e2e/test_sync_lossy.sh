#!/usr/bin/env bash
# Two programs in two network namespaces joined by a veth pair. Once the joiner is in, each
# side drops 20 % of the packets it receives (SYNC_LOSS): the match goes on for
# SYNC_LOSSY_SECONDS (30), both driven now and then; then the host leaves with Esc. Both
# must have run throughout, and each must have received about as many state messages as
# the loss leaves (state messages go newest-only: a lost one is not sent again).
# The loss starts after the join because a join has only 3 s to connect, which a lossy link
# now and then rightly misses; that is not what this test is about. The session's time-outs
# must not take the loss for a vanished peer while its messages keep coming.
# Skipped (77) where network namespaces cannot be created.
. "$(dirname "$0")/sync_lib.sh" "$1"
secs=${SYNC_LOSSY_SECONDS:-30}
loss=${SYNC_LOSS:-20}

tag=$(printf '%04x%02x' $(($$ % 65536)) $((RANDOM % 256)))
ns_host=varnok-sync-$tag-h
ns_joiner=varnok-sync-$tag-j
if_host=vs${tag}h # at most 15 characters
if_joiner=vs${tag}j
net="10.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
made=()

teardown() {
    local status=$? ns
    [ $status -eq 0 ] || [ $status -eq 77 ] || sync_report
    e2e_cleanup
    for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    exit $status
}
trap teardown EXIT

if ! ip netns add "$ns_host" 2>"$E2E_TMP/netns.err"; then
    skip "network namespaces cannot be created here: $(cat "$E2E_TMP/netns.err")"
fi
made+=("$ns_host")
ip netns add "$ns_joiner" || fail "cannot add a second network namespace"
made+=("$ns_joiner")
ip link add "$if_host" netns "$ns_host" type veth peer name "$if_joiner" netns "$ns_joiner" ||
    fail "cannot create the veth pair"
ip -n "$ns_host" addr add "$net.1/30" dev "$if_host"
ip -n "$ns_joiner" addr add "$net.2/30" dev "$if_joiner"
for pair in "$ns_host $if_host" "$ns_joiner $if_joiner"; do
    read -r ns dev <<<"$pair"
    ip -n "$ns" link set lo up
    ip -n "$ns" link set "$dev" up
done
start_loss() {
    local pair ns dev
    for pair in "$ns_host $if_host" "$ns_joiner $if_joiner"; do
        read -r ns dev <<<"$pair"
        ip netns exec "$ns" nft -f - <<EOF || fail "cannot set up the packet loss in $ns"
table inet lossy {
    chain input {
        type filter hook input priority 0; policy accept;
        iifname "$dev" numgen random mod 100 < $loss counter drop
    }
}
EOF
    done
}
link_up() { ip -n "$1" link show "$2" | grep -q 'state UP'; }
wait_until 5 link_up "$ns_host" "$if_host" && wait_until 5 link_up "$ns_joiner" "$if_joiner" ||
    fail "the veth pair does not come up"

dropped() {
    ip netns exec "$1" nft list chain inet lossy input | sed -nE 's/.*counter packets ([0-9]+).*/\1/p'
}

sync_ports
SYNC_WRAP="ip netns exec $ns_host" sync_start host "$(sync_lobby create Alice)" 31 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
SYNC_WRAP="ip netns exec $ns_joiner" sync_start joiner "$(sync_lobby join Bob "address=$net.1")" 32 wnd 1=net
wait_until 15 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"
# The joiner opens its window only once it holds the host's welcome (or to show why it
# could not join, which the next checks report).
sync_alive joiner || fail "the joiner ended before the match"
start_loss

sync_play "$secs" 7
sync_alive host || fail "the host ended during the match"
sync_alive joiner || fail "the joiner ended during the match"

echo "packets dropped: $(dropped "$ns_host") arriving at the host, $(dropped "$ns_joiner") at the joiner"
[ "$(dropped "$ns_host")" -gt 0 ] && [ "$(dropped "$ns_joiner")" -gt 0 ] || fail "no packet was dropped"

SYNC_LINK_LOSS=$loss sync_finish host joiner
