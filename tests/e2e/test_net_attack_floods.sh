#!/usr/bin/env bash
# Floods that try to exhaust a hosting program, 10 s each (ATTACK_SECONDS), each while a real
# joiner joins from 127.0.0.1 and both play: a machine that completed ENet's connect sends
# datagrams of fragment commands, each claiming 1,048,576 fragments of a 1-byte packet; and
# valid QUERYs from 10,000 forged source addresses as fast as one process sends. Each must
# leave the host under 64 MB, at its pace (52.6 steps a second within 2 %, no interval of
# 100 ms) and let the real joiner in within 3 s.
# Skipped (77) where network namespaces cannot be created.
. "$(dirname "$0")/sync_lib.sh" "$1"
. "$(dirname "$0")/flood_lib.sh"
. "$(dirname "$0")/attack_lib.sh"
trap attack_teardown EXIT
secs=${ATTACK_SECONDS:-10}
attack_netns

attack_run fragments "$secs" fragments PORT 127.0.2.1
grep -qE 'let go [1-9]' "$E2E_TMP/fragments.txt" || fail "the host never let the fragment sender go"
attack_run queries "$secs" queries DISCOVERY 10000
echo "flood attack test passed"
