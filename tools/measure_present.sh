#!/usr/bin/env bash
# Measures what presenting frames costs under Xvfb for each way of presenting, windowed and
# full screen: the pace of the frame timer, the share of one core taken by the program and by
# the X server, and the program's peak resident memory.
#
#   tools/measure_present.sh PROBE [SECONDS]
#
# PROBE is the built display_probe (build/<dir>/tools/display_probe).
set -euo pipefail
probe=$(realpath "$1")
secs=${2:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/e2e/lib.sh"
start_xvfb

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

printf '%-16s %-5s %9s %11s %8s %9s %7s\n' present mode steps/s within2ms cpu% xvfb_cpu% rss_mb
for present in surface renderer renderer-vsync; do
    for mode in wnd full; do
        args=(seconds "$secs" quiet)
        [ "$mode" = wnd ] && args=(wnd "${args[@]}")
        x0=$(cpu_of "$XVFB_PID")
        out=$(VARNOK_PRESENT=$present "$probe" "${args[@]}" | grep '^stats')
        x1=$(cpu_of "$XVFB_PID")
        field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$out"; }
        xcpu=$(awk -v a="$x0" -v b="$x1" -v t="$ticks" -v s="$(field seconds)" \
            'BEGIN { printf "%.2f", 100 * (b - a) / t / s }')
        printf '%-16s %-5s %9s %11s %8s %9s %7s\n' "$present" "$mode" "$(field steps_per_s)" \
            "$(field within2ms_pct)" "$(field cpu_pct)" "$xcpu" "$(field rss_mb)"
    done
done
