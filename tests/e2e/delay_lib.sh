# Helpers for end-to-end tests of two programs joined through a link that delays every packet.
# Source it with the program's path as $1:  . "$(dirname "$0")/delay_lib.sh" "$1"
# (sync_lib.sh's helpers come with it.)
#
# The host and the joiner run in network namespaces of this test's own. Each has one tap
# device: the host's is served by a VDE hub (vde_switch), and wirefilter carries frames
# between that hub and the joiner's tap, holding each frame back in both directions. Linux's
# own netem is not needed, which some kernels lack.
#
#   delay_link MS [JITTER [LOSS]]
#                              makes the link, MS milliseconds each way (each frame waits
#                              MS ± JITTER, and LOSS percent of frames are lost); checks the
#                              round trip with ping. Exits 77 where namespaces or the VDE
#                              tools are not to be had.
#   delay_session              starts the host (Alice, red) and the joiner (Bob, blue) over
#                              the link and waits for both windows
#   delay_drive DRIVER WATCHER red|blue FORWARD BACK TURN
#                              drives the tank on DRIVER's screen and watches both screens
#                              (net_pace.py): pace, turn, rest, one copy of each tank.
#                              Fails on a fault unless DELAY_REPORT=1, which only reports.
#   delay_hold SECS            waits until the session has held SECS seconds since the join,
#                              both programs running throughout
#   delay_duel KILLS still|moving SECS [red|blue]
#                              the host's red tank hunts the joiner's blue one (with blue, the
#                              joiner's blue tank hunts the host's red one; the target is driven
#                              forward and back with "moving") and destroys it KILLS times
#                              within SECS; both screens are watched throughout (duel_watch.py);
#                              then both status bars must agree pixel for pixel
#   delay_finish               Esc on the host; both end by themselves with status 0; both
#                              logs hold the same line: the same names and scores, player 1's first;
#                              the message sequences match (sync_finish)
#
# With E2E_KEEP=DIR, a run that fails leaves each program's output and log in DIR/TAG.

. "$(dirname "${BASH_SOURCE[0]}")/sync_lib.sh" "$1"

DELAY_TAG=$(printf '%04x%02x' $(($$ % 65536)) $((RANDOM % 256)))
DELAY_NS_HOST=varnok-delay-$DELAY_TAG-h
DELAY_NS_JOINER=varnok-delay-$DELAY_TAG-j
DELAY_TAP_HOST=vd${DELAY_TAG}h # at most 15 characters
DELAY_TAP_JOINER=vd${DELAY_TAG}j
DELAY_NET="10.$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
DELAY_MADE=()
DELAY_MS=0
DELAY_JITTER=0
# duel_watch.py reads both screens through this probe, and checks what only a link without
# loss can show when DUEL_LOSSLESS is 1 (set by delay_link).
export VARNOK_ARENA_WATCH=${VARNOK_ARENA_WATCH:-$(dirname "$SYNC_PROG")/../../tests/probes/arena_watch}

delay_teardown() {
    local status=$? ns pid tag
    [ $status -eq 0 ] || [ $status -eq 77 ] || sync_report
    # E2E_KEEP=DIR keeps the programs' whole outputs and logs of a failed run there.
    if [ $status -ne 0 ] && [ $status -ne 77 ] && [ -n "${E2E_KEEP:-}" ]; then
        mkdir -p "$E2E_KEEP"
        for tag in "${SYNC_TAGS[@]}"; do
            cp -r "$E2E_TMP/$tag" "$E2E_KEEP/" 2>/dev/null || true
        done
        echo "outputs kept in $E2E_KEEP" >&2
    fi
    # The hub is a daemon of its own; the filter leads a process group of its own.
    pid=$(cat "$E2E_TMP/vde/switch.pid" 2>/dev/null || true)
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    pid=$(cat "$E2E_TMP/vde/filter.pgid" 2>/dev/null || true)
    [ -z "$pid" ] || kill -- "-$pid" 2>/dev/null || true
    e2e_cleanup
    for ns in "${DELAY_MADE[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    exit $status
}
trap delay_teardown EXIT

