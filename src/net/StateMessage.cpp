#include "net/StateMessage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "match/ArenaBounds.h"
#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Remote.h"
#include "net/Bytes.h"
#include "net/ClaimCheck.h"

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
    offStep = 136,  // the stamp: four 16-bit counters
    offEcho = 138,
    offShot = 140,
    offStruck = 142,
};

void putU16(StateMessage& m, std::size_t off, std::uint16_t v) {
    storeBytes(&m[off], v, ByteOrder::little);
}
std::uint16_t getU16(const std::uint8_t* d, std::size_t off) {
    return loadBytes<std::uint16_t>(d + off, ByteOrder::little);
}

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
// A second of frame steps, at the pace of 52.6 steps a second.
constexpr std::int64_t stepsPerSecondNote = 53;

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

void applyShell(Shell& s, double x, double y, std::int32_t heading) {
    const bool inFlight = x > 0 && x <= shellMaxX && y >= shellMinY && y <= shellMaxY;
    // A gone shell is +0; its y is never read until the next shot overwrites it.
    s.x = inFlight ? x : 0.0;
    s.y = y;
    s.heading = wrapHeading(heading);
}

void applyPlayer(Tank& p, std::int32_t heading, std::int32_t speed, std::int32_t life,
                 std::int32_t score, std::int32_t hasWeaponBonus) {
    p.heading = wrapHeading(heading);
    p.speed = std::clamp(speed, -step, step);
    // A living tank has at least 1 life; the cap leaves the local repairs room to add.
    p.life = std::clamp(life, 1, netCountLimit);
    p.score = std::clamp(score, 0, netCountLimit);
    p.hasWeaponBonus = std::clamp(hasWeaponBonus, 0, 1);
}

// A refused claim is noted on standard error at most once a second (of frame steps), so
// that a flood of them costs one line a second.
void noteRefusal(Pairing& pairing, const ClaimVerdict& v) {
    ClaimState& c = pairing.claims;
    if (c.notedAt >= 0 && pairing.steps - c.notedAt < stepsPerSecondNote) return;
    c.notedAt = pairing.steps;
    char what[160];
    std::snprintf(what, sizeof what, v.why, v.a, v.b);
    std::fprintf(stderr, "varnok: refused a state the rules cannot give (%s)\n", what);
}

}  // namespace

StateMessage encodeState(const MatchState& match, const StateStamp& stamp) {
    StateMessage m{};  // every byte the kind does not define stays zero
    const Tank& p1 = match.player(1);
    const Tank& p2 = match.player(2);
    const Shell& s1 = match.shell(1);
    const Shell& s2 = match.shell(2);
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
    putI32(m, offB1x, match.weaponBonus.x);
    putI32(m, offB1y, match.weaponBonus.y);
    putI32(m, offB2x, match.repairBonus.x);
    putI32(m, offB2y, match.repairBonus.y);
    putI32(m, offAng1, p1.heading);
    putI32(m, offShellAng1, s1.heading);
    putI32(m, offAng2, p2.heading);
    putI32(m, offShellAng2, s2.heading);
    putI32(m, offSpd1, p1.speed);
    putI32(m, offSpd2, p2.speed);
    putI32(m, offLife2, p2.life);
    putI32(m, offLife1, p1.life);
    putI32(m, offScore1, p1.score);
    putI32(m, offScore2, p2.score);
    putI32(m, offPower1, p1.hasWeaponBonus);
    putI32(m, offPower2, p2.hasWeaponBonus);
    putU16(m, offStep, stamp.step);
    putU16(m, offEcho, stamp.echo);
    putU16(m, offShot, stamp.shot);
    putU16(m, offStruck, stamp.struck);
    return m;
}

bool decodeState(MatchState& match, const std::uint8_t* data, std::size_t size) {
    // The same program always sends whole messages; a shorter one cannot be a state.
    if (data == nullptr || size < stateMessageSize) return false;
    // Only kind 1 is refused, and the marker is not looked at; the stamp is read apart.
    if (getI32(data, offKind) == netKindKeys) return false;

    const std::size_t doubles[] = {offShell1X, offShell1Y, offShell2X, offShell2Y,
                                   offTank1X,  offTank1Y,  offTank2X,  offTank2Y};
    // No honest machine sends NaN or infinity; such a message is corrupt as a whole.
    for (std::size_t off : doubles) {
        if (!std::isfinite(getF64(data, off))) return false;
    }

    applyShell(match.shell(1), getF64(data, offShell1X), getF64(data, offShell1Y),
               getI32(data, offShellAng1));
    applyShell(match.shell(2), getF64(data, offShell2X), getF64(data, offShell2Y),
               getI32(data, offShellAng2));
    applyTank(match.player(1), getF64(data, offTank1X), getF64(data, offTank1Y));
    applyTank(match.player(2), getF64(data, offTank2X), getF64(data, offTank2Y));
    match.weaponBonus.x = std::clamp(getI32(data, offB1x), bonusMinX, bonusMaxX);
    match.weaponBonus.y = std::clamp(getI32(data, offB1y), bonusMinY, bonusMaxY);
    match.repairBonus.x = std::clamp(getI32(data, offB2x), bonusMinX, bonusMaxX);
    match.repairBonus.y = std::clamp(getI32(data, offB2y), bonusMinY, bonusMaxY);
    applyPlayer(match.player(1), getI32(data, offAng1), getI32(data, offSpd1),
                getI32(data, offLife1), getI32(data, offScore1), getI32(data, offPower1));
    applyPlayer(match.player(2), getI32(data, offAng2), getI32(data, offSpd2),
                getI32(data, offLife2), getI32(data, offScore2), getI32(data, offPower2));
    return true;
}

