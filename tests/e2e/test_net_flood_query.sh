#!/usr/bin/env bash
# A paired match on loopback while a hostile process floods the host's discovery port with
# valid QUERYs for 10 s (FLOOD_SECONDS), as fast as it can send them: both programs keep
# their frame pace (at least 50 steps a second, no interval of 100 ms or more), the match
# goes on throughout with every state message arriving in order both ways, and both end
# cleanly afterwards.
. "$(dirname "$0")/sync_lib.sh" "$1"
. "$(dirname "$0")/flood_lib.sh"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT
secs=${FLOOD_SECONDS:-10}

sync_ports
sync_start host "$(sync_lobby create Alice)" 41 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
sync_start joiner "$(sync_lobby join Bob address=127.0.0.1)" 42 wnd 1=net
wait_until 10 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"
sync_alive joiner || fail "the joiner ended before the match"

"$FLOOD_TOOL" query "$SYNC_DISCOVERY" "$secs" >"$E2E_TMP/flood.txt" 2>&1 &
flooder=$!
track_pid $flooder
sync_play "$secs" 9
wait $flooder || fail "the flood failed: $(cat "$E2E_TMP/flood.txt")"
cat "$E2E_TMP/flood.txt"
sync_alive host || fail "the host ended during the flood"
sync_alive joiner || fail "the joiner ended during the flood"

sync_finish joiner host
flood_check_pace host
flood_check_pace joiner
echo "query flood test passed"