delay_link() {
    DELAY_MS=$1
    DELAY_JITTER=${2:-0}
    DELAY_LOSS=${3:-0}
    export DUEL_LOSSLESS=$((DELAY_LOSS == 0))
    export SYNC_LINK_LOSS=$DELAY_LOSS SYNC_LINK_JITTER=$DELAY_JITTER
    local tool
    for tool in vde_switch wirefilter ping; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (tools/deps.sh test installs it)"
    done
    if ! ip netns add "$DELAY_NS_HOST" 2>"$E2E_TMP/netns.err"; then
        skip "network namespaces cannot be created here: $(cat "$E2E_TMP/netns.err")"
    fi
    DELAY_MADE+=("$DELAY_NS_HOST")
    ip netns add "$DELAY_NS_JOINER" || fail "cannot add a second network namespace"
    DELAY_MADE+=("$DELAY_NS_JOINER")
    ip -n "$DELAY_NS_HOST" link set lo up
    ip -n "$DELAY_NS_JOINER" link set lo up

    local dir="$E2E_TMP/vde" filter="-d $DELAY_MS"
    [ "$DELAY_JITTER" -eq 0 ] || filter="-d $DELAY_MS+$DELAY_JITTER"
    [ "$DELAY_LOSS" -eq 0 ] || filter="$filter -l $DELAY_LOSS"
    mkdir -p "$dir"
    ip -n "$DELAY_NS_HOST" tuntap add dev "$DELAY_TAP_HOST" mode tap || fail "cannot make a tap device"
    ip netns exec "$DELAY_NS_HOST" vde_switch --daemon --hub --tap "$DELAY_TAP_HOST" \
        --sock "$dir/hub" --pidfile "$dir/switch.pid" </dev/null >"$dir/switch.log" 2>&1 ||
        fail "vde_switch does not start: $(cat "$dir/switch.log")"
    wait_until 5 test -S "$dir/hub/ctl" || fail "vde_switch makes no socket: $(cat "$dir/switch.log")"
    # wirefilter ends when its standard input does; the sleep holds that open. It opens the
    # joiner's tap in the joiner's namespace. (Through dpipe it would damage frames.)
    ip netns exec "$DELAY_NS_JOINER" setsid -f sh -c \
        "echo \$\$ >'$dir/filter.pgid'; sleep infinity | exec wirefilter -v '$dir/hub:tap://$DELAY_TAP_JOINER' $filter" \
        </dev/null >"$dir/filter.log" 2>&1
    tap_there() { ip -n "$DELAY_NS_JOINER" link show "$DELAY_TAP_JOINER"; }
    wait_until 5 tap_there || fail "wirefilter makes no tap device: $(cat "$dir/filter.log")"

    ip -n "$DELAY_NS_HOST" addr add "$DELAY_NET.1/24" dev "$DELAY_TAP_HOST"
    ip -n "$DELAY_NS_JOINER" addr add "$DELAY_NET.2/24" dev "$DELAY_TAP_JOINER"
    ip -n "$DELAY_NS_HOST" link set "$DELAY_TAP_HOST" up
    ip -n "$DELAY_NS_JOINER" link set "$DELAY_TAP_JOINER" up

    # The first answer also waits for the address resolution, which a lost frame puts off by
    # a second each time; the next pings show the round trip.
    local out min avg
    pinged() { ip netns exec "$DELAY_NS_HOST" ping -c 1 -W 1 "$DELAY_NET.2"; }
    wait_until 15 pinged || fail "no ping through the delayed link: $(pinged 2>&1)"
    out=$(ip netns exec "$DELAY_NS_HOST" ping -c 5 -i 0.2 -W 3 -q "$DELAY_NET.2" 2>&1) ||
        fail "no ping through the delayed link: $out"
    read -r min avg < <(sed -nE 's|.*= ([0-9.]+)/([0-9.]+)/.*|\1 \2|p' <<<"$out")
    echo "link: $DELAY_MS ms ± $DELAY_JITTER ms each way, $DELAY_LOSS % lost; ping round trip min $min ms, average $avg ms"
    python3 -c "import sys; ms, j, lo, avg = map(float, sys.argv[1:]); \
sys.exit(0 if lo >= 2 * (ms - j) - 1 and avg <= 2 * (ms + j) + 15 else 1)" \
        "$DELAY_MS" "$DELAY_JITTER" "$min" "$avg" ||
        fail "the round trip ($min ms min, $avg ms average) does not fit $DELAY_MS ± $DELAY_JITTER ms each way"
}

delay_session() {
    sync_ports
    SYNC_WRAP="ip netns exec $DELAY_NS_HOST" sync_start host "$(sync_lobby create Alice)" 41 wnd 2=net
    wait_until 10 sync_x host xdotool search --name '^Varnok$' || fail "the host shows no window"
    SYNC_WRAP="ip netns exec $DELAY_NS_JOINER" sync_start joiner \
        "$(sync_lobby join Bob "address=$DELAY_NET.1")" 42 wnd 1=net
    # The joiner opens its window once it holds the host's welcome.
    wait_until 15 sync_x joiner xdotool search --name '^Varnok$' || fail "the joiner shows no window"
    sync_alive joiner || fail "the joiner ended before the match"
    DELAY_JOINED=$SECONDS
    # Let the join's new places travel both ways before anything is measured.
    sleep "$(python3 -c "print(0.5 + 4 * ($DELAY_MS + $DELAY_JITTER) / 1000)")"
}

