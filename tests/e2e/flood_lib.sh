# Helpers for end-to-end tests of a program under a flood from a hostile machine on
# loopback (tests/probes/net_flood). Source it after sync_lib.sh.
#
#   FLOOD_TOOL                 the flooding program, next to the game's build
#   flood_pace TAG             prints "STEPS_PER_SECOND MAX_INTERVAL_MS" from TAG's figures
#   flood_check_pace TAG       fails unless TAG kept at least 50 steps a second and no
#                              interval between steps reached 100 ms

FLOOD_TOOL=${VARNOK_BUILD:-$(dirname "$SYNC_PROG")/../..}/tests/probes/net_flood
[ -x "$FLOOD_TOOL" ] || fail "no flooding program at $FLOOD_TOOL"

flood_pace() {
    sed -nE 's/^varnok: steps [0-9]+, seconds [0-9.]+, steps\/s ([0-9.]+), .*, max ([0-9.]+) ms$/\1 \2/p' \
        "$E2E_TMP/$1/out.txt"
}

flood_check_pace() {
    local pace steps longest
    pace=$(flood_pace "$1")
    [ -n "$pace" ] || fail "$1 printed no frame pace"
    read -r steps longest <<<"$pace"
    echo "$1: $steps steps a second, longest interval $longest ms"
    python3 -c "import sys; sys.exit(0 if float('$steps') >= 50 and float('$longest') < 100 else 1)" ||
        fail "$1 lost its pace under the flood: $steps steps a second, longest interval $longest ms"
}
