#include "net/StateMessage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "match/ArenaBounds.h"
#include "match/Combat.h"
#include "match/Geometry.h"
#include "net/Bytes.h"

namespace varnok {

namespace {

// Field offsets of a state message.
enum Offset : std::size_t {
    offMarker = 0,
    offKind = 4,
    offShell1X = 8,
    offShell1Y = 16,
    offShell2X = 24,
    offShell2Y = 32,
    offTank1X = 40,
    offTank1Y = 48,
    offTank2X = 56,
    offTank2Y = 64,
    offB1x = 72,
    offB1y = 76,
    offB2x = 80,
    offB2y = 84,
    offAng1 = 88,
    offShellAng1 = 92,
    offAng2 = 96,
    offShellAng2 = 100,
    offSpd1 = 104,
    offSpd2 = 108,
    offLife2 = 112,  // the one pair with player 2 first
    offLife1 = 116,
    offScore1 = 120,
    offScore2 = 124,
    offPower1 = 128,
    offPower2 = 132,
};

void putU32(StateMessage& m, std::size_t off, std::uint32_t v) {
    storeBytes(&m[off], v, ByteOrder::little);
}
void putI32(StateMessage& m, std::size_t off, std::int32_t v) {
    putU32(m, off, static_cast<std::uint32_t>(v));
}
void putF64(StateMessage& m, std::size_t off, double v) {
    storeBytes(&m[off], std::bit_cast<std::uint64_t>(v), ByteOrder::little);
}

std::int32_t getI32(const std::uint8_t* d, std::size_t off) {
    return static_cast<std::int32_t>(loadBytes<std::uint32_t>(d + off, ByteOrder::little));
}
double getF64(const std::uint8_t* d, std::size_t off) {
    return std::bit_cast<double>(loadBytes<std::uint64_t>(d + off, ByteOrder::little));
}

// The bounds below are the closure of what the rules produce, so clamping never alters an
// honest message: tanks start, respawn and are held inside this box.
constexpr double tankMinX = arena::tankMinX, tankMaxX = arena::tankMaxX;
constexpr double tankMinY = arena::placeY0, tankMaxY = arena::tankMaxY;
// A shell still in flight after a frame step lies here; outside it, it has left the arena.
constexpr double shellMaxX = arena::shellMaxX, shellMinY = arena::shellMinY;
constexpr double shellMaxY = arena::shellMaxY;
// Bonuses are only ever placed at random in this box.
constexpr std::int32_t bonusMinX = arena::placeX0, bonusMaxX = arena::placeMaxX;
constexpr std::int32_t bonusMinY = arena::placeY0, bonusMaxY = arena::placeMaxY;

// Headings are kept in -128..128 with both ends valid; anything else is wrapped.
std::int32_t wrapHeading(std::int32_t a) {
    if (a >= -128 && a <= 128) return a;
    const std::int64_t m = ((static_cast<std::int64_t>(a) + 128) % 256 + 256) % 256;
    return static_cast<std::int32_t>(m - 128);
}

void applyTank(Tank& p, double x, double y) {
    p.x = std::clamp(x, tankMinX, tankMaxX);
    p.y = std::clamp(y, tankMinY, tankMaxY);
}

void applyShell(Shell& s, double x, double y, std::int32_t ang) {
    const bool inFlight = x > 0 && x <= shellMaxX && y >= shellMinY && y <= shellMaxY;
    // A gone shell is +0; its y is never read until the next shot overwrites it.
    s.x = inFlight ? x : 0.0;
    s.y = y;
    s.ang = wrapHeading(ang);
}

void applyPlayer(Tank& p, std::int32_t ang, std::int32_t spd, std::int32_t life, std::int32_t score,
                 std::int32_t power) {
    p.ang = wrapHeading(ang);
    p.spd = std::clamp(spd, -step, step);
    // A living tank has at least 1 life; the cap leaves the local repairs room to add.
    p.life = std::clamp(life, 1, netCountLimit);
    p.score = std::clamp(score, 0, netCountLimit);
    p.power = std::clamp(power, 0, 1);
}

// How far behind the point of its hit a received shell may lie and still be the spent one:
// a message sent before the other machine saw the hit can show it short of that point, by
// as many steps as this machine moved its copy on without news.
constexpr double spentLag = 32;

// Whether a received shell is the spent one flying on: the same heading, on the same track,
// not far behind the point of the hit. A shell fired anew starts from its tank, far behind
// that point, or flies along another track.
bool stillSpent(const Pairing::SpentShell& spent, const Shell& s) {
    if (s.ang != spent.ang) return false;
    const double a = spent.ang * std::numbers::pi / 128;
    const double dx = s.x - spent.x;
    const double dy = s.y - spent.y;
    const double ahead = dx * std::sin(a) - dy * std::cos(a);
    const double aside = dx * std::cos(a) + dy * std::sin(a);
    return std::abs(aside) < 1 && ahead >= -spentLag;
}

void takeOtherShell(Shell& local, Pairing& pairing, const Shell& received) {
    if (pairing.spent.active) {
        if (received.x > 0 && stillSpent(pairing.spent, received)) {
            local.x = 0;  // counted once: it stays out of flight here
            return;
        }
        pairing.spent.active = false;
    }
    pairing.otherShellLeaving = false;
    if (!(received.x > 0) && local.x > 0) {
        // Gone there; here it makes its last move first, so that a hit its machine saw at
        // our tank is counted here too.
        pairing.otherShellLeaving = true;
        return;
    }
    local = received;
}

}  // namespace

StateMessage encodeState(const MatchState& st) {
    StateMessage m{};  // every byte the kind does not define stays zero
    const Tank& p1 = st.player(1);
    const Tank& p2 = st.player(2);
    const Shell& s1 = st.shell(1);
    const Shell& s2 = st.shell(2);
    putI32(m, offMarker, 1);
    putI32(m, offKind, netKindState);
    putF64(m, offShell1X, s1.x);
    putF64(m, offShell1Y, s1.y);
    putF64(m, offShell2X, s2.x);
    putF64(m, offShell2Y, s2.y);
    putF64(m, offTank1X, p1.x);
    putF64(m, offTank1Y, p1.y);
    putF64(m, offTank2X, p2.x);
    putF64(m, offTank2Y, p2.y);
    putI32(m, offB1x, st.weaponBonus.x);
    putI32(m, offB1y, st.weaponBonus.y);
    putI32(m, offB2x, st.repairBonus.x);
    putI32(m, offB2y, st.repairBonus.y);
    putI32(m, offAng1, p1.ang);
    putI32(m, offShellAng1, s1.ang);
    putI32(m, offAng2, p2.ang);
    putI32(m, offShellAng2, s2.ang);
    putI32(m, offSpd1, p1.spd);
    putI32(m, offSpd2, p2.spd);
    putI32(m, offLife2, p2.life);
    putI32(m, offLife1, p1.life);
    putI32(m, offScore1, p1.score);
    putI32(m, offScore2, p2.score);
    putI32(m, offPower1, p1.power);
    putI32(m, offPower2, p2.power);
    return m;
}

bool decodeState(MatchState& st, const std::uint8_t* data, std::size_t size) {
    // The same program always sends whole messages; a shorter one cannot be a state.
    if (data == nullptr || size < stateMessageSize) return false;
    // Only kind 1 is refused, and neither the marker nor bytes 136..143 are looked at.
    if (getI32(data, offKind) == netKindKeys) return false;

    const std::size_t doubles[] = {offShell1X, offShell1Y, offShell2X, offShell2Y,
                                   offTank1X,  offTank1Y,  offTank2X,  offTank2Y};
    // No honest machine sends NaN or infinity; such a message is corrupt as a whole.
    for (std::size_t off : doubles) {
        if (!std::isfinite(getF64(data, off))) return false;
    }

    applyShell(st.shell(1), getF64(data, offShell1X), getF64(data, offShell1Y),
               getI32(data, offShellAng1));
    applyShell(st.shell(2), getF64(data, offShell2X), getF64(data, offShell2Y),
               getI32(data, offShellAng2));
    applyTank(st.player(1), getF64(data, offTank1X), getF64(data, offTank1Y));
    applyTank(st.player(2), getF64(data, offTank2X), getF64(data, offTank2Y));
    st.weaponBonus.x = std::clamp(getI32(data, offB1x), bonusMinX, bonusMaxX);
    st.weaponBonus.y = std::clamp(getI32(data, offB1y), bonusMinY, bonusMaxY);
    st.repairBonus.x = std::clamp(getI32(data, offB2x), bonusMinX, bonusMaxX);
    st.repairBonus.y = std::clamp(getI32(data, offB2y), bonusMinY, bonusMaxY);
    applyPlayer(st.player(1), getI32(data, offAng1), getI32(data, offSpd1), getI32(data, offLife1),
                getI32(data, offScore1), getI32(data, offPower1));
    applyPlayer(st.player(2), getI32(data, offAng2), getI32(data, offSpd2), getI32(data, offLife2),
                getI32(data, offScore2), getI32(data, offPower2));
    return true;
}

bool applyState(MatchState& st, Pairing& pairing, const std::uint8_t* data, std::size_t size,
                SoundOut& sound, Random& rnd) {
    // Before the other machine's player is in, nothing it sends belongs to the match.
    if (!pairing.paired()) return false;
    MatchState r;
    if (!decodeState(r, data, size)) return false;

    const int own = pairing.own;
    const int other = pairing.other();
    const Tank& theirs = r.player(other);
    Tank& them = st.player(other);
    Tank& us = st.player(own);

    // The other machine decides its tank, its shell, its life and power, and our score.
    const bool weScored = r.player(own).score > us.score;
    const bool theyGained = (theirs.life > them.life || theirs.power > them.power) && !weScored;
    them.x = theirs.x;
    them.y = theirs.y;
    them.ang = theirs.ang;
    them.spd = theirs.spd;
    them.life = theirs.life;
    them.power = theirs.power;
    us.score = r.player(own).score;
    takeOtherShell(st.shell(other), pairing, r.shell(other));
    // Their tank was destroyed there, which scored for us.
    if (weScored) sound.play(soundDie);

    if (!pairing.hosting) {
        if (!pairing.ownPlaced) {
            respawn(st, own, rnd);
            pairing.ownPlaced = true;
        }
        // The hosting machine places the bonuses.
        st.weaponBonus = r.weaponBonus;
        st.repairBonus = r.repairBonus;
        pairing.bonusesKnown = true;
        // Their tank took a bonus there.
        if (theyGained) sound.play(soundGoal);
        return true;
    }
    // Hosting: their machine has given its tank the effect of a bonus it lies on; place that
    // bonus anew, as for a bonus this machine's tank takes.
    if (liesOnBonus(theirs, st.weaponBonus)) {
        sound.play(soundGoal);
        placeWeaponBonus(st, rnd);
    }
    if (liesOnBonus(theirs, st.repairBonus)) {
        sound.play(soundGoal);
        placeRepairBonus(st, rnd);
    }
    return true;
}

void sendState(
    const MatchState& st, const std::vector<SessionPlayer>& players,
    const std::function<void(std::uint32_t to, const std::uint8_t*, std::size_t)>& send) {
    if (!st.player(1).net && !st.player(2).net) return;
    // Until the other machine has joined, or after it has left, the match runs alone.
    if (players.size() < 2) return;
    // The list holds this machine's player first, so the second entry is the other machine's.
    const StateMessage m = encodeState(st);
    send(players[1].id, m.data(), m.size());
}

}  // namespace varnok
