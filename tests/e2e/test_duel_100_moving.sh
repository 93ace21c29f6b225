#!/usr/bin/env bash
# A duel through a link that delays every packet by 100 ms each way: the host's red tank
# hunts the joiner's blue one, which drives forward and back, and destroys it five times
# (50 shots or more, a sample for the count of two fates).
# Both screens are watched throughout: never two copies of a tank, no killing shell flying
# on past the target on the shooter's screen, at most 1 shot in 20 ending at the tank on one
# screen only, the other tank drawn at most the delay and 25 ms late; then both status bars
# agree pixel for pixel and both logs hold the same line. Skipped (77) where network
# namespaces or the VDE tools are not to be had.
. "$(dirname "$0")/delay_lib.sh" "$1"
delay_link 100
delay_session
delay_duel 5 moving 200
delay_finish
