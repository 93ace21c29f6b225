// The recording format: what is written reads back event for event, and every cut, flipped
// bit or foreign file is reported instead of read as a match.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/Recording.h"

namespace varnok {
namespace {

// The words include a byte above 0x7f, an equals sign and an empty string, which must all come
// back unchanged. The eight bytes of the seed all differ, so a wrong byte order would show.
RecordingHeader sampleHeader() {
    RecordingHeader h;
    h.programVersion = "1.0.0";
    h.words = {"wnd", "name", "1", "Zo\xeb", "2=ai", "", "record", "x.rec"};
    h.names = {"Zo\xeb", "AI-30"};
    h.seed = 0x0123456789abcdefULL;
    return h;
}

RecordedEvent stepEvent(std::uint8_t c1, std::uint8_t c2, std::uint16_t digest) {
    RecordedEvent e;
    e.kind = RecordedKind::step;
    e.controls = {c1, c2};
    e.digest = digest;
    return e;
}

// One event stands for a run of decisions: write() makes count separate calls, and a count of 0
// would write nothing.
RecordedEvent computerEvent(std::uint32_t count) {
    RecordedEvent e;
    e.kind = RecordedKind::computer;
    e.count = count;
    return e;
}

// Every kind of event, decisions before steps and before other events, runs of more than
// three decisions and of more than 255, steps long enough to fill several chunks.
std::vector<RecordedEvent> sampleEvents() {
    // The sequence holds 303 steps: one before the loop, 300 in it and two after. The damaged-file
    // test expects that number in its messages, so both change together. Two runs of decisions
    // must not stand next to each other here, because readAll() would join them and the round trip
    // would find fewer events.
    std::vector<RecordedEvent> events;
    RecordedEvent joinedFirst;  // a join while the session opens, before the first values
    joinedFirst.kind = RecordedKind::joined;
    joinedFirst.players = {{1, "Me", false}, {2, "Host", true}};
    events.push_back(joinedFirst);
    RecordedEvent start;
    start.kind = RecordedKind::start;
    events.push_back(start);
    events.push_back(computerEvent(1));
    events.push_back(stepEvent(0, 0, 0xbeef));
    for (int i = 0; i < 300; ++i) {
        // As i is a multiple of 3 here, the runs go 1, 4, 3, 2 and over again.
        if (i % 3 == 0) events.push_back(computerEvent(1 + i % 4));
        // The two players' controls change every 7 and every 11 steps, so they change sometimes
        // together and sometimes alone. The mask keeps them to the five bits that survive a
        // recording. The digest is cut to 16 bits: i = 256 gives 65792, stored as 256.
        events.push_back(stepEvent(static_cast<std::uint8_t>((i / 7) & 0x1f),
                                   static_cast<std::uint8_t>((i / 11) & 0x1f),
                                   static_cast<std::uint16_t>(i * 257)));
    }
    events.push_back(computerEvent(600));
    RecordedEvent joined;
    joined.kind = RecordedKind::joined;
    joined.hosting = true;
    // The explicit length keeps the zero byte inside the name; without it the string would end
    // after the J. The id is the largest 32-bit value.
    joined.players = {{7, "Host", false}, {0xffffffff, std::string("J\0y", 3), true}};
    events.push_back(joined);
    RecordedEvent message;
    message.kind = RecordedKind::message;
    // Multiplying by 13 and keeping the low byte gives 144 different values, so a lost, repeated
    // or moved byte cannot pass unnoticed.
    for (int i = 0; i < 144; ++i) message.bytes.push_back(static_cast<std::uint8_t>(i * 13));
    events.push_back(computerEvent(2));
    events.push_back(message);
    events.push_back(stepEvent(0x1f, 0x1f, 1));
    // A message without bytes is an event of its own and must not vanish. Its data pointer may be
    // null, with size 0.
    RecordedEvent empty;
    empty.kind = RecordedKind::message;
    events.push_back(empty);
    RecordedEvent result;
    result.kind = RecordedKind::result;
    result.line = "Host v/s Joy ||| scores: 1 / 0 -=NET-WAR=-";
    events.push_back(result);
    RecordedEvent left;
    left.kind = RecordedKind::left;
    events.push_back(left);
    events.push_back(stepEvent(0, 0, 2));
    RecordedEvent lost;
    lost.kind = RecordedKind::lost;
    events.push_back(lost);
    return events;
}

// Replays one expected event through the writer's own calls, so that what the reader returns can
// be compared with the list the test began with.
void write(RecordingWriter& w, const RecordedEvent& e) {
    switch (e.kind) {
        case RecordedKind::start:
            w.firstValues();
            break;
        case RecordedKind::step:
            w.step(e.controls, e.digest);
            break;
        case RecordedKind::computer:
            for (std::uint32_t i = 0; i < e.count; ++i) w.computerDecision();
            break;
        case RecordedKind::message:
            w.message(e.bytes.data(), e.bytes.size());
            break;
        case RecordedKind::joined:
            w.joined(e.hosting, e.players);
            break;
        case RecordedKind::left:
            w.left();
            break;
        case RecordedKind::lost:
            w.lost();
            break;
        case RecordedKind::result:
            w.result(e.line);
            break;
    }
}

struct Written {
    std::string bytes;
    std::vector<std::size_t> writes;  // the size of each write to the sink
};

// How the writer is left: finish closes the recording, flush sends out the pending events but
// leaves the recording without its end, and none leaves the last unfilled chunk unwritten.
enum class Ending { finish, flush, none };

Written record(const RecordingHeader& h, const std::vector<RecordedEvent>& events,
               Ending ending = Ending::finish) {
    // The sink keeps a reference to this object, so it is declared before the writer and outlives
    // it.
    Written out;
    RecordingWriter w(
        [&](const std::uint8_t* d, std::size_t n) {
            out.bytes.append(reinterpret_cast<const char*>(d), n);
            out.writes.push_back(n);
            return true;
        },
        h);
    for (const RecordedEvent& e : events) write(w, e);
    if (ending == Ending::finish) w.finish();
    if (ending == Ending::flush) w.flush();
    return out;
}

struct Read {
    bool header = false;
    RecordingHeader h;
    std::vector<RecordedEvent> events;
    std::string problem;
};

// Reads until next() returns false, which happens at the proper end as well as at a fault. Only
// problem() tells them apart, being empty after a complete recording, so it is taken after the
// loop. When the header fails, no event is read.
Read readAll(const std::string& bytes) {
    std::istringstream in(bytes);
    RecordingReader r(in);
    Read out;
    out.header = r.readHeader(out.h);
    // The same object goes into every call of next(). Since same() compares the count, bytes, line
    // and players for all kinds, a value left over from an earlier event would show up as a
    // difference.
    RecordedEvent e;
    if (out.header) {
        while (r.next(e)) {
            // Decisions in a row read back as one run, whatever way they were stored.
            if (e.kind == RecordedKind::computer && !out.events.empty() &&
                out.events.back().kind == RecordedKind::computer) {
                out.events.back().count += e.count;
            } else {
                out.events.push_back(e);
            }
        }
    }
    out.problem = r.problem();
    return out;
}

bool same(const RecordedEvent& a, const RecordedEvent& b) {
    if (a.kind != b.kind || a.count != b.count || a.bytes != b.bytes || a.line != b.line ||
        a.hosting != b.hosting || a.players.size() != b.players.size())
        return false;
    // Controls and digest count for steps only; in other events they carry no meaning and may hold
    // anything.
    if (a.kind == RecordedKind::step && (a.controls != b.controls || a.digest != b.digest))
        return false;
    for (std::size_t i = 0; i < a.players.size(); ++i) {
        if (a.players[i].id != b.players[i].id || a.players[i].name != b.players[i].name ||
            a.players[i].remote != b.players[i].remote)
            return false;
    }
    return true;
}

// Whether `got` is the start of `all` (the last run of decisions may be cut short).
bool prefixOf(const std::vector<RecordedEvent>& got, const std::vector<RecordedEvent>& all) {
    if (got.size() > all.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (same(got[i], all[i])) continue;
        // A long run may be stored in pieces, so a cut can leave, say, 255 of the 600 decisions.
        // That is accepted only for the last event read and only when the count is smaller; a
        // short run with events after it would mean that decisions were lost in the middle.
        const bool lastRun = i + 1 == got.size() && got[i].kind == RecordedKind::computer &&
                             all[i].kind == RecordedKind::computer && got[i].count < all[i].count;
        if (!lastRun) return false;
    }
    return true;
}

TEST(Recording, RoundTripKeepsEveryEventInItsOrder) {
    const std::vector<RecordedEvent> events = sampleEvents();
    const Written w = record(sampleHeader(), events);
    const Read r = readAll(w.bytes);
    ASSERT_TRUE(r.header) << r.problem;
    EXPECT_EQ(r.h.programVersion, "1.0.0");
    EXPECT_EQ(r.h.words, sampleHeader().words);
    EXPECT_EQ(r.h.names, sampleHeader().names);
    EXPECT_EQ(r.h.seed, sampleHeader().seed);
    EXPECT_EQ(r.problem, "");
    // Asserted, as the loop below indexes both lists by the same number.
    ASSERT_EQ(r.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_TRUE(same(r.events[i], events[i])) << "event " << i;
}

TEST(Recording, ChunksGoOutWholeEverySixtyFourSteps) {
    std::vector<RecordedEvent> steps;
    for (int i = 0; i < 200; ++i) steps.push_back(stepEvent(0, 0, 0));
    const Written w = record(sampleHeader(), steps, Ending::none);
    // The start, the header chunk, then three chunks of 64 steps; the last 8 wait.
    ASSERT_EQ(w.writes.size(), 5u);
    // This comes to 200 bytes, 192 of them for the steps. The figure holds for this input, where
    // the controls stay the same and no decisions come between the steps.
    EXPECT_EQ(w.writes[2], 4 + 64 * 3 + 4u);  // length, a byte and a digest a step, checksum
    const Read r = readAll(w.bytes);
    // Three chunks of 64 steps make 192. The eight steps still waiting never reached the sink, and
    // without finish() the reader takes the recording as cut off.
    EXPECT_EQ(r.events.size(), 192u);
    EXPECT_EQ(r.problem, "cut off after step 192");
}

TEST(Recording, TenMinutesOfComputerDuelFitInAQuarterMegabyte) {
    // 31,580 steps, a decision before nearly every one, controls changing every few steps
    // as a person's would.
    std::vector<RecordedEvent> events;
    // At 19 ms a step, 31,580 steps last 600.02 seconds. One step in twenty has no decision before
    // it, which leaves 30,001 decisions. The limit of 262,144 bytes allows about 8.3 bytes a step,
    // header included.
    for (int i = 0; i < 31580; ++i) {
        if (i % 20 != 0) events.push_back(computerEvent(1));
        events.push_back(
            stepEvent(static_cast<std::uint8_t>((i / 9) % 32), 0, static_cast<std::uint16_t>(i)));
    }
    const Written w = record(sampleHeader(), events);
    EXPECT_LT(w.bytes.size(), 256u * 1024);
    EXPECT_EQ(readAll(w.bytes).events.size(), events.size());
}

TEST(Recording, EveryCutReadsUpToItAndSaysWhere) {
    const std::vector<RecordedEvent> events = sampleEvents();
    const std::string whole = record(sampleHeader(), events).bytes;
    // The length runs from the empty file to one byte short of the whole. A cut that falls exactly
    // between two chunks must be reported too, although each remaining chunk is intact, because
    // the end is missing.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Read r = readAll(whole.substr(0, n));
        ASSERT_FALSE(r.problem.empty()) << n;
        ASSERT_TRUE(prefixOf(r.events, events)) << n;
        if (r.header) {
            // Searching with rfind from position 0 can match only at the start of the text, so 0
            // means that the problem begins with this phrase.
            EXPECT_EQ(r.problem.rfind("cut off after step ", 0), 0u) << n << ": " << r.problem;
        } else {
            EXPECT_TRUE(r.problem.rfind("cut off in its header", 0) == 0 ||
                        r.problem.rfind("not a Varnok recording", 0) == 0)
                << n << ": " << r.problem;
        }
    }
}

TEST(Recording, EveryFlippedBitIsCaught) {
    const std::vector<RecordedEvent> events = sampleEvents();
    const std::string whole = record(sampleHeader(), events).bytes;
    // Each bit gets a full read of its own, so the time grows with the square of the recording's
    // size; keep the sample events few.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = whole;
            bad[i] = static_cast<char>(bad[i] ^ (1 << bit));
            const Read r = readAll(bad);
            ASSERT_FALSE(r.problem.empty()) << "byte " << i << " bit " << bit;
            ASSERT_TRUE(prefixOf(r.events, events)) << "byte " << i << " bit " << bit;
        }
    }
}

