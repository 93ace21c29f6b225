#!/usr/bin/env bash
# What the game's loop costs beside the least a game of its kind must: the game and
# tests/probes/reference_loop (a 640 x 480 window surface filled and presented every 19 ms) run
# side by side in one Xvfb, and their shares of a core are compared over the same seconds.
#
#   bench/measure_loop.sh [BUILD_DIR] [SECONDS]
#
# Cases: two computer players (`wnd 1=ai 2=ai`); the same with one virtual game controller
# connected and lying still (tests/probes/pad_driver, the game itself with a command thread
# that sleeps until a command comes, so it adds no wake-ups of its own); a network pair over
# loopback (a host and a joiner, each measured). Each case runs MEASURE_LOOP_RUNS times (default 2) for SECONDS
# (default 20) after a warm-up of 3 s; the ratio shown is the median of the runs. Then the
# system calls a second of each program are counted with strace over 5 s, apart from the
# timed runs (strace slows what it traces). Aims: at most 1.2 x, 1.25 x with the
# controller, 1.3 x for each machine of the pair; 52.6 steps a second. The "main thread"
# figure leaves out the game's other threads, of which only SDL's sound thread costs
# anything (a quarter of the reference, 43 wake-ups a second). On this machine a ratio
# moves by about 0.2 between runs, idle or not: compare several (MEASURE_LOOP_RUNS).
# MEASURE_LOOP_GAME and MEASURE_LOOP_DRIVER measure another build of the game and of
# tests/probes/pad_driver against the same reference; MEASURE_LOOP_CASES="ai net" runs only those.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build/release}")
secs=${2:-20}
runs=${MEASURE_LOOP_RUNS:-2}
warmup=3
game=$(realpath -m "${MEASURE_LOOP_GAME:-$build/src/app/varnok}")
reference=$build/tests/probes/reference_loop
driver=$(realpath -m "${MEASURE_LOOP_DRIVER:-$build/tests/probes/pad_driver}")
for f in "$game" "$reference" "$driver"; do
    [ -x "$f" ] || {
        echo "no $f: build with tools first" >&2
        exit 2
    }
done
. "$here/tests/e2e/lib.sh"

# Nanoseconds on a CPU of every thread of PID, and its context switches (its wake-ups).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# The same of its main thread alone (the game's other threads: sound, the quit signals).
main_ns() { awk '{ print $1 }' /proc/"$1"/task/"$1"/schedstat 2>/dev/null || echo 0; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}

start_xvfb
cd "$E2E_TMP"
export VARNOK_STATS=1 VARNOK_SEED=${VARNOK_SEED:-1}

# start TAG CMD...: runs CMD as TAG in a directory of its own; sets PID_<TAG>.
declare -A PID
start() {
    local tag=$1
    shift
    mkdir -p "$E2E_TMP/$tag"
    (cd "$E2E_TMP/$tag" && exec "$@" >out.txt 2>err.txt) &
    PID[$tag]=$!
    track_pid $!
}
stop() {
    local tag
    for tag in "$@"; do
        kill -TERM "${PID[$tag]}" 2>/dev/null || true
        wait "${PID[$tag]}" 2>/dev/null || true
    done
}

# case_start NAME: starts the programs of a case; sets TAGS to those measured.
case_start() {
    case $1 in
        ai)
            start game "$game" wnd 1=ai 2=ai
            TAGS=(game)
            ;;
        pad)
            rm -f "$E2E_TMP/pipe" && mkfifo "$E2E_TMP/pipe"
            exec 3<>"$E2E_TMP/pipe"
            start game "$driver" "$E2E_TMP/pipe" wnd 1=ai 2=ai
            echo attach-still >&3
            wait_until 10 grep -q '^attached 0' "$E2E_TMP/game/out.txt" || fail "no controller"
            TAGS=(game)
            ;;
        net)
            read -r port discovery < <(free_port_pair)
            local lobby="port=$port;discovery=$discovery;broadcast=127.255.255.255"
            VARNOK_LOBBY="mode=create;player=Alice;$lobby" start host "$game" wnd 2=net
            sleep 1
            VARNOK_LOBBY="mode=join;player=Bob;address=127.0.0.1;$lobby" start joiner "$game" wnd 1=net
            TAGS=(host joiner)
            ;;
    esac
}