delay_drive() {
    local driver=$1 watcher=$2 colour=$3 forward=$4 back=$5 turn=$6 settle check=check
    settle=$(python3 -c "print(0.2 + ($DELAY_MS + $DELAY_JITTER) / 1000)")
    [ "${DELAY_REPORT:-0}" != 1 ] || check=
    echo "== $driver drives $colour, $watcher watches"
    python3 "$SYNC_HERE/net_pace.py" "${SYNC_DISPLAY[$driver]}" "${SYNC_DISPLAY[$watcher]}" \
        "$colour" "$forward" "$back" "$turn" "$settle" $check ||
        fail "the $colour tank driven on the $driver's screen over $DELAY_MS ± $DELAY_JITTER ms"
    sync_alive host || fail "the host ended during the drive"
    sync_alive joiner || fail "the joiner ended during the drive"
}

delay_hold() {
    while [ $((SECONDS - DELAY_JOINED)) -lt "$1" ]; do
        sync_alive host || fail "the host ended during the match"
        sync_alive joiner || fail "the joiner ended during the match"
        sleep 0.5
    done
}

delay_duel() {
    local kills=$1 mode=$2 secs=$3 side=${4:-red} shooter=host target=joiner
    [ "$side" = red ] || { shooter=joiner target=host; }
    echo "== the $shooter hunts the $target's $mode tank: $kills destructions"
    python3 "$SYNC_HERE/duel_watch.py" "${SYNC_DISPLAY[$shooter]}" "${SYNC_DISPLAY[$target]}" \
        "$kills" "$mode" "$secs" "$((DELAY_MS + DELAY_JITTER))" "$side" ||
        fail "the duel over $DELAY_MS ± $DELAY_JITTER ms, $DELAY_LOSS % lost, the $shooter hunting"
    sync_alive host || fail "the host ended during the duel"
    sync_alive joiner || fail "the joiner ended during the duel"
    # Names, lives and scores stand in the status bar: both screens must show the same one.
    sleep "$(python3 -c "print(0.5 + 2 * ($DELAY_MS + $DELAY_JITTER) / 1000)")"
    local tag
    for tag in host joiner; do
        sync_x "$tag" import -window root -crop 640x100+0+0 "$E2E_TMP/$tag-bar.png"
    done
    python3 -c "import sys; sys.path.insert(0, sys.argv[1]); from ppm import load; \
a, b = load(sys.argv[2]), load(sys.argv[3]); \
n = sum(1 for i in range(0, len(a[2]), 3) if a[2][i:i + 3] != b[2][i:i + 3]); \
print(f'status bars: {n} pixels differ'); sys.exit(1 if n else 0)" \
        "$SYNC_HERE" "$E2E_TMP/host-bar.png" "$E2E_TMP/joiner-bar.png" ||
        fail "the two status bars differ (names, lives or scores): $E2E_TMP/host-bar.png, $E2E_TMP/joiner-bar.png"
}

delay_scores() {
    tr -d '\r' <"$E2E_TMP/$1/wars.txt" | sed -n 2p | sed -nE 's/.* \|\|\| scores: ([0-9]+) \/ ([0-9]+).*/\1 \2/p'
}

delay_finish() {
    sync_finish host joiner
    local host joiner
    read -r -a host < <(delay_scores host)
    read -r -a joiner < <(delay_scores joiner)
    [ "${#host[@]}" -eq 2 ] && [ "${#joiner[@]}" -eq 2 ] || fail "a log holds no scores"
    [ "${host[0]} ${host[1]}" = "${joiner[0]} ${joiner[1]}" ] ||
        fail "the host logged ${host[*]}, the joiner ${joiner[*]} (player 1's first on both)"
}

# delay_case MS [JITTER]: the whole check at one delay. The host drives the red tank while
# the joiner watches, then the joiner the blue one; the session holds 20 s (unless
# DELAY_REPORT=1); both end well.
delay_case() {
    delay_link "$@"
    delay_session
    delay_drive host joiner red w s d
    delay_drive joiner host blue Up Down Right
    [ "${DELAY_REPORT:-0}" = 1 ] || delay_hold 20
    delay_finish
}
