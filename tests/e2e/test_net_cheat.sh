#!/usr/bin/env bash
# A cheating machine joins a hosting program on loopback and, for 10 s (CHEAT_SECONDS) of
# each kind, sends one state a frame step that claims what no controls can do: its shell on
# the host's tank with a new shot each time, its tank on the host's tank, a score of a
# billion for the host's player. The host refuses every claim and goes on: its tank is never
# struck to destruction nor started again by those claims, its log holds no score the
# cheater sent, it notes the refusals at most once a second, and it keeps its pace.
. "$(dirname "$0")/sync_lib.sh" "$1"
. "$(dirname "$0")/flood_lib.sh"
trap 'status=$?; [ $status -eq 0 ] || sync_report; e2e_cleanup; exit $status' EXIT
secs=${CHEAT_SECONDS:-10}

for kind in ${CHEAT_KINDS:-shell ram score}; do
    sync_ports
    tag=host_$kind
    sync_start "$tag" "$(sync_lobby create Alice)" 51 wnd 2=net
    wait_until 10 sync_x "$tag" xdotool search --name '^Varnok$' || fail "$tag shows no window"
    out="$E2E_TMP/cheat_$kind.txt"
    "$FLOOD_TOOL" cheat "$SYNC_PORT" "$secs" "$kind" >"$out" 2>&1 &
    cheater=$!
    track_pid $cheater
    wait_until 5 grep -q 'joined as' "$out" || fail "the cheater did not join: $(cat "$out")"
    wait $cheater || fail "the cheater failed: $(cat "$out")"
    cat "$out"
    read -r restarts points < <(sed -nE 's/.*started again ([0-9]+) times, it gave us ([0-9]+) points$/\1 \2/p' "$out")
    [ -n "$points" ] || fail "the cheater printed no figures: $(cat "$out")"
    # A claim the tank could have driven to since its last place taken is taken (what a
    # tank driving at its speed could force: a start anew lies more than 150 px away, so at
    # most one each 75 steps); on the host's tank in every message forces none beyond that.
    most=0
    [ "$kind" = ram ] && most=$((secs * 53 * 2 / 150))
    [ "$restarts" -le "$most" ] || fail "$kind: the host's tank started again $restarts times"
    [ "$points" -eq 0 ] || fail "$kind: the host gave the cheater $points points"
    notes=$(grep -c 'varnok: refused a state the rules cannot give' "$E2E_TMP/$tag/out.txt" || true)
    echo "$tag: $notes notes of refused states"
    [ "$notes" -ge 1 ] && [ "$notes" -le $((secs + 2)) ] ||
        fail "$kind: $notes notes of refused states in $secs s"
    sleep 1
    if sync_alive "$tag"; then sync_x "$tag" xdotool key Escape; fi
    sync_end "$tag" 10
    if [ -f "$E2E_TMP/$tag/wars.txt" ]; then
        echo "$tag logged: $(cat "$E2E_TMP/$tag/wars.txt")"
        grep -q '1000000000' "$E2E_TMP/$tag/wars.txt" && fail "$kind: the host logged the cheater's score"
        grep -qE 'scores: [0-9]+ / [1-9]' "$E2E_TMP/$tag/wars.txt" && fail "$kind: the host logged points for the cheater"
    fi
    flood_check_pace "$tag"
done
echo "cheat test passed"
