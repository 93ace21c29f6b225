#!/usr/bin/env bash
# Start-up from the command line: refusals, computer players and their names, ai N,
# name N X, and a word that is not a number.
. "$(dirname "$0")/lib.sh"
prog=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

start_xvfb
cd "$E2E_TMP"

# Runs the program with the given words, lets it play for a moment, presses Esc and
# prints the log's result line.
logged() {
    rm -f wars.txt
    "$prog" "$@" >out.txt 2>&1 &
    local pid=$!
    track_pid $pid
    wait_until 10 window_id || fail "no window for: $*"
    sleep 0.3
    xdotool key Escape
    wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end: $*"
    sed -n 2p wars.txt | tr -d '\r'
}
expect_line() {
    local want=$1
    shift
    local got
    got=$(logged "$@")
    [ "$got" = "$want" ] || fail "words '$*': logged '$got', expected '$want'"
}

expect_line "Player 1 v/s AI-30 ||| scores: 0 / 0" wnd 2=ai
expect_line "AI-50 v/s AI-50 ||| scores: 0 / 0" wnd 1=ai 2=ai ai 50
expect_line "AI-30 v/s Bob ||| scores: 0 / 0" wnd 1=ai name 2 Bob name 1 Alice
expect_line "wnd v/s Player 2 ||| scores: 0 / 0" name 1 wnd
# UTF-8 words become single-byte names: é is Latin-1, the euro sign is not and becomes '?'.
expect_line "$(printf 'Ab\351?') v/s Player 2 ||| scores: 0 / 0" wnd name 1 "Abé€"

# Two computer players with ai 0 never move: after a while both tanks stand where they started.
"$prog" wnd 1=ai 2=ai ai 0 >out.txt 2>&1 &
pid=$!
track_pid $pid
wait_until 10 window_id || fail "no window for ai 0"
sleep 1
screenshot still.png
red=$(python3 "$here/shot.py" still.png centroid 180 2 20 40 10 110 60 160)
[ "${red##* }" -gt 20 ] || fail "with ai 0 the red tank left its place"
xdotool key Escape
wait_until 5 bash -c "! kill -0 $pid" || fail "Esc did not end ai 0"

# Refusals: the text, and the program ends without playing (no window shown, no log).
refused() {
    local text=$1
    shift
    rm -f wars.txt
    local status=0
    timeout 10 "$prog" "$@" >out.txt 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "words '$*' ended with status $status, expected 1"
    grep -qxF "$text" out.txt || fail "words '$*': '$text' not on standard error: $(cat out.txt)"
    [ ! -e wars.txt ] || fail "words '$*' played a match"
}
refused "Dedicated server is not supported!" wnd 1=net 2=net
refused "Net play with CPU is not supported!" wnd 1=net 2=ai
refused "Net play with CPU is not supported!" wnd 2=net 1=ai

# A word after ai that is not a number.
timeout 10 "$prog" wnd ai fast >out.txt 2>&1 || true
grep -qF "'fast' is not a valid integer value" out.txt || fail "bad number: $(cat out.txt)"
[ ! -e wars.txt ] || fail "bad number played a match"
# Without a display or a sound device: the error on standard error, status 1, no match.
rm -f wars.txt
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$prog" wnd >out.txt 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "without a display: status $status"
grep -qF "No available video device" out.txt || fail "without a display: $(cat out.txt)"
status=0
SDL_AUDIODRIVER=nosuch timeout 10 "$prog" wnd >out.txt 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "without a sound device: status $status"
grep -qF "Audio target 'nosuch' not available" out.txt || fail "without sound: $(cat out.txt)"
[ ! -e wars.txt ] || fail "a failed start-up played a match"
echo "start-up test passed"
