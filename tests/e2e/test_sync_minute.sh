#!/usr/bin/env bash
# Two programs in one session on loopback for a minute (SYNC_SECONDS), both driven and
# firing now and then; then the joiner leaves with Esc. Neither may crash, both logs name
# the same two players (each its own first), and the state messages arrived complete and
# in order both ways.
. "$(dirname "$0")/sync_lib.sh" "$1"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT
secs=${SYNC_SECONDS:-60}

sync_ports
sync_start host "$(sync_lobby create Alice)" 21 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
sync_start joiner "$(sync_lobby join Bob)" 22 wnd 1=net
wait_until 10 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"

sync_play "$secs" 5

sync_finish joiner host
for tag in host joiner; do echo "$tag's log: $(tr -d '\r' <"$E2E_TMP/$tag/wars.txt" | sed -n '2,$p' | tr '\n' '/')"; done
