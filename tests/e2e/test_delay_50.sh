#!/usr/bin/env bash
# Two programs joined through a link that delays every packet by 50 ms each way: a tank
# driven on either screen keeps the one-machine pace and turn rate on both, stands still
# when its key is released and is drawn once (see delay_lib.sh). Skipped (77) where network
# namespaces or the VDE tools are not to be had.
. "$(dirname "$0")/delay_lib.sh" "$1"
delay_case 50
