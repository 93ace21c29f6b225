#!/usr/bin/env bash
# Measures how a held key moves and turns a tank over a delayed link, on the screen of the
# machine whose key it is (the driver's) and on the other machine's, for each one-way delay;
# first on one machine alone for comparison.
#
#   bench/measure_net_pace.sh PROGRAM [CASE...]
#
# A CASE is a one-way delay in milliseconds, or MS+JITTER (each packet MS ± JITTER late);
# the default is 0 20 50 100 50+10. Each case runs tests/e2e/delay_lib.sh's session with
# DELAY_REPORT=1 (report, do not fail): the host holds W for up to 2 s, the joiner then
# holds Up; each turns for half a second. Needs root (network namespaces) and the VDE tools
# (tools/deps.sh test). Aim: about 105 px/s and 53 heading units on both screens, nothing
# moving at rest, each tank drawn once.
set -euo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 PROGRAM [CASE...]" >&2
    exit 2
}
prog=$(realpath "$1")
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(0 20 50 100 50+10)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# summary FILE: one table row's cells from net_pace.py's report of one session.
summary() {
    python3 - "$1" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
link = re.search(r"ping round trip min ([\d.]+) ms, average ([\d.]+) ms", text)
cells = [f"{float(link[2]):.1f} ms (min {float(link[1]):.1f})" if link else "—"]
for part in re.split(r"^== ", text, flags=re.M)[1:]:
    pace = re.search(r"^pace driver ([\d.]+)(?: other ([\d.]+))?", part, re.M)
    turn = re.search(r"^turn driver (-?\d+)(?: other (-?\d+))?", part, re.M)
    moves = [float(m) for m in re.findall(r"stands on the \w+'s screen but moves by up to ([\d.]+) px", part)]
    twice = bool(re.search(r"tanks drawn on", part))
    jumps = [float(m) for m in re.findall(r"jumps back by ([\d.]+) px", part)]
    def pair(m):
        return "—" if not m else " / ".join(g for g in m.groups() if g)
    rest = "still" if not moves else f"moves up to {max(moves):.1f} px"
    if twice:
        rest += ", drawn twice"
    if jumps:
        rest += f", jumps back up to {max(jumps):.1f} px while driven"
    cells += [pair(pace), pair(turn), rest]
while len(cells) < 7:
    cells.append("—")
print(" | ".join(cells[:7]))
PY
}

echo "| one-way delay | ping round trip | red, W on the host: px/s host / joiner | turn 0.5 s (units) | at rest, and while driven | blue, Up on the joiner: px/s joiner / host | turn 0.5 s (units) | at rest, and while driven |"
echo "|---|---|---|---|---|---|---|---|"

# One machine: the same drives with both players at one keyboard.
(
    . "$here/tests/e2e/lib.sh"
    start_xvfb
    mkdir -p "$E2E_TMP/one"
    (cd "$E2E_TMP/one" && VARNOK_SEED=41 exec "$prog" wnd >out.txt 2>&1) &
    track_pid $!
    wait_until 10 window_id || fail "the program shows no window"
    sleep 0.5
    {
        echo "== red"
        python3 "$here/tests/e2e/net_pace.py" "$DISPLAY" - red w s d 0
        echo "== blue"
        python3 "$here/tests/e2e/net_pace.py" "$DISPLAY" - blue Up Down Right 0
    } >"$work/one.txt" 2>&1
    xdotool key Escape
    sleep 0.5
) || echo "(one machine: the run failed)" >&2
echo "| one machine | $(summary "$work/one.txt") |"

for c in "${cases[@]}"; do
    ms=${c%%+*}
    jitter=0
    [ "$c" = "$ms" ] || jitter=${c#*+}
    label="$ms ms"
    [ "$jitter" -eq 0 ] || label="$ms ± $jitter ms"
    # shellcheck disable=SC2016  # expanded by the inner shell
    DELAY_REPORT=1 bash -c '. "$1/tests/e2e/delay_lib.sh" "$2"; delay_case "$3" "$4"' \
        measure "$here" "$prog" "$ms" "$jitter" >"$work/$c.txt" 2>&1 ||
        echo "($label: the session failed; see its report below)" >&2
    echo "| $label | $(summary "$work/$c.txt") |"
    if ! grep -q '^pace ' "$work/$c.txt"; then
        sed 's/^/    /' "$work/$c.txt" >&2
    fi
done
