#!/usr/bin/env bash
# A duel fought from the joining side, through a link that delays every packet by 100 ms
# each way: the joiner's blue tank hunts the host's red one, which drives forward and back,
# and destroys it three times. Both screens are watched throughout: never two copies of a
# tank, no killing shell flying on past the target on the shooter's screen; then both status
# bars agree pixel for pixel and both logs hold the same line. Skipped (77) where network
# namespaces or the VDE tools are not to be had.
. "$(dirname "$0")/delay_lib.sh" "$1"
delay_link 100
delay_session
delay_duel 3 moving 150 blue
delay_finish
