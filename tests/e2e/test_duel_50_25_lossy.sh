#!/usr/bin/env bash
# A duel through a link that delays every packet by 50 ± 25 ms each way and loses 2 % of
# them: the host's red tank hunts the joiner's blue one, which drives forward and back, and
# destroys it three times. Both screens are watched throughout: never two copies of a tank,
# no killing shell flying on past the target on the shooter's screen, at most 1 shot in 20
# with two fates, the other tank drawn at most the delay + 25 ms late; then both status bars
# agree pixel for pixel and both logs hold the same line. Skipped (77) where network
# namespaces or the VDE tools are not to be had.
. "$(dirname "$0")/delay_lib.sh" "$1"
delay_link 50 25 2
delay_session
delay_duel 3 moving 150
delay_finish