steps_of() { grep -o 'steps/s [0-9.]*' "$E2E_TMP/$1/err.txt" | awk '{ print $2 }' | tail -n 1; }

declare -A RATIOS
results=()
for name in ${MEASURE_LOOP_CASES:-ai pad net}; do
    for run in $(seq "$runs"); do
        rm -rf "$E2E_TMP"/{game,host,joiner,reference}
        case_start "$name"
        tags=("${TAGS[@]}")
        start reference "$reference"
        sleep "$warmup"
        declare -A c0 w0 m0
        for tag in "${tags[@]}" reference; do
            c0[$tag]=$(cpu_ns "${PID[$tag]}")
            m0[$tag]=$(main_ns "${PID[$tag]}")
            w0[$tag]=$(switches "${PID[$tag]}")
        done
        x0=$(cpu_ns "$XVFB_PID")
        t0=$(date +%s%N)
        sleep "$secs"
        t1=$(date +%s%N)
        declare -A pct wake mainpct
        for tag in "${tags[@]}" reference; do
            mainpct[$tag]=$(awk -v a="${m0[$tag]}" -v b="$(main_ns "${PID[$tag]}")" -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * (b - a) / t }')
            pct[$tag]=$(awk -v a="${c0[$tag]}" -v b="$(cpu_ns "${PID[$tag]}")" -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * (b - a) / t }')
            wake[$tag]=$(awk -v a="${w0[$tag]}" -v b="$(switches "${PID[$tag]}")" -v t=$((t1 - t0)) 'BEGIN { printf "%.0f", (b - a) / (t / 1e9) }')
        done
        xpct=$(awk -v a="$x0" -v b="$(cpu_ns "$XVFB_PID")" -v t=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * (b - a) / t }')
        syscalls=()
        if [ "$run" = 1 ]; then
            for tag in "${tags[@]}" reference; do
                timeout -s INT 5 strace -f -c -q -o "$E2E_TMP/strace.$tag" -p "${PID[$tag]}" >/dev/null 2>&1 || true
                syscalls+=("$tag $(awk '$NF == "total" { printf "%.0f", $(NF-2) / 5 }' "$E2E_TMP/strace.$tag")")
            done
        fi
        stop "${tags[@]}" reference
        for tag in "${tags[@]}"; do
            ratio=$(awk -v g="${pct[$tag]}" -v r="${pct[reference]}" 'BEGIN { printf "%.2f", (r > 0 ? g / r : 0) }')
            RATIOS[$name.$tag]="${RATIOS[$name.$tag]:-} $ratio"
            line=$(printf "%-4s run %d %-7s %5s %% of a core (main thread %s), reference %5s %%, ratio %5s x, wake-ups/s %4s vs %4s, steps/s %s, Xvfb %s %%" \
                "$name" "$run" "$tag" "${pct[$tag]}" "${mainpct[$tag]}" "${pct[reference]}" "$ratio" "${wake[$tag]}" "${wake[reference]}" "$(steps_of "$tag")" "$xpct")
            echo "$line"
        done
        for s in "${syscalls[@]}"; do echo "$name system calls/s: $s"; done
        unset c0 w0 m0 pct wake mainpct
    done
done

echo
printf "%-22s %-12s %s\n" "case" "median ratio" "aim"
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
row() { [ -n "${RATIOS[$2]:-}" ] && printf "%-22s %-12s %s\n" "$1" "$(echo "${RATIOS[$2]}" | median) x" "$3"; }
row "two computer players" ai.game "<= 1.2 x" || true
row "with a controller" pad.game "<= 1.25 x" || true
row "network pair, host" net.host "<= 1.3 x" || true
row "network pair, joiner" net.joiner "<= 1.3 x" || true
