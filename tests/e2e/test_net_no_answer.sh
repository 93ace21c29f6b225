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
echo "no-answer test passed"
