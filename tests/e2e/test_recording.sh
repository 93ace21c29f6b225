#!/usr/bin/env bash
# Recordings of the real program under Xvfb: a duel of two computers and a person (keys held
# through xdotool) against the computer are recorded; each replay prints the line the match
# log got, ends with status 0, writes no log line, and shows the person's tank where the
# match showed it. Bad recordings (cut in half, bytes flipped, the match log, an empty file, a
# missing file, one cut by killing the program) each end with their reason on standard
# error, no signal and no hang; a quit by signal ends the recording whole.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
shot() { python3 "$here/shot.py" "$@"; }

start_xvfb
cd "$E2E_TMP"

ends_within() { wait_until "$1" bash -c "! kill -0 $2"; }
last_log_line() { tail -n 1 wars.txt | tr -d '\r'; }
# The red tank's centre in a screenshot, "X Y" (the arena only, below the status bar).
red_tank() {
    local x y n
    read -r x y n < <(shot "$1" centroid 180 2 20 40 0 100 640 480)
    [ "$n" -gt 20 ] || fail "$1: no red tank ($n pixels)"
    echo "$x $y"
}

# replay_ok FILE LINE SECONDS: the replay of FILE prints LINE, ends with 0 within SECONDS and
# leaves the log as it was.
replay_ok() {
    local file=$1 line=$2 secs=$3 log status
    log=$(md5sum wars.txt)
    status=0
    timeout "$secs" "$prog" wnd replay "$file" >replay.out 2>replay.err || status=$?
    [ "$status" = 0 ] || fail "replay of $file: status $status: $(cat replay.err)"
    [ "$(cat replay.out)" = "$line" ] || fail "replay of $file printed '$(cat replay.out)', not '$line'"
    [ ! -s replay.err ] || fail "replay of $file said: $(cat replay.err)"
    [ "$(md5sum wars.txt)" = "$log" ] || fail "replay of $file wrote to the match log"
}

# 1. Two computers, 12 s.
VARNOK_SEED=11 "$prog" wnd 1=ai 2=ai ai 20 record duel.rec >duel.err 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "duel: no window"
sleep 12
xdotool key Escape
ends_within 5 $pid || fail "duel: Esc did not end the program"
duel_line=$(last_log_line)
[[ "$duel_line" == "AI-20 v/s AI-20 ||| scores: "* ]] || fail "duel: log line '$duel_line'"
size=$(stat -c %s duel.rec)
echo "duel: $size bytes, $duel_line"
replay_ok duel.rec "$duel_line" 40

# 2. A person against the computer, 8 s: drive and turn for 3.5 s, then stand and fire,
# the screen taken every quarter second while the tank stands (it moves then only when it is
# destroyed and starts again elsewhere).
"$prog" wnd 2=ai record person.rec >person.err 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "person: no window"
sleep 0.5
xdotool keydown w
sleep 1.2
xdotool keydown d
sleep 0.5
xdotool keyup d
sleep 1.3
xdotool keyup w
xdotool keydown space
for i in $(seq 10 25); do
    sleep 0.25
    screenshot "match_$i.png"
done
xdotool keyup space
xdotool key Escape
ends_within 5 $pid || fail "person: Esc did not end the program"
person_line=$(last_log_line)
[[ "$person_line" == "Player 1 v/s AI-30 ||| scores: "* ]] || fail "person: log line '$person_line'"
: >match_places.txt
for i in $(seq 10 25); do red_tank "match_$i.png" >>match_places.txt; done
read -r mx my <match_places.txt
python3 -c "import sys; sys.exit(not (abs($mx-30) + abs($my-130) > 60))" ||
    fail "person: the tank did not drive (at $mx,$my)"

# The replay shows the person's tank where the match showed it: every place it shows in
# the middle of that phase is one the match showed.
"$prog" wnd replay person.rec >replay.out 2>replay.err &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "person replay: no window"
# Well inside the stand phase (about 4 s to 8 s after the window showed), so that a replay
# whose window came a little sooner than the match's is not caught still driving.
sleep 4.75
for i in 1 2 3 4 5; do
    screenshot "replay_$i.png"
    sleep 0.5
done
ends_within 20 $pid || fail "person replay did not end"
wait $pid || fail "person replay: status $?: $(cat replay.err)"
[ "$(cat replay.out)" = "$person_line" ] || fail "person replay printed '$(cat replay.out)'"
for i in 1 2 3 4 5; do
    read -r rx ry < <(red_tank "replay_$i.png")
    python3 - "$rx" "$ry" <<'PY' || fail "person: the replay showed the tank at ($rx,$ry), the match at $(tr '\n' ';' <match_places.txt)"
import sys
rx, ry = map(float, sys.argv[1:])
places = [tuple(map(float, line.split())) for line in open("match_places.txt")]
sys.exit(not any(abs(rx - x) < 3 and abs(ry - y) < 3 for x, y in places))
PY
done
echo "person: the match showed the tank at $(sort -u match_places.txt | tr '\n' ';')"
replay_ok person.rec "$person_line" 30

# 3. A quit by signal writes the recording's end: its replay ends with 0 and no line, as
# the match logged none. A killed program leaves a recording cut at its last whole chunk.
record_until() {
    local sig=$1 file=$2
    VARNOK_SEED=5 "$prog" wnd 1=ai 2=ai ai 20 record "$file" >/dev/null 2>&1 &
    local pid=$!
    track_pid $pid
    wait_until 10 window_id || fail "$file: no window"
    sleep 3
    kill -"$sig" $pid
    ends_within 5 $pid || fail "$file: SIG$sig did not end the program"
}
record_until TERM term.rec
replay_ok term.rec "" 20
record_until KILL killed.rec

# 4. Bad recordings.
head -c $((size / 2)) duel.rec >half.rec
python3 - <<'PY'
data = bytearray(open("duel.rec", "rb").read())
for i in range(len(data) // 3, len(data) // 3 + 8):
    data[i] ^= 0xA5
open("flipped.rec", "wb").write(data)
PY
: >empty.rec
log=$(md5sum wars.txt)
for case in "killed.rec:cut off after step" "half.rec:cut off after step" "flipped.rec:damaged after step" \
    "wars.txt:not a Varnok recording" "empty.rec:not a Varnok recording" \
    "missing.rec:No such file or directory"; do
    file=${case%%:*}
    want=${case#*:}
    status=0
    timeout 30 "$prog" wnd replay "$file" >bad.out 2>bad.err || status=$?
    [ "$status" != 124 ] || fail "$file: the replay hung"
    [ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "$file: status $status"
    grep -q "^$file: $want" bad.err || fail "$file: said '$(cat bad.err)', not '$want'"
    [ ! -s bad.out ] || fail "$file: printed '$(cat bad.out)'"
    echo "$file: $(cat bad.err)"
done
[ "$(md5sum wars.txt)" = "$log" ] || fail "a bad replay wrote to the match log"
echo "recording test passed"