StateStamp decodeStamp(const std::uint8_t* data, std::size_t size) {
    StateStamp s;
    if (data == nullptr || size < stateMessageSize) return s;
    s.step = getU16(data, offStep);
    s.echo = getU16(data, offEcho);
    s.shot = getU16(data, offShot);
    s.struck = getU16(data, offStruck);
    return s;
}

bool applyState(MatchState& match, Pairing& pairing, const std::uint8_t* data, std::size_t size,
                SoundOut& sound, Random& rnd) {
    // Before the other machine's player is in, nothing it sends belongs to the match.
    if (!pairing.paired()) return false;
    MatchState r;
    if (!decodeState(r, data, size)) return false;
    const StateStamp stamp = decodeStamp(data, size);
    // A repeated or overtaken message says nothing the newer one has not.
    if (!hearStamp(pairing, stamp)) return false;

    const int own = pairing.own;
    const int other = pairing.other();
    const Tank& theirs = r.player(other);
    Tank& them = match.player(other);
    Tank& us = match.player(own);

    // What the other machine's controls and the rules cannot have done is refused; this
    // machine keeps its own view of that part, and the match goes on.
    const ClaimVerdict verdict = checkClaims(pairing, match, r, stamp);
    if (verdict.refused()) noteRefusal(pairing, verdict);

    // The other machine decides its tank, its shell, its life and power, and our score.
    const bool weScored = verdict.score && r.player(own).score > us.score;
    const bool theyGained =
        (theirs.life > them.life || theirs.hasWeaponBonus > them.hasWeaponBonus) && !weScored;
    if (verdict.tank) takeOtherTank(match, pairing, theirs);
    them.life = theirs.life;
    them.hasWeaponBonus = theirs.hasWeaponBonus;
    if (verdict.score) us.score = r.player(own).score;
    takeStrikeReport(match, pairing, stamp.struck, sound);
    if (verdict.shell) takeOtherShell(match, pairing, r.shell(other), stamp.shot, sound, rnd);
    // Their tank was destroyed there, which scored for us.
    if (weScored) sound.play(soundDie);

    if (!pairing.hosting) {
        if (!pairing.ownPlaced) {
            respawn(match, own, rnd);
            pairing.ownPlaced = true;
        }
        // The hosting machine places the bonuses.
        match.weaponBonus = r.weaponBonus;
        match.repairBonus = r.repairBonus;
        pairing.bonusesKnown = true;
        // Their tank took a bonus there.
        if (theyGained) sound.play(soundGoal);
        return true;
    }
    // Hosting: their machine has given its tank the effect of a bonus it lies on; place that
    // bonus anew, as for a bonus this machine's tank takes.
    if (!verdict.tank) return true;
    if (liesOnBonus(theirs, match.weaponBonus)) {
        sound.play(soundGoal);
        placeWeaponBonus(match, rnd);
    }
    if (liesOnBonus(theirs, match.repairBonus)) {
        sound.play(soundGoal);
        placeRepairBonus(match, rnd);
    }
    return true;
}

void sendState(
    const MatchState& match, const Pairing& pairing, const std::vector<SessionPlayer>& players,
    const std::function<void(std::uint32_t to, const std::uint8_t*, std::size_t)>& send) {
    if (!match.player(1).net && !match.player(2).net) return;
    // Until the other machine has joined, or after it has left, the match runs alone.
    if (players.size() < 2) return;
    // The joining machine places its tank on the host's first message; until then it says
    // nothing, so that the host first sees that tank where it stands.
    if (pairing.paired() && !pairing.hosting && !pairing.ownPlaced) return;
    // The list holds this machine's player first, so the second entry is the other machine's.
    const StateMessage m = encodeState(match, pairing.paired() ? ownStamp(pairing) : StateStamp{});
    send(players[1].id, m.data(), m.size());
}

}  // namespace varnok
