#!/usr/bin/env bash
# Soak test: two computer players in a real window under Xvfb, first with the computer
# opponent's timer at its default 30 ms, then at 1 ms (`ai 1`), each for VARNOK_SOAK_SECONDS
# (default 60; 600 is the full run, on demand).
#
#   tests/soak/test_soak.sh PROGRAM
#
# PROGRAM is meant to be the AddressSanitizer + UndefinedBehaviorSanitizer build. Each run
# must end on Esc with exit status 0, leave no sanitizer report on standard error, append its
# result line to wars.txt, and keep its memory flat: resident memory at the end may exceed
# the figure after warm-up by at most 2 MiB or 5 %, whichever is more: room for allocator
# rounding and the step figures that VARNOK_STATS keeps (4 bytes a step, in a doubling
# buffer), while memory kept by the program at 1 kB a frame overruns it within a minute, and
# at 100 bytes a frame within the full run. Memory lost outright is LeakSanitizer's to report
# at the exit.
#
# The step rate is reported, with whether it lies within 1 % of 52.63 a second. Timing
# depends on how loaded the machine is, so it fails the test only with VARNOK_SOAK_STRICT=1
# (meant for the full run on a quiet machine).
set -euo pipefail
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
measure=$here/../../bench/measure_run.sh
secs=${VARNOK_SOAK_SECONDS:-60}
strict=${VARNOK_SOAK_STRICT:-0}
# Warm-up: start-up and the first matches settle the allocators; the base figure is taken
# after it. A tenth of the run, at least 5 s (half of a run shorter than 10 s).
warmup=$((secs / 10 > 5 ? secs / 10 : (secs >= 10 ? 5 : secs / 2)))

# A leak report or any runtime error must show, and a UB report must stop the program (its
# exit status then shows it too). Reports go to standard error, which is checked below.
# AddressSanitizer holds freed memory back (256 MiB by default, plus 1 MiB for each thread)
# to catch late uses. Every frame frees a few small texts, so its resident memory would grow
# by some 12 kB a second for an hour, and even a 1 MiB quarantine (counted in requested
# bytes, small blocks take three times that) goes on filling for the whole full run.
# Without it the memory shows what the program itself keeps (measured: the same number of
# heap blocks after 20 s and after 120 s); late uses of long-freed memory are then caught
# less often.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# D-Bus, which SDL starts for its desktop services, keeps a buffer for the process's life
# and frees it only on a shutdown that SDL does not ask for: not ours to fix.
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
problem() {
    echo "FAIL ($1): $2" >&2
    failures=$((failures + 1))
}

soak() {  # NAME [WORDS...]
    local name=$1
    shift
    local keep=$out/$name
    echo "== $name: wnd 1=ai 2=ai $*, $secs s"
    local report
    if ! report=$(MEASURE_RUN_WARMUP=$warmup MEASURE_RUN_KEEP=$keep \
        bash "$measure" "$prog" "$secs" "$@"); then
        echo "$report"
        cat "$keep/err.txt" >&2 2>/dev/null || true
        problem "$name" "the run did not complete"
        return
    fi
    echo "$report"
    local figures
    figures=$(grep '^figures ' <<<"$report")
    fig() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$figures"; }

    [ "$(fig exit)" = 0 ] || problem "$name" "exit status $(fig exit) after Esc"
    if grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|Undefined)' \
        "$keep/err.txt"; then
        cat "$keep/err.txt" >&2
        problem "$name" "sanitizer report on standard error"
    fi
    # The log holds its header and exactly one result line of two computer players.
    if [ ! -f "$keep/wars.txt" ]; then
        problem "$name" "no wars.txt"
    elif [ "$(grep -c ' v/s .* ||| scores: ' "$keep/wars.txt")" != 1 ]; then
        cat "$keep/wars.txt" >&2
        problem "$name" "wars.txt does not hold one result line"
    fi

    local base end allowed
    base=$(fig rss_start_kb)
    end=$(fig rss_end_kb)
    allowed=$((base / 20 > 2048 ? base / 20 : 2048))
    echo "memory: $base kB after ${warmup} s, $end kB at the end, growth $((end - base)) kB," \
        "allowed $allowed kB"
    [ $((end - base)) -le "$allowed" ] || problem "$name" "memory grew by $((end - base)) kB"

    local rate
    rate=$(fig steps_per_s)
    if [ -z "$rate" ]; then
        problem "$name" "no step figures on standard error"
    elif awk -v r="$rate" 'BEGIN { exit !(r >= 52.63 * 0.99 && r <= 52.63 * 1.01) }'; then
        echo "step rate $rate/s: within 1 % of 52.63"
    else
        echo "step rate $rate/s: NOT within 1 % of 52.63"
        [ "$strict" != 1 ] || problem "$name" "step rate $rate/s"
    fi
}

soak default
soak ai1 ai 1
[ "$failures" = 0 ] || {
    echo "$failures problem(s)" >&2
    exit 1
}
echo "soak passed"
