# Helpers for end-to-end tests of two programs keeping one match in step.
# Source it with the program's path as $1:  . "$(dirname "$0")/sync_lib.sh" "$1"
#
# Each program runs on an X server of its own, so that keys reach only it and a screenshot
# shows it alone, and in a working directory of its own ($E2E_TMP/TAG: wars.txt, out.txt).
#
#   sync_ports                   picks a free session port and discovery port (SYNC_PORT,
#                                SYNC_DISCOVERY) so that tests may run side by side
#   sync_lobby MODE NAME [K=V..] a VARNOK_LOBBY value on those ports; without address=,
#                                it broadcasts on loopback
#   sync_start TAG LOBBY SEED WORDS...
#                                starts Xvfb and the program as TAG (with VARNOK_STATS=1);
#                                SYNC_WRAP, when set, is a command put before the program
#                                (e.g. "ip netns exec NS")
#   sync_x TAG CMD...            runs CMD against TAG's X server
#   sync_alive TAG               succeeds while TAG runs
#   sync_play SECS SEED          random keys on both sides for SECS, both must stay up
#   sync_finish LEAVER STAYER    Esc on LEAVER; STAYER ends by itself or on a second Esc;
#                                both logs hold the same names, player 1's first; the message
#                                sequences match
#   sync_end TAG SECS            waits for TAG to end and fails unless it ended by itself
#                                with status 0 within SECS seconds
#   sync_tank TAG red|blue       prints "X Y COUNT" of that tank on TAG's screen
#   sync_names TAG               prints the first result line's two names, "A|B"
#   sync_figures TAG             prints "SENT SENT_DIGEST RECEIVED RECEIVED_DIGEST"
#   sync_check LEAVER STAYER     fails unless the stayer received exactly what the leaver
#                                sent, and the leaver exactly the first messages the stayer
#                                sent (as many as it received). State messages go newest-
#                                only: over a link that loses SYNC_LINK_LOSS percent of its
#                                packets, or reorders them (SYNC_LINK_JITTER ms), only the
#                                counts are checked: all of them without loss, all but
#                                twice the loss's share with it

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SYNC_PROG=$(realpath "$1")
SYNC_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
declare -A SYNC_PID SYNC_DISPLAY
SYNC_TAGS=()
SYNC_WRAP=${SYNC_WRAP:-}

sync_report() {
    local tag
    for tag in "${SYNC_TAGS[@]}"; do
        echo "--- $tag said:" >&2
        cut -c1-400 "$E2E_TMP/$tag/out.txt" >&2 2>/dev/null || true
    done
}

sync_ports() {
    read -r SYNC_PORT SYNC_DISCOVERY < <(free_port_pair)
}

sync_lobby() {
    local mode=$1 name=$2
    shift 2
    local text="mode=$mode;player=$name;port=$SYNC_PORT;discovery=$SYNC_DISCOVERY" kv
    for kv in "$@"; do text="$text;$kv"; done
    case "$text" in *address=*) ;; *) text="$text;broadcast=127.255.255.255" ;; esac
    # A host here asks no router: the traffic stays on loopback (router_lib.sh's tests ask).
    case "$text" in *portmap=*) ;; *) text="$text;portmap=off" ;; esac
    echo "$text"
}

sync_start() {
    local tag=$1 lobby=$2 seed=$3
    shift 3
    start_xvfb
    SYNC_DISPLAY[$tag]=$DISPLAY
    SYNC_TAGS+=("$tag")
    mkdir -p "$E2E_TMP/$tag"
    # shellcheck disable=SC2086  # SYNC_WRAP is a command line of several words
    (cd "$E2E_TMP/$tag" && VARNOK_LOBBY="$lobby" VARNOK_SEED="$seed" VARNOK_STATS=1 \
        exec $SYNC_WRAP "$SYNC_PROG" "$@" >out.txt 2>&1) &
    SYNC_PID[$tag]=$!
    track_pid $!
}

sync_x() {
    local tag=$1
    shift
    DISPLAY=${SYNC_DISPLAY[$tag]} "$@"
}

sync_alive() { kill -0 "${SYNC_PID[$1]}" 2>/dev/null; }

sync_end() {
    local tag=$1 secs=$2 status=0
    wait_until "$secs" bash -c "! kill -0 ${SYNC_PID[$tag]}" || fail "$tag did not end within $secs s"
    wait "${SYNC_PID[$tag]}" || status=$?
    [ "$status" -eq 0 ] || fail "$tag ended with status $status"
}

sync_tank() {
    local shot="$E2E_TMP/$1/tank.png"
    sync_x "$1" import -window root "$shot"
    python3 "$SYNC_HERE/sync_tanks.py" "$shot" "$2"
}

sync_names() {
    tr -d '\r' <"$E2E_TMP/$1/wars.txt" | sed -n 2p | sed -E 's/^(.*) v\/s (.*) \|\|\| scores: .*/\1|\2/'
}

