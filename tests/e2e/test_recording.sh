#!/usr/bin/env bash
# Recordings of the real program under Xvfb: a duel of two computers and a person (keys held
# through xdotool) against the computer are recorded; each replay prints the line the match
# log got, ends with status 0, writes no log line, and shows the person's tank where the
# match showed it. Bad recordings (cut in half, bytes flipped, the match log, an empty file, a
# missing file) each end with their reason on standard error, no signal and no hang.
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

# 2. A person against the computer, 8 s: drive and turn for 3 s, then stand and fire.
"$prog" wnd 2=ai record person.rec >person.err 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "person: no window"
started=$SECONDS
sleep 0.5
xdotool keydown w
sleep 1.2
xdotool keydown d
sleep 0.5
xdotool keyup d
sleep 1.3
xdotool keyup w
xdotool keydown space
sleep 2.5
screenshot person_match.png
sleep 2
xdotool keyup space
xdotool key Escape
ends_within 5 $pid || fail "person: Esc did not end the program"
person_line=$(last_log_line)
[[ "$person_line" == "Player 1 v/s AI-30 ||| scores: "* ]] || fail "person: log line '$person_line'"
read -r mx my < <(red_tank person_match.png)
python3 -c "import sys; sys.exit(not (abs($mx-30) + abs($my-130) > 60))" ||
    fail "person: the tank did not drive (at $mx,$my)"

# The replay shows the person's tank where the match showed it, 6 s in.
"$prog" wnd replay person.rec >replay.out 2>replay.err &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "person replay: no window"
sleep 6
screenshot person_replay.png
ends_within 20 $pid || fail "person replay did not end"
wait $pid || fail "person replay: status $?: $(cat replay.err)"
[ "$(cat replay.out)" = "$person_line" ] || fail "person replay printed '$(cat replay.out)'"
read -r rx ry < <(red_tank person_replay.png)
python3 -c "import sys; sys.exit(not (abs($rx-$mx) < 8 and abs($ry-$my) < 8))" ||
    fail "person: the match showed the tank at ($mx,$my), the replay at ($rx,$ry)"
echo "person: the match showed the tank at ($mx,$my), the replay at ($rx,$ry)"
replay_ok person.rec "$person_line" 30

# 3. Bad recordings.
head -c $((size / 2)) duel.rec >half.rec
python3 - <<'PY'
data = bytearray(open("duel.rec", "rb").read())
for i in range(len(data) // 3, len(data) // 3 + 8):
    data[i] ^= 0xA5
open("flipped.rec", "wb").write(data)
PY
: >empty.rec
log=$(md5sum wars.txt)
for case in "half.rec:cut off after step" "flipped.rec:damaged after step" \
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
