#!/usr/bin/env bash
# Measures what presenting frames costs for each way of presenting, windowed and full
# screen: the pace of the frame timer, the share of one core taken by the program and by the
# display server, and the program's peak resident memory.
#
#   bench/measure_present.sh PROBE [SECONDS] [xvfb | wayland | xwayland]
#
# PROBE is the built display_probe (build/<dir>/tests/probes/display_probe). xvfb (the
# default): under Xvfb, the server's share is Xvfb's. wayland: natively on a weston desktop
# drawn into Xvfb (only WAYLAND_DISPLAY set), the server's share is weston's. xwayland: the
# same desktop through XWayland (DISPLAY set), the server's share is weston's and XWayland's
# together.
set -euo pipefail
probe=$(realpath "$1")
secs=${2:-10}
where=${3:-xvfb}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/e2e/lib.sh"
start_xvfb
server_pids() { echo "$XVFB_PID"; }
run_probe() { "$probe" "$@"; }
case "$where" in
    xvfb) ;;
    wayland | xwayland)
        export XVFB_SCREEN=1280x1024x24
        start_weston
        if [ "$where" = wayland ]; then
            server_pids() { echo "$WESTON_PID"; }
            run_probe() { env -u DISPLAY WAYLAND_DISPLAY="$WESTON_SOCKET" "$probe" "$@"; }
        else
            # XWayland starts with its first client; its share counts from then on.
            server_pids() { echo "$WESTON_PID" $(pgrep -x Xwayland -P "$WESTON_PID" || true); }
            run_probe() { env -u WAYLAND_DISPLAY DISPLAY="$XWAYLAND_DISPLAY" "$probe" "$@"; }
        fi
        ;;
    *)
        echo "unknown place: $where (xvfb, wayland or xwayland)" >&2
        exit 2
        ;;
esac

ticks=$(getconf CLK_TCK)
cpu_of() {
    local pid sum=0
    for pid in "$@"; do sum=$((sum + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0))); done
    echo $sum
}

printf '%-16s %-5s %9s %11s %8s %11s %7s\n' present mode steps/s within2ms cpu% server_cpu% rss_mb
for present in surface renderer renderer-vsync; do
    for mode in wnd full; do
        args=(seconds "$secs" quiet)
        [ "$mode" = wnd ] && args=(wnd "${args[@]}")
        [ "$where" != xwayland ] || DISPLAY=$XWAYLAND_DISPLAY xdpyinfo >/dev/null 2>&1 || true
        servers=$(server_pids)
        # shellcheck disable=SC2086
        x0=$(cpu_of $servers)
        out=$(VARNOK_PRESENT=$present run_probe "${args[@]}" 2>/dev/null | grep '^stats')
        # shellcheck disable=SC2086
        x1=$(cpu_of $servers)
        field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$out"; }
        xcpu=$(awk -v a="$x0" -v b="$x1" -v t="$ticks" -v s="$(field seconds)" \
            'BEGIN { printf "%.2f", 100 * (b - a) / t / s }')
        printf '%-16s %-5s %9s %11s %8s %11s %7s\n' "$present" "$mode" "$(field steps_per_s)" \
            "$(field within2ms_pct)" "$(field cpu_pct)" "$xcpu" "$(field rss_mb)"
    done
done