sync_figures() {
    sed -nE 's/^varnok: messages sent ([0-9]+) digest ([0-9a-f]+), received ([0-9]+) digest ([0-9a-f]+)$/\1 \2 \3 \4/p' \
        "$E2E_TMP/$1/out.txt"
}

sync_check() {
    local leaver=$1 stayer=$2
    python3 - "$E2E_TMP/$leaver/out.txt" "$E2E_TMP/$stayer/out.txt" \
        "${SYNC_LINK_LOSS:-0}" "${SYNC_LINK_JITTER:-0}" <<'PY' || fail "the message sequences of $leaver and $stayer differ"
import re, sys

def figures(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    m = re.search(r"^varnok: messages sent (\d+) digest ([0-9a-f]+), received (\d+) digest ([0-9a-f]+)$",
                  text, re.M)
    p = re.search(r"^varnok: messages sent digests from (\d+):((?: [0-9a-f]+)*)$", text, re.M)
    if not m or not p:
        sys.exit(f"no message figures in {path}")
    return (int(m[1]), m[2], int(m[3]), m[4], int(p[1]), p[2].split())

ls, lsd, lr, lrd, _, _ = figures(sys.argv[1])
ss, ssd, sr, srd, sfrom, sprefix = figures(sys.argv[2])
loss, jitter = float(sys.argv[3] or 0), float(sys.argv[4] or 0)
print(f"leaver sent {ls} received {lr}; stayer sent {ss} received {sr}")
ok = True
if ls < 100:
    print(f"only {ls} messages were sent: the match hardly ran"); ok = False
if loss or jitter:
    # A lost state message is not sent again (the next one says all it did), and one that
    # a later one overtook arrives all the same: the order is the game's to keep.
    least = ls if not loss else int(ls * (1 - 2 * loss / 100)) - 5
    if not least <= sr <= ls:
        print(f"the leaver sent {ls}, the stayer received {sr} (at least {least} expected)"); ok = False
    if lr > ss:
        print(f"the leaver received {lr}, more than the {ss} the stayer sent"); ok = False
    print(f"lost: {ls - sr} of the leaver's, at most {ss - lr} of the stayer's "
          f"(the last ones it sent were not handled by the leaver)")
    sys.exit(0 if ok else 1)
if (ls, lsd) != (sr, srd):
    print(f"the leaver sent {ls} ({lsd}), the stayer received {sr} ({srd})"); ok = False
if lr > ss:
    print(f"the leaver received {lr}, more than the {ss} the stayer sent"); ok = False
elif not sfrom <= lr < sfrom + len(sprefix):
    print(f"the leaver received {lr}, the stayer's prefixes start at {sfrom}"); ok = False
elif sprefix[lr - sfrom] != lrd:
    print(f"the leaver's {lr} received ({lrd}) are not the stayer's first {lr} sent "
          f"({sprefix[lr - sfrom]})"); ok = False
else:
    print(f"the last {ss - lr} sent by the stayer were not handled by the leaver")
sys.exit(0 if ok else 1)
PY
}

# sync_play SECONDS SEED: both sides press random keys of their player, each held for a
# moment, for SECONDS; fails as soon as either program has ended.
sync_play() {
    local end=$((SECONDS + $1)) hk jk
    local host_keys=(w s a d space) joiner_keys=(Up Down Left Right Return)
    RANDOM=$2
    while [ "$SECONDS" -lt "$end" ]; do
        sync_alive host || fail "the host ended during the match"
        sync_alive joiner || fail "the joiner ended during the match"
        hk=${host_keys[RANDOM % 5]}
        jk=${joiner_keys[RANDOM % 5]}
        sync_x host xdotool keydown "$hk"
        sync_x joiner xdotool keydown "$jk"
        sleep "0.$((RANDOM % 8 + 2))"
        sync_x host xdotool keyup "$hk"
        sync_x joiner xdotool keyup "$jk"
        sleep "0.$((RANDOM % 10))"
    done
}

sync_finish() {
    local leaver=$1 stayer=$2
    sync_x "$leaver" xdotool key Escape
    sync_end "$leaver" 5
    # The other side goes on alone when someone has scored; otherwise it ends by itself.
    sleep 2
    if sync_alive "$stayer"; then sync_x "$stayer" xdotool key Escape; fi
    sync_end "$stayer" 10
    [ "$(sync_names host)" = "Alice|Bob" ] || fail "the host's log names $(sync_names host)"
    [ "$(sync_names joiner)" = "Alice|Bob" ] || fail "the joiner's log names $(sync_names joiner)"
    # Two honest machines: neither refused a claim of the other, whatever the link did.
    local tag
    for tag in host joiner; do
        ! grep -m1 'refused a state' "$E2E_TMP/$tag/out.txt" ||
            fail "$tag refused a claim of an honest machine"
    done
    sync_check "$leaver" "$stayer"
}
