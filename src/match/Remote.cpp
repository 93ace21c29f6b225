#include "match/Remote.h"

#include <algorithm>
#include <cmath>

#include "match/Combat.h"
#include "match/Geometry.h"
#include "match/Step.h"

namespace varnok {

namespace {

// The most steps a message is shown ahead of where it was sent, and the most moves made at
// once for a shell: a stall longer than this shows the last news rather than a guess.
constexpr std::int64_t maxLead = 30;
// How fast the reckoned lead of the other machine's step count follows a new sample.
constexpr double leadWeight = 0.125;
// The drawn other tank follows its reckoned place. Within `gentle` px (an even link) it
// gains at most `movingRate` px a frame on a moving tank, so that its pace stays within a
// tenth of its own, and `standingRate` on a standing one, so that a stop (which the lead
// overshoots by the delay) is never seen stepping back by more than that a frame. Beyond
// `gentle` it follows faster, at most `maxCorrection` px a frame (no visible jump), and at
// once beyond `snap` (a new place).
constexpr double movingRate = 0.15;
constexpr double standingRate = 1;
constexpr double gentle = 16;
constexpr double maxCorrection = 8;
constexpr double snap = 48;
// A shell held for the other machine's verdict catches up with its flight at this many moves
// a step (two more than its own).
constexpr int catchUpMoves = 3;

// The difference of two wrapping 16-bit counters, read as the nearer way round.
std::int64_t ahead(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

// Moves the other shell on to the other machine's step `to` (at most maxLead moves), each
// move followed by its hit test against this machine's tank.
void flyOtherShell(MatchState& match, Pairing& pairing, std::int64_t to, SoundOut& sound,
                   Random& rnd) {
    const int other = pairing.other();
    Shell& s = match.shell(other);
    for (int moves = 0; moves < maxLead && s.x > 0 && pairing.otherShellAt < to; ++moves) {
        moveShell(s, match.player(other).hasWeaponBonus);
        ++pairing.otherShellAt;
        shellHit(match, sound, rnd, &pairing, other, pairing.own);
    }
}

}  // namespace

StateStamp ownStamp(const Pairing& pairing) {
    StateStamp s;
    s.step = static_cast<std::uint16_t>(pairing.steps);
    s.echo = pairing.heard ? static_cast<std::uint16_t>(pairing.otherStep) : 0;
    s.shot = pairing.ownShot;
    s.struck = pairing.struckBy;
    return s;
}

bool hearStamp(Pairing& pairing, const StateStamp& stamp) {
    const std::int64_t step =
        pairing.heard
            ? pairing.otherStep + ahead(stamp.step, static_cast<std::uint16_t>(pairing.otherStep))
            : std::int64_t{stamp.step};
    if (pairing.heard && step <= pairing.otherStep) return false;
    const bool first = !pairing.heard;
    pairing.heard = true;
    pairing.otherStep = step;
    // Our step it echoes left here a round trip ago; half of that is this message's age.
    if (stamp.echo == 0) {
        if (first) pairing.otherAhead = static_cast<double>(step - pairing.steps);
        return true;
    }
    const std::int64_t echoed =
        pairing.steps + ahead(stamp.echo, static_cast<std::uint16_t>(pairing.steps));
    pairing.heardBack = std::max(pairing.heardBack, echoed);
    const double age = std::clamp(static_cast<double>(pairing.steps - echoed) / 2, 0.0,
                                  static_cast<double>(maxLead));
    const double sample = static_cast<double>(step - pairing.steps) + age;
    pairing.otherAhead =
        first ? sample : pairing.otherAhead + (sample - pairing.otherAhead) * leadWeight;
    return true;
}

std::int64_t otherNow(const Pairing& pairing) {
    const auto now = static_cast<std::int64_t>(
        std::llround(static_cast<double>(pairing.steps) + pairing.otherAhead));
    return std::clamp(now, pairing.otherStep, pairing.otherStep + maxLead);
}

void takeOtherTank(MatchState& match, Pairing& pairing, const Tank& received) {
    Tank& them = match.player(pairing.other());
    Tank aim = them;
    aim.x = received.x;
    aim.y = received.y;
    aim.heading = received.heading;
    aim.speed = received.speed;
    for (std::int64_t k = pairing.otherStep; k < otherNow(pairing); ++k) moveTank(aim);
    them.heading = received.heading;
    them.speed = received.speed;
    them.shown = true;
    if (!pairing.otherAimed || std::hypot(aim.x - them.x, aim.y - them.y) > snap) {
        them.x = aim.x;
        them.y = aim.y;
    }
    pairing.otherAimed = true;
    pairing.otherAimX = aim.x;
    pairing.otherAimY = aim.y;
}

void takeOtherShell(MatchState& match, Pairing& pairing, const Shell& received, std::uint16_t shot,
                    SoundOut& sound, Random& rnd) {
    Shell& local = match.shell(pairing.other());
    const std::int64_t sent = pairing.otherStep;
    if (shot != pairing.otherShot) {
        // A new shot: the last one ended before it was fired; its last moves come first.
        flyOtherShell(match, pairing, sent - 1, sound, rnd);
        local.x = 0;
        pairing.otherShot = shot;
        local = received;
        pairing.otherShellAt = sent;
        flyOtherShell(match, pairing, otherNow(pairing), sound, rnd);
        return;
    }
    // The same shot: gone here already (it struck, and counts once; or it left the arena),
    // it stays gone whatever later messages show.
    if (!(local.x > 0)) return;
    if (!(received.x > 0)) {
        // Gone there: here it makes its moves up to then, with their hit tests, first.
        flyOtherShell(match, pairing, sent, sound, rnd);
        local.x = 0;
        return;
    }
    // Still in flight. A copy that is ahead of the message stays (a shell flies straight);
    // one behind it takes the message's place and flies on to where it is by now.
    if (pairing.otherShellAt < sent) {
        local = received;
        pairing.otherShellAt = sent;
    }
    flyOtherShell(match, pairing, otherNow(pairing), sound, rnd);
}

void takeStrikeReport(MatchState& match, Pairing& pairing, std::uint16_t struck, SoundOut& sound) {
    if (struck == 0 || struck == pairing.ownShotReported) return;
    pairing.ownShotReported = struck;
    sound.play(soundGoal);
    if (pairing.ownShot != struck) return;
    // It ends where it is drawn (held at the other tank, as a rule), not flying on.
    Shell& mine = match.shell(pairing.own);
    if (pairing.ownShellNumbered) mine.x = 0;
    pairing.ownShellNumbered = false;
    mine.apart = false;
    pairing.ownShell = Pairing::OwnShell::passed;
}

void watchOwnShell(MatchState& match, Pairing& pairing) {
    using View = Pairing::OwnShell;
    Shell& s = match.shell(pairing.own);
    const Tank& them = match.player(pairing.other());
    const bool near = s.x > 0 && them.shown;
    const double d = near ? std::hypot(s.x - them.x, s.y - them.y) : 0;
    // The copy is off the tank by at most the tank's way over the message's age (and a step
    // either side).
    const auto age = static_cast<double>(otherNow(pairing) - pairing.otherStep);
    const bool within = near && d < hitDistance + step * (age + 2);
    // This step's place goes out in the message stamped with the next step.
    const std::int64_t stamp = pairing.steps + 1;
    switch (pairing.ownShell) {
        case View::flying:
            if (!within) return;
            s.apart = true;
            s.shownX = s.x;
            s.shownY = s.y;
            pairing.ownNearest = d;
            pairing.ownNearUntil = stamp;
            pairing.ownShell = View::held;
            return;
        case View::held:
            if (within) {
                pairing.ownNearUntil = stamp;
                if (d < pairing.ownNearest) {
                    pairing.ownNearest = d;
                    s.shownX = s.x;
                    s.shownY = s.y;
                }
                return;
            }
            // No strike named by a message that had heard the shell's last place within reach.
            if (pairing.heardBack < pairing.ownNearUntil) return;
            pairing.ownShell = View::catching;
            [[fallthrough]];
        case View::catching: {
            const Displacement u = motion(s.heading, 1);
            Shell shown = s;
            shown.x = s.shownX;
            shown.y = s.shownY;
            for (int moves = 0; moves < catchUpMoves; ++moves) {
                const double left = (s.x - shown.x) * u.x + (s.y - shown.y) * u.y;
                if (s.x > 0 && left <= 0) break;
                moveShell(shown, match.player(pairing.own).hasWeaponBonus);
                if (!(shown.x > 0)) break;
            }
            const double left = (s.x - shown.x) * u.x + (s.y - shown.y) * u.y;
            if (!(shown.x > 0) || (s.x > 0 && left <= 0)) {
                s.apart = false;
                pairing.ownShell = View::passed;
                return;
            }
            s.shownX = shown.x;
            s.shownY = shown.y;
            return;
        }
        case View::passed:
            return;
    }
}

void numberOwnShot(const MatchState& match, Pairing& pairing) {
    if (!(match.shell(pairing.own).x > 0) || pairing.ownShellNumbered) return;
    ++pairing.ownShot;
    if (pairing.ownShot == 0) pairing.ownShot = 1;  // 0 names no shot
    pairing.ownShellNumbered = true;
    pairing.ownShell = Pairing::OwnShell::flying;
}

void followOther(MatchState& match, Pairing& pairing) {
    ++pairing.steps;
    ++pairing.otherShellAt;
    pairing.ownShellNumbered = pairing.ownShellNumbered && match.shell(pairing.own).x > 0;
    if (!pairing.otherAimed) return;
    Tank& them = match.player(pairing.other());
    Tank aim = them;
    aim.x = pairing.otherAimX;
    aim.y = pairing.otherAimY;
    moveTank(aim);
    pairing.otherAimX = aim.x;
    pairing.otherAimY = aim.y;
    const double dx = aim.x - them.x;
    const double dy = aim.y - them.y;
    const double off = std::hypot(dx, dy);
    if (off == 0) return;
    const double rate = them.speed == 0 ? standingRate : movingRate;
    const double by =
        off > snap ? off : std::min(off, std::clamp((off - gentle) / 2, rate, maxCorrection));
    them.x += dx * (by / off);
    them.y += dy * (by / off);
}

}  // namespace varnok
