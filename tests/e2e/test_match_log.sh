#!/usr/bin/env bash
# The match log against a hostile directory: a link planted in the place of wars.txt or
# wars.old is never followed (the match end says why, in its box and on standard error, the
# target stays untouched, and the program ends with a failure), and two programs ending
# their matches at the same moment in one directory keep both lines.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")

start_xvfb
display1=$DISPLAY
start_xvfb
display2=$DISPLAY

run=$E2E_TMP/run
private=$E2E_TMP/private
mkdir "$run" "$private"
cd "$run"

# start_on DISPLAY TAG WORDS...: starts the program in the run directory, its output in
# $E2E_TMP/TAG.err, and waits for its window. Sets STARTED_PID.
start_on() {
    local display=$1 tag=$2
    shift 2
    DISPLAY=$display "$prog" wnd "$@" >"$E2E_TMP/$tag.err" 2>&1 &
    STARTED_PID=$!
    track_pid "$STARTED_PID"
    DISPLAY=$display wait_until 10 window_id || fail "$tag: no window"
}
ends_within() { wait_until "$1" bash -c "! kill -0 $2"; }

# A listing of a directory: names, kinds, link targets, modes and contents' checksums.
listing() {
    (cd "$1" && find . -mindepth 1 -printf '%p %y %l %m\n' | sort &&
        find . -mindepth 1 -type f -exec md5sum {} + | sort)
}

# refused LINK EXPECTED: with LINK planted in the run directory, Esc ends the match (nobody
# scored, so the program ends) saying EXPECTED, and neither directory changes.
refused() {
    local link=$1 want=$2
    local before_run before_private
    before_run=$(listing "$run")
    before_private=$(listing "$private")
    start_on "$display1" refused wnd 1=ai 2=ai ai 0
    local pid=$STARTED_PID
    sleep 0.3
    DISPLAY=$display1 xdotool key Escape
    ends_within 5 "$pid" || fail "$link: Esc did not end the program"
    local status=0
    wait "$pid" || status=$?
    [ "$status" = 1 ] || fail "$link: exit status $status after the lost line"
    grep -qxF "$want" "$E2E_TMP/refused.err" ||
        fail "$link: '$want' not on standard error: $(cat "$E2E_TMP/refused.err")"
    [ "$(listing "$run")" = "$before_run" ] || fail "$link: the run directory changed"
    [ "$(listing "$private")" = "$before_private" ] || fail "$link: the link's target changed"
}

# wars.txt a link to another user's private file: nothing of it is read or copied.
printf 'secret\r\n' >"$private/notes"
chmod 600 "$private/notes"
ln -s "$private/notes" wars.txt
refused wars.txt "wars.txt: Is a symbolic link"
# An empty target is not overwritten either.
: >"$private/empty"
ln -sf "$private/empty" wars.txt
refused wars.txt "wars.txt: Is a symbolic link"
rm wars.txt

# The same failure with message boxes on: at 0 : 0 too the box is shown, and the program
# waits for it before it ends.
printf 'VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n' >"$private/log"
ln -sf "$private/log" wars.txt
before_private=$(listing "$private")
VARNOK_NO_MESSAGE_BOX=0 start_on "$display1" boxed wnd 1=ai 2=ai ai 0
pid=$STARTED_PID
game=$(DISPLAY=$display1 window_id)
sleep 0.3
DISPLAY=$display1 xdotool key Escape
# The box is drawn by a process of SDL's own, whose window xdotool's search does not see.
box_id() {
    DISPLAY=$display1 xwininfo -root -tree |
        awk -v game="$(printf '0x%x' "$game")" '/"Varnok"/ && $1 != game { print $1; exit }' | grep .
}
wait_until 5 box_id || fail "no message box: $(cat "$E2E_TMP/boxed.err")"
box=$(box_id)
sleep 0.3
kill -0 "$pid" || fail "the program ended under its box"
grep -qxF "wars.txt: Is a symbolic link" "$E2E_TMP/boxed.err" ||
    fail "the box's text not on standard error: $(cat "$E2E_TMP/boxed.err")"
read -r bx by bw bh _ < <(DISPLAY=$display1 window_geometry "$box")
[ "$bw" -gt 100 ] && [ "$bh" -gt 40 ] || fail "a box of $bw x $bh"
# Its OK button, centred at the bottom.
DISPLAY=$display1 xdotool mousemove $((bx + bw / 2)) $((by + bh - 27)) click 1
ends_within 5 "$pid" || fail "OK in the box did not end the program"
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "exit status $status after the box"
[ "$(listing "$private")" = "$before_private" ] || fail "the link's target changed"
rm wars.txt "$private/log"

# wars.old a link beside a real log, to a file with content and to an empty one.
printf 'VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n' >wars.txt
for target in notes empty; do
    ln -sf "$private/$target" wars.old
    refused wars.old "wars.old: Is a symbolic link"
done
rm wars.old wars.txt

# Two programs on two displays, Esc pressed on both at once, ten times over. The log is
# large enough (about 8 MB) that the two rewrites overlap.
python3 - <<'PY'
with open("wars.txt", "wb") as f:
    f.write(b"VARNOK WARS LOG\r\n" + b"Earlier v/s Match ||| scores: 1 / 0\r\n" * 230000)
PY
before_size=$(stat -c %s wars.txt)
expected_size=$before_size
for round in $(seq 1 10); do
    start_on "$display1" first name 1 "First$round" 2=ai ai 0
    first=$STARTED_PID
    start_on "$display2" second name 1 "Second$round" 2=ai ai 0
    second=$STARTED_PID
    sleep 0.3
    DISPLAY=$display1 xdotool key Escape &
    key1=$!
    DISPLAY=$display2 xdotool key Escape &
    key2=$!
    wait "$key1" "$key2"
    ends_within 10 "$first" || fail "round $round: the first program did not end"
    ends_within 10 "$second" || fail "round $round: the second program did not end"
    for tag in first second; do
        [ ! -s "$E2E_TMP/$tag.err" ] || fail "round $round, $tag: $(cat "$E2E_TMP/$tag.err")"
    done
    tail -c 200 wars.txt | tr -d '\r' | tail -n 2 >last.txt
    for name in "First$round" "Second$round"; do
        grep -qxF "$name v/s AI-0 ||| scores: 0 / 0" last.txt ||
            fail "round $round: no line for $name: $(cat last.txt)"
    done
    added=$(printf 'First%s v/s AI-0 ||| scores: 0 / 0\r\nSecond%s v/s AI-0 ||| scores: 0 / 0\r\n' \
        "$round" "$round" | wc -c)
    expected_size=$((expected_size + added))
    size=$(stat -c %s wars.txt)
    [ "$size" -eq "$expected_size" ] || fail "round $round: $size bytes, expected $expected_size"
    [ ! -e wars.old ] || fail "round $round: wars.old left behind"
    rm last.txt
done
head -c "$before_size" wars.txt | cmp -s - <(python3 -c '
import sys
sys.stdout.buffer.write(b"VARNOK WARS LOG\r\n" + b"Earlier v/s Match ||| scores: 1 / 0\r\n" * 230000)') ||
    fail "the earlier lines changed"
echo "match log test passed"
