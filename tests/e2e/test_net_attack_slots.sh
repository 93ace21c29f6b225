#!/usr/bin/env bash
# Lockout attempts on a hosting program's slots, 10 s each (ATTACK_SECONDS), each while a real
# joiner joins from 127.0.0.1 and both play: a forged CONNECT every second bearing the
# joiner's own address; half-open CONNECTs from a fresh forged source each, 20 a second; the
# same from 8 fixed forged addresses, 200 a second each; four real addresses, each holding
# every slot it can (three ENet clients that never say HELLO and one handshake never
# completed). Each must leave the host under 64 MB, at its pace (52.6 steps a second within
# 2 %, no interval of 100 ms) and let the real joiner in within 3 s.
# Skipped (77) where network namespaces cannot be created.
. "$(dirname "$0")/sync_lib.sh" "$1"
. "$(dirname "$0")/flood_lib.sh"
. "$(dirname "$0")/attack_lib.sh"
trap attack_teardown EXIT
secs=${ATTACK_SECONDS:-10}
attack_netns

attack_run spoofed "$secs" forged PORT 1 127.0.0.1
attack_run random "$secs" forged PORT 20 random
attack_run fixed "$secs" forged PORT 200 10.9.0.1,10.9.1.1,10.9.2.1,10.9.3.1,10.9.4.1,10.9.5.1,10.9.6.1,10.9.7.1
attack_run holders "$secs" hold PORT 127.0.3.1 127.0.4.1 127.0.5.1 127.0.6.1
grep -qE ': [1-9][0-9]* connects, [1-9][0-9]* half-open' "$E2E_TMP/holders.txt" ||
    fail "the holders held nothing"
echo "slot attack test passed"