// Overwrites the format number at bytes 8 and 9, low byte first, and adjusts no checksum. The
// cases that use it still expect the format to be named, so the reader must report an unsupported
// format ahead of a checksum fault.
std::string withFormat(std::string bytes, std::uint16_t format) {
    bytes[8] = static_cast<char>(format & 0xff);
    bytes[9] = static_cast<char>(format >> 8);
    return bytes;
}

TEST(Recording, ForeignAndDamagedFilesAreNamed) {
    const Written written = record(sampleHeader(), sampleEvents());
    const std::string& good = written.bytes;
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x55);
    std::string oversized = good;  // the first chunk after the header claims 4 GB
    // The writer's first two writes are the start and the header chunk, so their sizes add up to
    // the offset of the first event chunk, whose first four bytes are its length.
    const std::size_t headerEnd = written.writes[0] + written.writes[1];
    for (std::size_t i = 0; i < 4; ++i) oversized[headerEnd + i] = '\xff';
    // {steps}: the steps read before the fault.
    const struct {
        const char* what;
        std::string bytes;
        std::string problem;
    } cases[] = {
        {"empty", "", "not a Varnok recording (the file is empty)"},
        {"match log", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n", "not a Varnok recording"},
        {"short", "VARN", "not a Varnok recording"},
        {"start only", good.substr(0, 16), "cut off in its header"},
        {"newer", withFormat(good, 2),
         "recorded by Varnok 1.0.0 in recording format 2; this Varnok reads format 1 and older"},
        {"format 0", withFormat(good, 0), "damaged in its header (format 0)"},
        {"header flipped", good.substr(0, 20) + "?" + good.substr(21),
         "damaged in its header (checksum)"},
        {"cut in half", good.substr(0, good.size() / 2), "cut off after step {steps}"},
        {"flipped", flipped, "damaged after step {steps} (checksum)"},
        {"oversized chunk", oversized, "damaged after step 0 (a chunk of 4294967295 bytes)"},
        {"after the end", good + "x", "has bytes after its end, step 303"},
        {"no end", record(sampleHeader(), sampleEvents(), Ending::flush).bytes,
         "cut off after step 303"},
    };
    for (const auto& c : cases) {
        const Read r = readAll(c.bytes);
        std::size_t steps = 0;
        for (const RecordedEvent& e : r.events) steps += e.kind == RecordedKind::step;
        std::string want = c.problem;
        if (const auto at = want.find("{steps}"); at != std::string::npos) {
            // The expected step number is taken from the events that were read, so these bounds
            // make sure that the fault really fell inside the recording, after some steps and
            // before the last.
            EXPECT_GT(steps, 0u) << c.what;
            EXPECT_LT(steps, 303u) << c.what;
            // Seven is the length of the placeholder.
            want.replace(at, 7, std::to_string(steps));
        }
        EXPECT_EQ(r.problem, want) << c.what;
    }
}

