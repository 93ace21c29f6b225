#include "net/ClaimCheck.h"

#include <algorithm>
#include <cmath>

#include "match/ArenaBounds.h"
#include "match/Combat.h"
#include "match/Geometry.h"

namespace varnok {

namespace {

// A tank moves `step` px a step; a shell 2 or 4 times that.
constexpr double tankPerStep = step;
constexpr double slowShell = 2.0 * step, fastShell = 4.0 * step;
// Rounding and the last step's move: what a claim may be off by.
constexpr double slack = 2;
// The other machine's steps may run this much faster than this machine's, and ahead by at
// most this reserve (two seconds: a stall here that the session outlives).
constexpr double stepRate = 1.25;
constexpr double stepReserve = 105;
// The most moves a claim's shell may have made since it left the gun.
constexpr std::int64_t longestGap = 128;
constexpr std::int64_t maxLead = 30;
// How far the other machine's view of this machine's tank may be from where it was: that
// machine shows it where it reckons it is by now, up to maxLead steps of its moves past our
// last message it had, which a stall of the link (a lost packet sent again) runs to the end.
constexpr double viewError = tankPerStep * static_cast<double>(maxLead);

std::int64_t ahead(std::uint16_t a, std::uint16_t b) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

std::int32_t turnBetween(std::int32_t a, std::int32_t b) {
    std::int32_t d = (a - b) % 256;
    if (d > 128) d -= 256;
    if (d < -128) d += 256;
    return d < 0 ? -d : d;
}

bool inArena(double x, double y) {
    return x >= arena::shellMinX && x <= arena::shellMaxX && y >= arena::shellMinY &&
           y <= arena::shellMaxY;
}

// Distance from point p to the segment from a to b.
double toSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void refuse(ClaimVerdict& v, bool& part, const char* why, double a, double b) {
    part = false;
    if (v.why == nullptr) {
        v.why = why;
        v.a = a;
        v.b = b;
    }
}

// Whether some recent place of this machine's tank lies within `reach` of the segment a..b.
bool nearOwnPlace(const ClaimState& c, std::int64_t since, double ax, double ay, double bx,
                  double by, double reach) {
    for (const ClaimState::Place& p : c.ownPlaces) {
        if (p.step >= since && toSegment(p.x, p.y, ax, ay, bx, by) <= reach) return true;
    }
    return false;
}

}  // namespace

bool leftGun(double x, double y, std::int32_t heading, double gx, double gy, std::int32_t gunAng,
             std::int64_t moves, double extra, double slowest, double fastest) {
    const Displacement u = motion(heading, 1);
    const double dx = x - gx, dy = y - gy;
    const double along = dx * u.x + dy * u.y;
    const double across = std::fabs(dx * u.y - dy * u.x);
    for (std::int64_t m = 1; m <= moves; ++m) {
        const double drift = tankPerStep * static_cast<double>(m) + extra + slack;
        if (turnBetween(heading, gunAng) > step * m + extra / tankPerStep) continue;
        if (across > drift) continue;
        if (along < slowest * static_cast<double>(m) - drift) continue;
        if (along > fastest * static_cast<double>(m) + drift) continue;
        return true;
    }
    return false;
}

ClaimVerdict checkClaims(Pairing& pairing, const MatchState& match, const MatchState& received,
                         const StateStamp& stamp) {
    ClaimVerdict v;
    ClaimState& c = pairing.claims;
    const int other = pairing.other();
    const Tank& us = match.player(pairing.own);
    const Tank& claim = received.player(other);
    const Shell& shell = received.shell(other);
    const std::int64_t named = pairing.otherStep;

    c.ownPlaces[c.nextPlace] = {pairing.steps, us.x, us.y};
    c.nextPlace = (c.nextPlace + 1) % c.ownPlaces.size();

    const bool first = !c.started;
    // The newest step of the last message: a shot its message did not show yet was fired
    // since.
    const std::int64_t lastNamed = c.named;
    const std::int64_t lastBelieved = c.believed;
    if (first) {
        // A first message: the join placed the tank anew, anywhere.
        c.started = true;
        c.believed = c.named = named;
        c.reserve = stepReserve;
        c.heardAt = pairing.steps;
        c.tankX = claim.x;
        c.tankY = claim.y;
        c.tankAng = claim.heading;
        c.tankAt = c.believed;
        c.life = match.player(other).life;
        // Its shell may have been fired before its first message could say where from.
        c.shot = stamp.shot;
        c.flying = false;
        c.shellNamed = named;
        c.shellAt = c.believed;
    } else {
        // A silence of the other machine is made up by the steps it lasted, with a quarter
        // more, beyond the reserve, for the messages of the step that ends it: a run of lost
        // messages, or a stall of the link, ends with a message that names every step it
        // lasted, and over a lossy link it can outlast the reserve's two seconds.
        const std::int64_t quiet = pairing.steps - c.heardAt;
        const double since = stepRate * static_cast<double>(quiet);
        if (quiet > 0) c.silence = since;
        c.reserve = std::min(std::max(stepReserve, c.silence), c.reserve + since);
        const auto take =
            std::min(named - c.believed, static_cast<std::int64_t>(std::floor(c.reserve)));
        if (take > 0) {
            c.believed += take;
            c.reserve -= static_cast<double>(take);
        }
        c.named = named;
        c.heardAt = pairing.steps;
    }

    // A destruction the other machine reports: one of our shots, newer than the last
    // reported, struck a tank with no more life than that many strikes take.
    const std::int64_t shotsSince = ahead(stamp.struck, pairing.ownShotReported);
    const bool newStrike = stamp.struck != 0 && shotsSince > 0 &&
                           ahead(pairing.ownShot, stamp.struck) >= 0 && pairing.ownShot != 0;
    const bool destroyed = newStrike && c.life <= hitDamage * shotsSince;
    if (destroyed) ++c.unscored;

    // The tank: at most its speed a step since the last place taken.
    const std::int64_t gap = c.believed - c.tankAt;
    const double moved = std::hypot(claim.x - c.tankX, claim.y - c.tankY);
    bool tankOk = moved <= tankPerStep * static_cast<double>(gap) + slack;
    if (!tankOk) {
        // Started again: after a destruction that machine reported, or after a ram (the
        // last place taken was within a ram of our tank, as that machine saw it). That
        // machine starts its tank away from ours as it saw ours, which after a ram is where
        // ours stood before it started again too: measured from ours now, a start anew may
        // lie anywhere but within a ram of it, so a start anew onto our tank is refused.
        const double fromUs = std::hypot(claim.x - us.x, claim.y - us.y);
        const bool farFromUs = fromUs > ramDistance + viewError;
        const bool rammed =
            nearOwnPlace(c, pairing.steps - 2 * maxLead - gap, c.tankX, c.tankY, c.tankX, c.tankY,
                         ramDistance + tankPerStep * static_cast<double>(gap) + slack + viewError);
        tankOk = farFromUs && (destroyed || rammed);
    }
    if (tankOk) {
        c.tankX = claim.x;
        c.tankY = claim.y;
        c.tankAng = claim.heading;
        c.tankAt = c.believed;
    } else {
        refuse(v, v.tank, "tank moved %.0f px in %.0f steps", moved, static_cast<double>(gap));
    }

    // The shell.
    const bool fast = claim.hasWeaponBonus == 1 || c.hasWeaponBonus == 1;
    const double fastest = fast ? fastShell : slowShell;
    const bool flying = shell.x > 0;
    bool shellOk = true;
    if (first) {
        c.flying = flying;
    } else if (stamp.shot != c.shot) {
        const std::int64_t since = std::min(named - lastNamed, c.believed - lastBelieved);
        // One shell at a time: the last one left the arena, or reached our tank, before. One
        // that struck our tank here ends on our report there, which comes a round trip after
        // the strike: its machine flies it on past our tank until then.
        if (c.flying && !(c.shot != 0 && c.shot == pairing.struckBy)) {
            const Displacement u = motion(c.shellAng, 1);
            const std::int64_t flown =
                std::min(named - 1 - c.shellNamed, c.believed - 1 - c.shellAt);
            const double reach = fastest * static_cast<double>(std::max<std::int64_t>(flown, 0));
            const double ex = c.shellX + u.x * reach, ey = c.shellY + u.y * reach;
            const bool ended =
                !inArena(ex, ey) || nearOwnPlace(c, pairing.steps - 2 * maxLead - flown, c.shellX,
                                                 c.shellY, ex, ey, hitDistance + viewError);
            if (!ended) {
                refuse(v, shellOk, "a second shell while one flies (%.0f, %.0f)", shell.x, shell.y);
            }
        }
        if (shellOk && flying) {
            const std::int64_t moves = std::clamp<std::int64_t>(since, 1, longestGap);
            const double extra = tankPerStep * static_cast<double>(c.believed - c.tankAt);
            if (!leftGun(shell.x, shell.y, shell.heading, c.tankX, c.tankY, c.tankAng, moves, extra,
                         slowShell, fastest)) {
                refuse(v, shellOk, "a new shell %.0f px from the gun in %.0f steps",
                       std::hypot(shell.x - c.tankX, shell.y - c.tankY),
                       static_cast<double>(moves));
            }
        }
    } else if (flying) {
        // The same shell flies straight on, at its speed.
        const std::int64_t moves = named - c.shellNamed;
        const std::int64_t believedMoves = std::min(moves, c.believed - c.shellAt);
        const Displacement u = motion(c.shellAng, 1);
        const double dx = shell.x - c.shellX, dy = shell.y - c.shellY;
        const double along = dx * u.x + dy * u.y;
        const double across = std::fabs(dx * u.y - dy * u.x);
        if (!c.flying) {
            refuse(v, shellOk, "a shell back in flight (%.0f, %.0f)", shell.x, shell.y);
        } else if (shell.heading != c.shellAng || across > slack) {
            refuse(v, shellOk, "a shell turned %.0f px off its line in %.0f steps", across,
                   static_cast<double>(moves));
        } else if (along < slowShell * static_cast<double>(moves) - slack ||
                   along > fastest * static_cast<double>(believedMoves) + slack) {
            refuse(v, shellOk, "a shell flew %.0f px in %.0f steps", along,
                   static_cast<double>(moves));
        }
    }
    v.shell = shellOk;
    if (shellOk) {
        c.shot = stamp.shot;
        c.flying = flying;
        c.shellX = shell.x;
        c.shellY = shell.y;
        c.shellAng = shell.heading;
        c.shellNamed = named;
        c.shellAt = c.believed;
    }
    c.life = claim.life;
    c.hasWeaponBonus = claim.hasWeaponBonus;

    // Our score: up by at most one for each destruction reported, never down.
    const std::int32_t score = received.player(pairing.own).score;
    const std::int64_t rise = std::int64_t{score} - us.score;
    if (rise < 0 || rise > c.unscored) {
        refuse(v, v.score, "a score of %.0f, %.0f destructions reported", score,
               static_cast<double>(c.unscored));
    } else {
        c.unscored -= static_cast<std::int32_t>(rise);
    }
    if (v.refused()) ++c.refused;
    return v;
}

}  // namespace varnok
