#!/usr/bin/env bash
# Measures one match end of the real program over large logs: the time from Esc to the
# program's end and its peak resident memory for the whole run (GNU time), under Xvfb.
#
#   bench/measure_log.sh PROGRAM [MB]
#
# Cases, each in a fresh temporary directory: no log (the base), a log of MB megabytes of
# result lines (default 200), half that, and MB/4 megabytes of bare line feeds. Prints a
# table, then one line "figures key=value ..." for scripts.
set -euo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM [MB]" >&2
    exit 2
}
prog=$(realpath "$1")
mb=${2:-200}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/e2e/lib.sh"
command -v /usr/bin/time >/dev/null || fail "GNU time (/usr/bin/time) is needed"

start_xvfb
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# make_log KIND MEGABYTES FILE
make_log() {
    python3 - "$@" <<'PY'
import sys
kind, mb, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
size = mb * 1000 * 1000
with open(path, "wb") as f:
    if kind == "lines":
        line = b"Player 1 v/s AI-30 ||| scores: 3 / 5\r\n"
        f.write(b"VARNOK WARS LOG\r\n")
        block = line * ((1 << 20) // len(line) + 1)
        written = 0
        while written + len(block) <= size:
            f.write(block)
            written += len(block)
        f.write(line * ((size - written) // len(line)))
    else:
        block = b"\n" * (1 << 20)
        for _ in range(size // len(block)):
            f.write(block)
        f.write(b"\n" * (size % len(block)))
PY
}

# measure LABEL [KIND MEGABYTES]: prints "LABEL BYTES MS KB".
measure() {
    local label=$1 dir=$E2E_TMP/$1
    mkdir "$dir"
    [ $# -lt 3 ] || make_log "$2" "$3" "$dir/wars.txt"
    local bytes=0
    [ ! -e "$dir/wars.txt" ] || bytes=$(stat -c %s "$dir/wars.txt")
    sync
    (cd "$dir" && exec /usr/bin/time -v -o "$E2E_TMP/$label.time" "$prog" wnd 1=ai 2=ai ai 0 \
        >"$E2E_TMP/$label.out" 2>&1) &
    local pid=$!
    track_pid "$pid"
    wait_until 30 window_id || fail "$label: no window"
    sleep 0.5
    local t0
    t0=$(now_ms)
    xdotool key Escape
    wait "$pid" || fail "$label: the program failed: $(cat "$E2E_TMP/$label.out")"
    local ms=$(($(now_ms) - t0))
    local kb
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$E2E_TMP/$label.time")
    [ "$bytes" -eq 0 ] || [ "$(stat -c %s "$dir/wars.txt")" -gt "$bytes" ] ||
        fail "$label: the log did not grow"
    echo "$label $bytes $ms $kb"
    rm -rf "$dir"
}

results=$(
    measure empty
    measure "lines$mb" lines "$mb"
    measure "lines$((mb / 2))" lines $((mb / 2))
    measure "linefeeds$((mb / 4))" linefeeds $((mb / 4))
)
printf '%-14s %12s %14s %14s\n' case "log bytes" "Esc to end ms" "peak RSS MiB"
echo "$results" | awk '{ printf "%-14s %12d %14d %14.1f\n", $1, $2, $3, $4 / 1024 }'
echo "figures $(echo "$results" | awk '{ printf "%s_ms=%d %s_kib=%d ", $1, $3, $1, $4 }')"