TEST(Recording, ControlsKeepOnlyTheirFiveBits) {
    // Masking with 0x1f turns 0xff into 0x1f and 0xe1 into 0x01.
    const Read r = readAll(record(sampleHeader(), {stepEvent(0xff, 0xe1, 9)}).bytes);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].controls, (ControlBits{0x1f, 0x01}));
}

// The bits as docs/recording.md gives them: forward, back, turn left, turn right, fire.
TEST(Recording, ControlBitsInTheirDocumentedOrder) {
    Controls c;
    c.hold(1, Control::forward);
    c.hold(1, Control::fire);
    c.hold(2, Control::turnLeft);
    // Forward is bit 0 and fire bit 4, together 0x11; turn left is bit 2, 0x04.
    EXPECT_EQ(controlBits(c), (ControlBits{0x11, 0x04}));
    Controls back;
    back.hold(1, Control::back);
    back.hold(2, Control::turnRight);
    EXPECT_EQ(controlBits(back), (ControlBits{0x02, 0x08}));
    // Runs through all 32 by 32 pairs: 549 splits into 5 for player 1 and 17 for player 2.
    // Opposite controls held together, such as 3 for forward and back, must survive the conversion
    // as well.
    for (unsigned bits = 0; bits < 1024; ++bits) {
        const ControlBits b{static_cast<std::uint8_t>(bits & 0x1f),
                            static_cast<std::uint8_t>(bits >> 5)};
        EXPECT_EQ(controlBits(controlsOf(b)), b);
    }
}

