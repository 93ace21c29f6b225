#!/usr/bin/env bash
# Measures the running program with two computer players in a window under Xvfb: its share
# of one core and the X server's, its resident memory after start-up, at the end and at its
# peak, and the pace of the frame timer from the program's own figures (VARNOK_STATS=1).
#
#   bench/measure_run.sh PROGRAM [SECONDS] [WORDS...]
#
# Runs `PROGRAM wnd 1=ai 2=ai WORDS...` for SECONDS (default 60) in a temporary directory,
# then ends it with Esc. Aims: under 3 % of one core, peak resident memory under 20 MiB,
# 52.6 steps a second with 99 % of the intervals within 2 ms of 19 ms.
#
# Prints a table, then one line "figures key=value ..." for scripts. The shares of a core
# are taken over the run after start-up (from the first memory sample to Esc), so that
# loading does not count. Environment:
#   MEASURE_RUN_WARMUP=S  seconds after start for the first memory sample (default 2)
#   MEASURE_RUN_KEEP=DIR  copy the program's standard error, wars.txt and the memory samples
#                         ("seconds kB" per line) into DIR
#   VARNOK_SEED           passed on (default 1, so that runs are comparable)
set -euo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM [SECONDS] [WORDS...]" >&2
    exit 2
}
prog=$(realpath "$1")
secs=${2:-60}
shift $(($# >= 2 ? 2 : 1))
warmup=${MEASURE_RUN_WARMUP:-2}
[ "$secs" -gt "$warmup" ] || {
    echo "SECONDS must be more than the warm-up of $warmup s" >&2
    exit 2
}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/e2e/lib.sh"

ticks=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kb() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }
now_ns() { date +%s%N; }

start_xvfb
run=$E2E_TMP/run
mkdir "$run"
cd "$run"
export VARNOK_STATS=1 VARNOK_SEED=${VARNOK_SEED:-1}
"$prog" wnd 1=ai 2=ai "$@" >out.txt 2>err.txt &
pid=$!
track_pid "$pid"
started=$(now_ns)
keep() {
    [ -n "${MEASURE_RUN_KEEP:-}" ] || return 0
    mkdir -p "$MEASURE_RUN_KEEP"
    cp err.txt out.txt "$MEASURE_RUN_KEEP/"
    cp samples.txt "$MEASURE_RUN_KEEP/" 2>/dev/null || true
    if [ -f wars.txt ]; then cp wars.txt "$MEASURE_RUN_KEEP/"; else rm -f "$MEASURE_RUN_KEEP/wars.txt"; fi
}
died() {
    keep
    cat err.txt >&2
    fail "the program ended by itself $1"
}
wait_until 30 window_id || {
    kill -0 "$pid" 2>/dev/null || died "before its window appeared"
    fail "no window within 30 s"
}

# Memory every second; the first sample after the warm-up is the base.
: >samples.txt
elapsed_s() { echo $((($(now_ns) - started) / 1000000000)); }
while [ "$(elapsed_s)" -lt "$warmup" ]; do sleep 0.2; done
kill -0 "$pid" 2>/dev/null || died "during start-up"
t0=$(now_ns)
c0=$(cpu_of "$pid")
x0=$(cpu_of "$XVFB_PID")
rss_start=$(status_kb "$pid" VmRSS)
echo "$warmup $rss_start" >>samples.txt
while :; do
    t=$(elapsed_s)
    [ "$t" -lt "$secs" ] || break
    sleep 1
    kill -0 "$pid" 2>/dev/null || died "after $t s"
    echo "$(elapsed_s) $(status_kb "$pid" VmRSS)" >>samples.txt
done
t1=$(now_ns)
c1=$(cpu_of "$pid")
x1=$(cpu_of "$XVFB_PID")
rss_end=$(status_kb "$pid" VmRSS)
hwm=$(status_kb "$pid" VmHWM)
rss_max=$(awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' samples.txt)

# Esc goes to the window with the focus; the program takes it at start, but make sure.
id=$(window_id)
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] || xdotool windowfocus --sync "$id"
xdotool key Escape
# Until it has ended (a zombie, as our child), for at most 60 s: a sanitizer build checks for
# leaks at exit, which takes a while.
ended() { [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || echo Z)" = Z ]; }
wait_until 60 ended || {
    echo "the program did not end within 60 s of Esc" >&2
    kill "$pid" 2>/dev/null || true
}
status=0
wait "$pid" || status=$?
keep

stats=$(grep -m 1 '^varnok: steps ' err.txt || true)
# The line may grow other figures: take each by its own words.
field() { sed -n "s|.*$1 \([0-9.]*\)$2.*|\1|p" <<<"$stats"; }
steps_s=$(field 'steps/s' ,)
within=$(field 'within 2 ms of 19:' %)
median=$(field median ' ms')
p99=$(field p99 ' ms')
maxi=$(field ', max' ' ms')

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
wall=$(calc %.2f "($t1 - $t0) / 1e9")
cpu=$(calc %.2f "100 * ($c1 - $c0) / $ticks / $wall")
xcpu=$(calc %.2f "100 * ($x1 - $x0) / $ticks / $wall")
mib() { calc %.2f "$1 / 1024"; }

row() { printf '%-32s %24s   %s\n' "$@"; }
row "run (words)" "${secs} s" "wnd 1=ai 2=ai $*"
row "measured after start-up" "$wall s" ""
row "steps a second" "${steps_s:-?}" "aim 52.63"
row "intervals within 2 ms of 19 ms" "${within:-?} %" "aim >= 99 %"
row "interval median / p99 / max" "${median:-?} / ${p99:-?} / ${maxi:-?} ms" ""
row "program: share of one core" "$cpu %" "aim < 3 %"
row "X server: share of one core" "$xcpu %" ""
row "resident memory at ${warmup} s" "$(mib "$rss_start") MiB" ""
row "resident memory at end" "$(mib "$rss_end") MiB" ""
row "largest sample / peak (VmHWM)" "$(mib "$rss_max") / $(mib "$hwm") MiB" "aim < 20 MiB"
row "exit status after Esc" "$status" ""
echo "figures seconds=$wall steps_per_s=${steps_s:-} within2ms_pct=${within:-} median_ms=${median:-}" \
    "p99_ms=${p99:-} max_ms=${maxi:-} cpu_pct=$cpu xvfb_cpu_pct=$xcpu rss_start_kb=$rss_start" \
    "rss_end_kb=$rss_end rss_max_kb=$rss_max hwm_kb=$hwm exit=$status"
