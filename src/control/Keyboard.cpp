#include "control/Keyboard.h"

#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

// Input states of the bindings.
enum Binding : int {
    p1Forward = 0,
    p1Back = 1,
    p1Left = 2,
    p1Right = 3,
    p1Fire = 4,
    p2Forward = 5,
    p2Back = 6,
    p2Left = 7,
    p2Right = 8,
    p2Fire = 9,
};

bool readHere(const TPlayerState& p) {
    return p.human && !p.net;
}

}  // namespace

void getkeys(MatchState& st, InputStates& inp, SoundOut& sound) {
    inp.update();

    TPlayerState& p1 = st.player(1);
    if (readHere(p1)) {
        p1.spd = 0;
        if (inp.on(p1Forward)) p1.spd = step;
        if (inp.on(p1Left)) turn(st, 1, -step);
        if (inp.on(p1Right)) turn(st, 1, step);
        // Back after forward: with both held the tank backs.
        if (inp.on(p1Back)) p1.spd = -step;
        if (inp.on(p1Fire)) mkfire(st, sound, 1);
    }

    TPlayerState& p2 = st.player(2);
    if (readHere(p2)) {
        p2.spd = 0;
        st.p2keys = {};
        if (inp.on(p2Forward)) st.p2keys[keyForward] = true;
        if (inp.on(p2Left)) st.p2keys[keyLeft] = true;
        if (inp.on(p2Right)) st.p2keys[keyRight] = true;
        if (inp.on(p2Back)) st.p2keys[keyBack] = true;
        if (inp.on(p2Fire)) st.p2keys[keyFire] = true;
    }

    // Applied for a human player 2 even when driven from the other machine; nothing sets the
    // flags there, so they stay false and change nothing.
    if (p2.human) {
        if (st.p2keys[keyForward]) p2.spd = step;
        if (st.p2keys[keyLeft]) turn(st, 2, -step);
        if (st.p2keys[keyRight]) turn(st, 2, step);
        if (st.p2keys[keyBack]) p2.spd = -step;
        if (st.p2keys[keyFire]) mkfire(st, sound, 2);
    }
}

}  // namespace varnok
