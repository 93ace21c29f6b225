#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP are the quit request, as closing the window is: the program
# ends at once with status 0 and prints its statistics. In a network game it leaves the
# session, so the other machine hears "left" at once (it logs the match and ends well
# before the 5 s time-out) after every message sent before it; a second signal while
# leaving ends the program at once.
. "$(dirname "$0")/net_lib.sh"
export VARNOK_STATS=1

now_ms() { date +%s%3N; }
# Waits up to SECS seconds for TAG to end; prints the milliseconds it took from START.
gone_after() {
    local secs=$1 tag=$2 start=$3
    wait_until "$secs" net_gone "$tag" || fail "$tag still running after $secs s"
    echo $(($(now_ms) - start))
}
status_of() {
    local s=0
    wait "${NET_PID[$1]}" 2>/dev/null || s=$?
    echo "$s"
}
# "COUNT DIGEST" of the messages TAG sent or received (its VARNOK_STATS line).
messages() {
    sed -n "s/^varnok: messages sent \([0-9]*\) digest \([0-9a-f]*\), received \([0-9]*\) digest \([0-9a-f]*\)$/\1 \2 \3 \4/p" \
        "$E2E_TMP/$1/out.txt" | awk -v what="$2" '{ print what == "sent" ? $1 " " $2 : $3 " " $4 }'
}

# A local game of two computer players, once for each signal: the window goes, status 0,
# the statistics are printed, and no match is logged (the window's close does not log).
for sig in INT TERM HUP; do
    tag=local_$sig
    net_start "$tag" "" wnd 1=ai 2=ai
    wait_until 10 net_shown "$tag" || fail "$tag shows no window"
    sleep 1
    start=$(now_ms)
    kill -s "$sig" "${NET_PID[$tag]}"
    took=$(gone_after 3 "$tag" "$start")
    status=$(status_of "$tag")
    [ "$status" = 0 ] || fail "SIG$sig: exit status $status"
    [ -z "$(net_x "$tag" window_id)" ] || fail "SIG$sig: the window is still shown"
    grep -q '^varnok: steps [0-9]*, seconds .*, steps/s ' "$E2E_TMP/$tag/out.txt" ||
        fail "SIG$sig: no statistics"
    [ ! -e "$E2E_TMP/$tag/wars.txt" ] || fail "SIG$sig: a match was logged: $(net_log "$tag")"
    echo "local game, SIG$sig: ended after $took ms" >&2
done

# A network game: each side in turn gets the signal; the other hears "left" at once.
net_ports
round=0
for pair in "TERM joiner host" "INT host joiner" "HUP joiner host"; do
    read -r sig leaver stayer <<<"$pair"
    round=$((round + 1))
    hostname=Alice$round joinname=Bob$round
    net_start "host$round" "$(net_lobby create "$hostname")" wnd 2=net
    wait_until 10 net_shown "host$round" || fail "host$round shows no window"
    net_start "joiner$round" "$(net_lobby join "$joinname")" wnd 1=net
    wait_until 10 net_shown "joiner$round" || fail "joiner$round shows no window"
    sleep 1  # messages flow meanwhile: the counts below show it
    leaver=$leaver$round stayer=$stayer$round
    start=$(now_ms)
    kill -s "$sig" "${NET_PID[$leaver]}"
    took=$(gone_after 3 "$leaver" "$start")
    heard=$(gone_after 3 "$stayer" "$start")
    [ "$heard" -lt 2000 ] || fail "round $round: $stayer ended only after $heard ms"
    for t in "$leaver" "$stayer"; do
        status=$(status_of "$t")
        [ "$status" = 0 ] || fail "round $round: $t exit status $status"
        [ -z "$(net_x "$t" window_id)" ] || fail "round $round: $t's window is still shown"
    done
    # Every message sent before leaving arrived, in order.
    read -r sent sent_digest < <(messages "$leaver" sent)
    [ -n "$sent" ] && [ "$sent" -gt 0 ] || fail "round $round: $leaver printed no message count"
    [ "$(messages "$stayer" received)" = "$sent $sent_digest" ] ||
        fail "round $round: $leaver sent $sent $sent_digest, $stayer received $(messages "$stayer" received)"
    # The host drives player 1 on both machines.
    line="$hostname v/s $joinname ||| scores: 0 / 0 -=NET-WAR=-"
    [ "$(net_log "$stayer")" = "$(printf '%s\n' "VARNOK WARS LOG" "$line")" ] ||
        fail "round $round: $stayer's log: $(net_log "$stayer")"
    [ ! -e "$E2E_TMP/$leaver/wars.txt" ] || fail "round $round: $leaver logged the match"
    echo "network game, SIG$sig to the $leaver: it ended after $took ms, the other after $heard ms" >&2
done

# A second signal while leaving: the host is stopped, so the joining program's leave waits
# for a confirmation that does not come; the second signal ends it at once.
net_start host9 "$(net_lobby create Carol)" wnd 2=net
wait_until 10 net_shown host9 || fail "host9 shows no window"
net_start joiner9 "$(net_lobby join Dave)" wnd 1=net
wait_until 10 net_shown joiner9 || fail "joiner9 shows no window"
sleep 0.5
kill -STOP "${NET_PID[host9]}"
kill -TERM "${NET_PID[joiner9]}"
sleep 0.3
net_alive joiner9 || fail "the joining program did not wait for its leave to be confirmed"
start=$(now_ms)
kill -INT "${NET_PID[joiner9]}"
took=$(gone_after 2 joiner9 "$start")
status=$(status_of joiner9)
kill -CONT "${NET_PID[host9]}"
[ "$status" = 130 ] || fail "after a second signal: exit status $status (130 is SIGINT's)"
[ "$took" -lt 500 ] || fail "the second signal took $took ms to end the program"
echo "a second signal while leaving ended the program after $took ms" >&2
echo "quit signal test passed"
