#!/usr/bin/env bash
# A join that nobody answers, and lobby settings that cannot be understood: the program
# says why on standard error and ends with status 1, without a window and without a log.
. "$(dirname "$0")/net_lib.sh"

net_ports

# gives_up TAG LOBBY MIN MAX TEXT: TAG ends after MIN to MAX seconds, unseen, saying TEXT.
gives_up() {
    local tag=$1 lobby=$2 min=$3 max=$4 text=$5 status=0
    local start
    start=$(date +%s%N)
    net_start "$tag" "$lobby" wnd 1=net
    wait "${NET_PID[$tag]}" || status=$?
    local ms=$((($(date +%s%N) - start) / 1000000))
    [ "$ms" -ge $((min * 1000)) ] && [ "$ms" -le $((max * 1000)) ] ||
        fail "$tag gave up after $ms ms, expected $min to $max s"
    [ "$status" -eq 1 ] || fail "$tag ended with status $status"
    grep -qF "$text" "$E2E_TMP/$tag/out.txt" || fail "$tag did not say '$text'"
    [ -z "$(net_x "$tag" window_id)" ] || fail "$tag left a window"
    [ ! -e "$E2E_TMP/$tag/wars.txt" ] || fail "$tag wrote a log"
    echo "$tag: $ms ms"
}

# Nothing listens on this test's ports.
gives_up address "$(net_lobby join Bob address=127.0.0.1)" 2 6 \
    "Cannot join the session at 127.0.0.1:$NET_PORT: no answer within 3 seconds"
gives_up search "$(net_lobby join Bob)" 2 6 "No session to join was found on the local network"
gives_up named "$(net_lobby join Bob session=Arena)" 2 6 \
    "No session Arena to join was found on the local network"
gives_up badkey "$(net_lobby join Bob colour=red)" 0 2 "VARNOK_LOBBY: setting 'colour': unknown setting"
gives_up badport "mode=create;player=Al;port=70000" 0 2 "VARNOK_LOBBY: setting 'port': bad value '70000'"

# A quit request ends a join under way at once, instead of after the join's 3 s, and
# nothing is said about the join.
net_start quit "$(net_lobby join Bob address=127.0.0.1)" wnd 1=net
sleep 0.5
net_alive quit || fail "quit: ended before the quit request"
start=$(date +%s%N)
kill -TERM "${NET_PID[quit]}"
status=0
wait "${NET_PID[quit]}" || status=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ "$ms" -le 1000 ] || fail "quit: ended $ms ms after the quit request"
[ "$status" -eq 0 ] || fail "quit: ended with status $status"
! grep -qF "Cannot join" "$E2E_TMP/quit/out.txt" || fail "quit: reported the join as failed"
[ ! -e "$E2E_TMP/quit/wars.txt" ] || fail "quit: wrote a log"
echo "quit: $ms ms after the request"
echo "no-answer test passed"