TEST(Recording, DigestSeesEveryValueOfTheState) {
    MatchState base;
    // The players get different positions so that swapping them, the last change below, really
    // alters the state.
    base.player(1).x = 30;
    base.player(2).x = 610;
    const std::uint16_t before = stateDigest(base);
    EXPECT_EQ(stateDigest(base), before);
    // Some changes are chosen to be hard to see. Adding 1e-9 to 30 is lost in single precision, so
    // x must enter the digest as a double. Minus zero compares equal to zero, so telling them
    // apart takes the bits and not the value. A value newly added to the digest needs an entry
    // here.
    void (*const changes[])(MatchState&) = {
        [](MatchState& s) { s.player(1).x += 1e-9; },
        [](MatchState& s) { s.player(2).y = -0.0; },
        [](MatchState& s) { s.player(1).heading = 1; },
        [](MatchState& s) { s.player(2).speed = 2; },
        [](MatchState& s) { s.player(1).life = 1; },
        [](MatchState& s) { s.player(2).score = 1; },
        [](MatchState& s) { s.player(1).hasWeaponBonus = 1; },
        [](MatchState& s) { s.shell(1).x = 1; },
        [](MatchState& s) { s.shell(2).y = 1; },
        [](MatchState& s) { s.shell(2).heading = 1; },
        [](MatchState& s) { s.weaponBonus.x = 1; },
        [](MatchState& s) { s.weaponBonus.y = 1; },
        [](MatchState& s) { s.repairBonus.x = 1; },
        [](MatchState& s) { s.repairBonus.y = 1; },
        [](MatchState& s) { s.spin = 1; },
        [](MatchState& s) { std::swap(s.players[0], s.players[1]); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        // Each change starts from a fresh copy, so none can hide or cancel another.
        MatchState changed = base;
        changes[i](changed);
        EXPECT_NE(stateDigest(changed), before) << "change " << i;
    }
}

TEST(Recording, Crc32KnownAnswer) {
    // The nine digits are the customary check input for CRC-32, and 0xcbf43926 is its published
    // result.
    const std::string check = "123456789";
    EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
              0xcbf43926u);
}

}  // namespace
}  // namespace varnok
