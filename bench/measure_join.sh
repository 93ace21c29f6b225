#!/usr/bin/env bash
# Measures how often a join and a leave hold over a delayed, lossy link, and how long they
# take: tests/probes/join_probe joins COUNT times in turn to a host in another network
# namespace (tests/e2e/delay_lib.sh's link through vde_switch and wirefilter); after each
# join both send a message per frame for 1 s, then the joiner leaves.
#
#   bench/measure_join.sh JOIN_PROBE COUNT [CASE...]
#
# A CASE is MS[+JITTER][/LOSS]: each packet MS ± JITTER ms late each way, LOSS percent of
# them lost; the default is 50+25/5. Prints one line per case. A join refused as "full"
# follows a leave the host did not hear. Needs root (network namespaces) and the VDE tools
# (tools/deps.sh test); about 2.3 s a join.
set -euo pipefail
[ $# -ge 2 ] || {
    echo "usage: $0 JOIN_PROBE COUNT [CASE...]" >&2
    exit 2
}
probe=$(realpath "$1")
count=$2
shift 2
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(50+25/5)
here=$(cd "$(dirname "$0")/.." && pwd)

for c in "${cases[@]}"; do
    [[ "$c" =~ ^([0-9]+)(\+([0-9]+))?(/([0-9]+))?$ ]] || {
        echo "bad case: $c" >&2
        exit 2
    }
    ms=${BASH_REMATCH[1]} jitter=${BASH_REMATCH[3]:-0} loss=${BASH_REMATCH[5]:-0}
    # One link and one host per case, in a shell of its own that cleans up after itself.
    bash -c '
        set -euo pipefail
        . "$1/tests/e2e/delay_lib.sh" "$2"
        delay_link "$4" "$5" "$6" >/dev/null
        sync_ports
        ip netns exec "$DELAY_NS_HOST" "$2" host "$(sync_lobby create Alice)" $(($3 * 3 + 30)) \
            >"$E2E_TMP/host.txt" &
        track_pid $!
        sleep 0.5
        ip netns exec "$DELAY_NS_JOINER" "$2" join "$(sync_lobby join Bob "address=$DELAY_NET.1")" \
            "$3" >"$E2E_TMP/join.txt"
        full=$(grep -c "^join .* failed .*full" "$E2E_TMP/join.txt" || true)
        echo "$4 ± $5 ms, $6 % lost: $(grep "^joined" "$E2E_TMP/join.txt");" \
            "$(grep -c "^short leave" "$E2E_TMP/host.txt" || true) short leaves, $full refused as full"
        sed -n "s/^  /    /p" "$E2E_TMP/join.txt"
    ' measure "$here" "$probe" "$count" "$ms" "$jitter" "$loss"
done
