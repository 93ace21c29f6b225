#!/usr/bin/env bash
# A hostile machine joins a hosting program on loopback and sends reliable 144-byte
# MESSAGEs as fast as ENet takes them for 10 s (FLOOD_SECONDS): the host keeps its frame
# pace (at least 50 steps a second, no interval of 100 ms or more) and is driven
# throughout; when the flooder leaves, the host logs the match (the flood's states carry
# scores, so the host stays until Esc, as for any player who leaves after a score).
. "$(dirname "$0")/sync_lib.sh" "$1"
. "$(dirname "$0")/flood_lib.sh"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT
secs=${FLOOD_SECONDS:-10}

sync_ports
sync_start host "$(sync_lobby create Alice)" 51 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"

"$FLOOD_TOOL" messages "$SYNC_PORT" "$secs" >"$E2E_TMP/flood.txt" 2>&1 &
flooder=$!
track_pid $flooder
wait_until 5 grep -q 'joined as' "$E2E_TMP/flood.txt" || fail "the flooder did not join: $(cat "$E2E_TMP/flood.txt")"
end=$((SECONDS + secs - 1))
while [ "$SECONDS" -lt "$end" ]; do
    sync_alive host || fail "the host ended during the flood"
    sync_x host xdotool keydown w
    sleep 0.4
    sync_x host xdotool keyup w
    sleep 0.2
done
wait $flooder || fail "the flood failed: $(cat "$E2E_TMP/flood.txt")"
cat "$E2E_TMP/flood.txt"
grep -q 'let go' "$E2E_TMP/flood.txt" && fail "the host let the flooder go during the flood"
sleep 2
if sync_alive host; then sync_x host xdotool key Escape; fi
sync_end host 10
grep -q '^Alice v/s Flood ||| scores: ' "$E2E_TMP/host/wars.txt" ||
    fail "the host's log: $(cat "$E2E_TMP/host/wars.txt")"
flood_check_pace host
echo "message flood test passed"
