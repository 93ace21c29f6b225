# Helpers for end-to-end tests of a hosting program under attack from a hostile machine
# (tests/probes/net_attack) inside a network namespace of the test's own, where forged
# sources can be sent from a raw socket and replies to them go nowhere. Source it after
# sync_lib.sh and flood_lib.sh. Each attack has a host of its own (a host whose joiner leaves
# before anyone scored ends), all in the namespace on 127.0.0.1.
#
#   ATTACK_TOOL                  the attacking program, next to the flooding one
#   attack_netns                 makes the namespace ATTACK_NS (lo up); skips (77) where
#                                namespaces cannot be made
#   attack_run NAME SECS ARGS..  starts a host, runs `net_attack ARGS` (PORT is replaced by
#                                the session port, DISCOVERY by the discovery port) for SECS,
#                                starts a real joiner 2 s in and plays while the attack goes
#                                on, then ends both and prints NAME's figures: the host's peak
#                                RSS, its pace and longest interval, and the join's time
#                                (from the joiner's start to its window, startup included);
#                                fails unless the RSS stays under 64 MB, the pace within 2 % of
#                                52.6 steps a second with no interval of 100 ms, and the joiner
#                                joined within 3 s, and both screens show both tanks at
#                                the same places
#
# ATTACK_ONLY_REPORT=1 prints each miss instead of failing, to measure a program that does
# not hold (an earlier build, with VARNOK_ATTACK_VERSION=2 for its protocol); ATTACK_WRAP is
# put before the host (e.g. "prlimit --as=2147483648", so that a host that swells is
# stopped short).

ATTACK_TOOL=$(dirname "$FLOOD_TOOL")/net_attack
[ -x "$ATTACK_TOOL" ] || fail "no attacking program at $ATTACK_TOOL"
ATTACK_NS=

attack_netns() {
    ATTACK_NS=varnok-attack-$$-$RANDOM
    if ! ip netns add "$ATTACK_NS" 2>"$E2E_TMP/netns.err"; then
        ATTACK_NS=
        skip "network namespaces cannot be created here: $(cat "$E2E_TMP/netns.err")"
    fi
    ip -n "$ATTACK_NS" link set lo up || fail "cannot bring up lo in $ATTACK_NS"
}

attack_teardown() {
    local status=$?
    [ $status -eq 0 ] || [ $status -eq 77 ] || sync_report
    e2e_cleanup
    [ -z "$ATTACK_NS" ] || ip netns del "$ATTACK_NS" 2>/dev/null || true
    exit $status
}

attack_miss() {
    if [ -n "${ATTACK_ONLY_REPORT:-}" ]; then echo "MISS: $*"; else fail "$*"; fi
}

attack_run() {
    local name=$1 secs=$2 arg args=() seed=$((60 + ${#SYNC_TAGS[@]}))
    shift 2
    sync_ports
    for arg in "$@"; do
        arg=${arg//PORT/$SYNC_PORT}
        args+=("${arg//DISCOVERY/$SYNC_DISCOVERY}")
    done
    local host=$name-host joiner=$name-joiner
    SYNC_WRAP="${ATTACK_WRAP:-} ip netns exec $ATTACK_NS" sync_start "$host" \
        "$(sync_lobby create Alice)" "$seed" wnd 2=net
    wait_until 10 sync_x "$host" xdotool search --name '^Varnok$' || fail "$host shows no window"
    ip netns exec "$ATTACK_NS" "$ATTACK_TOOL" "${args[0]}" "${args[1]}" "$secs" "${args[@]:2}" \
        >"$E2E_TMP/$name.txt" 2>&1 &
    local attacker=$! start took=none joined=true
    track_pid $attacker
    sleep 2
    SYNC_WRAP="ip netns exec $ATTACK_NS" sync_start "$joiner" \
        "$(sync_lobby join Bob address=127.0.0.1)" $((seed + 1)) wnd 1=net
    start=$(date +%s.%N)
    if wait_until 10 sync_x "$joiner" xdotool search --name '^Varnok$' && sync_alive "$joiner"; then
        took=$(python3 -c "import time; print('%.2f' % (time.time() - $start))")
    else
        joined=false
        attack_miss "$name: the joiner did not join: $(grep -m1 -i 'join' "$E2E_TMP/$joiner/out.txt")"
    fi
    # Both drive while the attack goes on.
    local end=$((SECONDS + secs - 3)) rss=0
    while [ "$SECONDS" -lt "$end" ]; do
        sync_alive "$host" || break
        sync_x "$host" xdotool keydown w
        $joined && sync_x "$joiner" xdotool keydown Left
        sleep 0.4
        sync_x "$host" xdotool keyup w
        $joined && sync_x "$joiner" xdotool keyup Left
        sleep 0.2
    done
    # What the players see: both screens show both tanks, each where the other screen has
    # it (the tanks stand still once the keys are up).
    if $joined && sync_alive "$host" && sync_alive "$joiner"; then
        sleep 0.5
        local colour h j
        for colour in red blue; do
            h=$(sync_tank "$host" $colour)
            j=$(sync_tank "$joiner" $colour)
            python3 - "$h" "$j" <<'PY' || attack_miss "$name: the $colour tank is at $h on the host, $j on the joiner"
import sys
(hx, hy, hn), (jx, jy, jn) = (map(float, a.split()) for a in sys.argv[1:])
sys.exit(0 if hn > 0 and jn > 0 and abs(hx - jx) <= 12 and abs(hy - jy) <= 12 else 1)
PY
        done
        echo "$name: both screens agree on both tanks"
    fi
    wait $attacker || attack_miss "$name: the attack failed: $(cat "$E2E_TMP/$name.txt")"
    cat "$E2E_TMP/$name.txt"
    if sync_alive "$host"; then
        rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/${SYNC_PID[$host]}/status")
    else
        attack_miss "$name: the host ended during the attack: $(tail -n 2 "$E2E_TMP/$host/out.txt")"
    fi
    if $joined; then
        sync_alive "$joiner" || attack_miss "$name: the joiner ended during the attack"
        sync_x "$joiner" xdotool key Escape
        sync_end "$joiner" 10
    else
        sync_alive "$joiner" && kill "${SYNC_PID[$joiner]}"
        sync_x "$host" xdotool key Escape
    fi
    if [ -z "${ATTACK_ONLY_REPORT:-}" ]; then
        sync_end "$host" 10
    else
        wait_until 10 bash -c "! kill -0 ${SYNC_PID[$host]}" || kill "${SYNC_PID[$host]}" 2>/dev/null
    fi
    local pace steps=0 longest=0
    pace=$(flood_pace "$host")
    [ -n "$pace" ] || attack_miss "$name: the host printed no frame pace"
    [ -z "$pace" ] || read -r steps longest <<<"$pace"
    echo "$name: host peak RSS $((rss / 1024)) MB; $steps steps a second, longest interval $longest ms; joined in $took s"
    python3 - "$rss" "$steps" "$longest" "${took/none/99}" <<'PY' || attack_miss "$name: out of its limits"
import sys
rss, steps, longest, took = (float(v) for v in sys.argv[1:])
ok = 0 < rss < 64 * 1024 and abs(steps - 52.63) <= 0.02 * 52.63 and longest < 100 and took < 3
sys.exit(0 if ok else 1)
PY
}
