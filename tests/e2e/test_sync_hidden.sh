#!/usr/bin/env bash
# Two programs in one session on loopback, in windows. The host's window is hidden for two
# seconds and minimised for two more: its match steps on and it keeps sending its state all
# the while, and the joiner receives every message of it.
. "$(dirname "$0")/sync_lib.sh" "$1"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT

sync_ports
sync_start host "$(sync_lobby create Alice)" 31 wnd 2=net
wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
sync_start joiner "$(sync_lobby join Bob)" 32 wnd 1=net
wait_until 10 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"
sleep 1.5
id=$(sync_x host xdotool search --name '^Varnok$' | head -n 1)

sync_x host xdotool windowunmap "$id"
sleep 2
sync_x host xdotool windowmap "$id"
sleep 0.5
sync_x host xprop -id "$id" -f _NET_WM_STATE 32a -set _NET_WM_STATE _NET_WM_STATE_HIDDEN
sync_x host xdotool windowunmap "$id"
sleep 2
sync_x host xprop -id "$id" -remove _NET_WM_STATE
sync_x host xdotool windowmap "$id"
sleep 0.5
sync_x host xdotool windowfocus "$id"

sync_finish joiner host
# The host stepped and sent throughout: no pause between steps near the time it was away,
# and (sending one message a step while paired) about as many messages as steps.
read -r steps seconds longest < <(sed -nE 's/^varnok: steps ([0-9]+), seconds ([0-9.]+),.* max ([0-9.]+) ms$/\1 \2 \3/p' "$E2E_TMP/host/out.txt")
read -r sent _ < <(sync_figures host)
[ -n "$steps" ] && [ -n "$sent" ] || fail "no figures from the host"
python3 - "$steps" "$seconds" "$longest" "$sent" <<'PY' || fail "the host did not step and send while its window was away"
import sys
steps, seconds, longest, sent = (float(v) for v in sys.argv[1:])
print(f"host: {steps:.0f} steps in {seconds:.2f} s, longest pause {longest:.0f} ms, {sent:.0f} sent")
sys.exit(not (steps >= seconds * 48 and longest < 250 and sent >= 0.8 * steps))
PY
echo "hidden network window test passed"
