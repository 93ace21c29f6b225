#!/usr/bin/env bash
# A network game recorded on both machines: each replay plays what that machine showed,
# the received messages, the join and the other player's leave included, with every step's
# digest agreeing, and prints the lines that machine's log got.
. "$(dirname "$0")/net_lib.sh"

net_ports
net_start host "$(net_lobby create Alice)" wnd 2=net record host.rec
wait_until 10 net_shown host || fail "the host shows no window"
net_start joiner "$(net_lobby join Bob address=127.0.0.1)" wnd 1=net record joiner.rec
wait_until 10 net_shown joiner || fail "the joining program shows no window"

# Player 1 (the host's) destroys player 2 (the joining side's): 1 : 0. The host's Esc logs
# on both sides; the joining side's own Esc then logs a second line and ends it.
net_hunt host
net_x host xdotool key Escape
net_wait_gone 5 host
wait_until 6 grep -q NET-WAR "$E2E_TMP/joiner/wars.txt" || fail "the joining side logged nothing"
sleep 1
net_x joiner xdotool key Escape
net_wait_gone 5 joiner

for tag in host joiner; do
    dir=$E2E_TMP/$tag
    tail -n +2 "$dir/wars.txt" | tr -d '\r' >"$dir/want.txt"
    [ -s "$dir/want.txt" ] || fail "$tag logged nothing"
    log=$(md5sum <"$dir/wars.txt")
    status=0
    (cd "$dir" && DISPLAY=${NET_DISPLAY[$tag]} timeout 120 "$NET_PROG" wnd replay "$tag.rec" \
        >replay.out 2>replay.err) || status=$?
    [ "$status" = 0 ] || fail "$tag's replay: status $status: $(cat "$dir/replay.err")"
    cmp -s "$dir/replay.out" "$dir/want.txt" ||
        fail "$tag's replay printed '$(cat "$dir/replay.out")', the log got '$(cat "$dir/want.txt")'"
    [ "$(md5sum <"$dir/wars.txt")" = "$log" ] || fail "$tag's replay wrote to the match log"
    echo "$tag: $(stat -c %s "$dir/$tag.rec") bytes, replayed: $(tr '\n' ';' <"$dir/replay.out")"
done
echo "network recording test passed"
