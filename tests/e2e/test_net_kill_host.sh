#!/usr/bin/env bash
# The host is killed after a score: within 6 s the joining program logs the match and
# ends, since the session it was in is lost.
. "$(dirname "$0")/net_lib.sh"

net_ports
net_start host "$(net_lobby create Alice)" wnd 2=net
wait_until 10 net_shown host || fail "the host shows no window"
net_start joiner "$(net_lobby join Bob)" wnd 1=net
wait_until 10 net_shown joiner || fail "the joining program shows no window"
net_hunt host

start=$SECONDS
net_kill host
net_wait_gone 7 joiner
[ $((SECONDS - start)) -le 6 ] || fail "the joining side took $((SECONDS - start)) s to end"
echo "the joining side ended after $((SECONDS - start)) s" >&2
[ "$(net_log joiner)" = "$(printf '%s\n' "VARNOK WARS LOG" "Alice v/s Bob ||| scores: 1 / 0 -=NET-WAR=-")" ] ||
    fail "the joining side's log: $(net_log joiner)"
echo "killed host test passed"
