#!/usr/bin/env bash
# Two programs joined through a link that holds every packet back by 40 to 60 ms each way,
# so that packets overtake each other: a tank driven on either screen keeps the one-machine
# pace and turn rate on both, stands still when its key is released and is drawn once (see
# delay_lib.sh). Skipped (77) where network namespaces or the VDE tools are not to be had.
. "$(dirname "$0")/delay_lib.sh" "$1"
delay_case 50 10
