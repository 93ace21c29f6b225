/*
 * Pins the byte layout of the state message and how a receiver treats one. Two tables pair a byte
 * offset with an accessor, a value and that value's bytes written out by hand. One helper fills a
 * MatchState from them and another builds the message without the encoder, so encoding and
 * decoding are each checked against the tables, not merely against each other. A seeded round trip
 * covers values beyond the tables, and the last tests feed the decoder key messages, odd headers,
 * short blocks and overlong ones.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "MessageFakes.h"
#include "net/StateMessage.h"

namespace varnok {
namespace {

using Bytes4 = std::array<std::uint8_t, 4>;
using Bytes8 = std::array<std::uint8_t, 8>;

// Every float field: where it lies, which variable it carries, a value and its bytes as
// an IEEE 754 little-endian double.
struct FloatRow {
    const char* field;
    std::size_t offset;
    // Returns a reference, so one row serves both to write the value into a state and to read it
    // back after decoding. The lambdas capture nothing, which lets them convert to this plain
    // function pointer.
    double& (*ref)(MatchState&);
    double value;
    // Must be changed together with value: the encoder is compared with these bytes and the
    // decoder with value, so a mismatch fails one of the two tests.
    Bytes8 bytes;
};

// The same for the 32-bit fields, whose bytes are two's complement, lowest byte first: -32 is
// 0xFFFFFFE0 and so reads E0 FF FF FF.
struct IntRow {
    const char* field;
    std::size_t offset;
    std::int32_t& (*ref)(MatchState&);
    std::int32_t value;
    Bytes4 bytes;
};

// Eight doubles at offsets 8 to 71. For example 100.5 is 0x4059200000000000, stored from its low
// end as five zero bytes, then 20 59 40. 30.1 has no exact binary form, so passing it through a
// narrower float would change its bytes.
const FloatRow floatRows[] = {
    {"shell 1 x",
     8,
     [](MatchState& s) -> double& { return s.shell(1).x; },
     100.5,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x59, 0x40}},
    {"shell 1 y",
     16,
     [](MatchState& s) -> double& { return s.shell(1).y; },
     200.25,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x69, 0x40}},
    {"shell 2 x",
     24,
     [](MatchState& s) -> double& { return s.shell(2).x; },
     629.75,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0xAE, 0x83, 0x40}},
    {"shell 2 y",
     32,
     [](MatchState& s) -> double& { return s.shell(2).y; },
     105.0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x5A, 0x40}},
    {"tank 1 x",
     40,
     [](MatchState& s) -> double& { return s.player(1).x; },
     30.1,
     {0x9A, 0x99, 0x99, 0x99, 0x99, 0x19, 0x3E, 0x40}},
    {"tank 1 y",
     48,
     [](MatchState& s) -> double& { return s.player(1).y; },
     130.0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x60, 0x40}},
    {"tank 2 x",
     56,
     [](MatchState& s) -> double& { return s.player(2).x; },
     610.0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x83, 0x40}},
    {"tank 2 y",
     64,
     [](MatchState& s) -> double& { return s.player(2).y; },
     450.0,
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x7C, 0x40}},
};

// Sixteen integers at offsets 72 to 135. The values include negative ones, whose upper bytes must
// be FF, and 1000000 (0x0F4240), which needs three bytes, so a field cut to 8 or 16 bits shows up.
const IntRow intRows[] = {
    {"weapon bonus x",
     72,
     [](MatchState& s) -> std::int32_t& { return s.weaponBonus.x; },
     300,
     {0x2C, 0x01, 0, 0}},
    {"weapon bonus y",
     76,
     [](MatchState& s) -> std::int32_t& { return s.weaponBonus.y; },
     400,
     {0x90, 0x01, 0, 0}},
    {"repair bonus x",
     80,
     [](MatchState& s) -> std::int32_t& { return s.repairBonus.x; },
     17,
     {0x11, 0, 0, 0}},
    {"repair bonus y",
     84,
     [](MatchState& s) -> std::int32_t& { return s.repairBonus.y; },
     469,
     {0xD5, 0x01, 0, 0}},
    {"tank 1 ang",
     88,
     [](MatchState& s) -> std::int32_t& { return s.player(1).heading; },
     -32,
     {0xE0, 0xFF, 0xFF, 0xFF}},
    {"shell 1 ang",
     92,
     [](MatchState& s) -> std::int32_t& { return s.shell(1).heading; },
     127,
     {0x7F, 0, 0, 0}},
    {"tank 2 ang",
     96,
     [](MatchState& s) -> std::int32_t& { return s.player(2).heading; },
     96,
     {0x60, 0, 0, 0}},
    {"shell 2 ang",
     100,
     [](MatchState& s) -> std::int32_t& { return s.shell(2).heading; },
     -128,
     {0x80, 0xFF, 0xFF, 0xFF}},
    {"spd 1",
     104,
     [](MatchState& s) -> std::int32_t& { return s.player(1).speed; },
     -2,
     {0xFE, 0xFF, 0xFF, 0xFF}},
    {"spd 2",
     108,
     [](MatchState& s) -> std::int32_t& { return s.player(2).speed; },
     2,
     {0x02, 0, 0, 0}},
    // The lives are the one pair with player 2 first.
    {"life 2",
     112,
     [](MatchState& s) -> std::int32_t& { return s.player(2).life; },
     37,
     {0x25, 0, 0, 0}},
    {"life 1",
     116,
     [](MatchState& s) -> std::int32_t& { return s.player(1).life; },
     64,
     {0x40, 0, 0, 0}},
    {"score 1",
     120,
     [](MatchState& s) -> std::int32_t& { return s.player(1).score; },
     5,
     {0x05, 0, 0, 0}},
    {"score 2",
     124,
     [](MatchState& s) -> std::int32_t& { return s.player(2).score; },
     1000000,
     {0x40, 0x42, 0x0F, 0x00}},
    {"power 1",
     128,
     [](MatchState& s) -> std::int32_t& { return s.player(1).hasWeaponBonus; },
     1,
     {0x01, 0, 0, 0}},
    {"power 2",
     132,
     [](MatchState& s) -> std::int32_t& { return s.player(2).hasWeaponBonus; },
     0,
     {0x00, 0, 0, 0}},
};

// Writes each row's value through its accessor; fields without a row keep what MatchState starts
// with.
MatchState tableState() {
    MatchState match;
    for (const auto& r : floatRows) r.ref(match) = r.value;
    for (const auto& r : intRows) r.ref(match) = r.value;
    return match;
}

// Copies the literal bytes into place without calling encodeState, so a mistake made alike in
// encoder and decoder cannot hide. The kind word and the stamp stay zero from the initialisation.
StateMessage tableMessage() {
    StateMessage m{};
    m[0] = 1;  // marker 1, kind 0
    for (const auto& r : floatRows) std::memcpy(&m[r.offset], r.bytes.data(), 8);
    for (const auto& r : intRows) std::memcpy(&m[r.offset], r.bytes.data(), 4);
    return m;
}

// Everything a message must leave alone, and all 24 fields it carries.
void expectSameState(const MatchState& a, const MatchState& b) {
    // Comparing encodings covers the carried fields in one step and bit for bit, so 0.0 and -0.0
    // would count as different. The fields checked below it are not in the message and need their
    // own comparisons.
    EXPECT_EQ(encodeState(a), encodeState(b));
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(a.player(n).name, b.player(n).name);
        EXPECT_EQ(a.player(n).human, b.player(n).human);
        EXPECT_EQ(a.player(n).net, b.player(n).net);
    }
    EXPECT_EQ(a.spin, b.spin);
}

// Adds values for things the message does not carry, so that a decode which overwrites names,
// flags or spin is noticed. The carried fields still equal those of tableMessage, so a test that
// must see whether a message was applied has to change one first.
MatchState busyState() {
    MatchState match = tableState();
    match.player(1).name = "Alice";
    match.player(2).name = "Bob";
    match.player(2).human = true;
    match.player(2).net = true;
    match.spin = -126;
    return match;
}

// Counts how many rows claim each byte: a gap leaves 0 and an overlap gives 2. The eight header
// bytes are expected to stay at 0, and the stamp completes the 144 bytes. A new field needs a row
// here or this test fails.
TEST(StateMessageLayout, TableCoversEveryPayloadByteOnce) {
    std::array<int, stateMessageSize> uses{};
    for (const auto& r : floatRows)
        for (std::size_t i = 0; i < 8; ++i) ++uses[r.offset + i];
    for (const auto& r : intRows)
        for (std::size_t i = 0; i < 4; ++i) ++uses[r.offset + i];
    for (std::size_t off : {136, 138, 140, 142})  // the stamp's four counters
        for (std::size_t i = 0; i < 2; ++i) ++uses[off + i];
    for (std::size_t i = 0; i < stateMessageSize; ++i)
        EXPECT_EQ(uses[i], i >= 8 ? 1 : 0) << "byte " << i;
}

// The stamp: step, echoed step, shot and struck shot, 16 bits each, little-endian.
TEST(StateMessageLayout, TheStampTakesTheLastEightBytes) {
    // Each counter has different high and low bytes, so swapped bytes or swapped counters are
    // noticed: 0x0102 must appear as 02 01. The top bit of 0xFF08 is set, so reading it back as a
    // signed number would give a negative value and fail.
    const StateStamp stamp{0x0102, 0x0304, 0x0506, 0xFF08};
    const StateMessage m = encodeState(tableState(), stamp);
    const std::uint8_t want[] = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0xFF};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), m.begin() + 136));
    const StateMessage plain = encodeState(tableState());
    EXPECT_TRUE(std::equal(m.begin(), m.begin() + 136, plain.begin())) << "the state is as before";
    const StateStamp back = decodeStamp(m.data(), m.size());
    EXPECT_EQ(back.step, 0x0102);
    EXPECT_EQ(back.echo, 0x0304);
    EXPECT_EQ(back.shot, 0x0506);
    EXPECT_EQ(back.struck, 0xFF08);
    EXPECT_EQ(decodeStamp(m.data(), m.size() - 1).step, 0) << "a short message has no stamp";
}

TEST(StateMessageLayout, EncodeWritesEachFieldAtItsOffset) {
    const StateMessage m = encodeState(tableState());
    const Bytes8 header{1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), m.begin()));
    for (const auto& r : floatRows)
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), m.begin() + r.offset)) << r.field;
    for (const auto& r : intRows)
        EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), m.begin() + r.offset)) << r.field;
    // Encoding without a stamp leaves the last eight bytes zero.
    for (std::size_t i = 136; i < stateMessageSize; ++i) EXPECT_EQ(m[i], 0) << "byte " << i;
}

TEST(StateMessageLayout, DecodeReadsEachFieldAtItsOffset) {
    MatchState match;
    const StateMessage m = tableMessage();
    ASSERT_TRUE(decodeState(match, m.data(), m.size()));
    // Compares the bit patterns, so a result that is merely close, or a zero of the other sign,
    // does not pass.
    for (const auto& r : floatRows)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.ref(match)), std::bit_cast<std::uint64_t>(r.value))
            << r.field;
    for (const auto& r : intRows) EXPECT_EQ(r.ref(match), r.value) << r.field;
    // Stated again without the table's accessors, because player 2's life comes first (offset 112)
    // and the two are easily swapped.
    EXPECT_EQ(match.player(2).life, 37);
    EXPECT_EQ(match.player(1).life, 64);
}

TEST(StateMessageLayout, TailStaysZeroWhateverTheState) {
    MatchState match = busyState();
    // In 32 bits -1 is FF in each byte, so a field written too wide would spill FF into its
    // neighbour; hasWeaponBonus of player 2 ends at byte 135, right before the tail.
    for (int n = 1; n <= 2; ++n) {
        match.player(n).life = -1;
        match.player(n).score = -1;
        match.player(n).hasWeaponBonus = -1;
        match.shell(n).heading = -1;
    }
    const StateMessage m = encodeState(match);
    for (std::size_t i = 136; i < stateMessageSize; ++i) EXPECT_EQ(m[i], 0) << "byte " << i;
}

// Honest states drawn across the whole range the rules produce, ends included.
TEST(StateMessageRoundTrip, HonestStatesApplyBitForBit) {
    testing::SeededRandom rnd(12345);
    // Returns each end exactly in one draw of four, and otherwise a point on a grid of 2^20 parts
    // of the range. For lo 10 and hi 630 a draw of 524288 gives 10 + 620 * 0.5 = 320.
    auto pick = [&](double lo, double hi) {
        switch (rnd.random(4)) {
            case 0:
                return lo;
            case 1:
                return hi;
            default:
                return lo + (hi - lo) * rnd.random(1 << 20) / double(1 << 20);
        }
    };
    for (int round = 0; round < 500; ++round) {
        MatchState sent;
        for (int n = 1; n <= 2; ++n) {
            Tank& p = sent.player(n);
            p.x = pick(10, 630);
            p.y = pick(110, 470);
            // Draws of 0 to 256 give -128 to 128, both ends included.
            p.heading = rnd.random(257) - 128;
            p.speed = rnd.random(3) * step - step;
            p.life = 1 + rnd.random(netCountLimit);
            p.score = rnd.random(netCountLimit);
            p.hasWeaponBonus = rnd.random(2);
            Shell& s = sent.shell(n);
            const bool flying = rnd.random(2) == 1;
            // 0x1p-1074 is the smallest positive double, the nearest a flying shell comes to the 0
            // that stands for no flight. It must not be flushed to zero on the way.
            s.x = flying ? pick(0x1p-1074, 640) : 0.0;
            // y is carried even when the shell is not flying, so it is tried well outside the
            // arena too.
            s.y = flying ? pick(105, 480) : pick(-1000, 1000);
            s.heading = rnd.random(257) - 128;
        }
        sent.weaponBonus.x = 10 + rnd.random(620);
        sent.weaponBonus.y = 110 + rnd.random(360);
        sent.repairBonus.x = 10 + rnd.random(620);
        sent.repairBonus.y = 110 + rnd.random(360);

        // The receiver starts from values of its own, and expected from a copy of them, so spin,
        // which is not carried, is required to stay.
        MatchState got = busyState();
        MatchState expected = got;
        const StateMessage m = encodeState(sent);
        ASSERT_TRUE(decodeState(got, m.data(), m.size()));
        // The receiver's own values of everything not carried, the sender's of the rest.
        for (int n = 1; n <= 2; ++n) {
            const std::string name = expected.player(n).name;
            const bool human = expected.player(n).human, net = expected.player(n).net;
            // Assigning the whole tank also brings the sender's name, human and net, which is why
            // they are saved before and put back after.
            expected.player(n) = sent.player(n);
            expected.player(n).name = name;
            expected.player(n).human = human;
            expected.player(n).net = net;
            expected.shell(n) = sent.shell(n);
        }
        expected.weaponBonus.x = sent.weaponBonus.x;
        expected.weaponBonus.y = sent.weaponBonus.y;
        expected.repairBonus.x = sent.repairBonus.x;
        expected.repairBonus.y = sent.repairBonus.y;
        expectSameState(got, expected);
        // The checks in expectSameState do not stop the test, so this ends it at the first bad
        // round and names that round instead of repeating the failure up to 500 times.
        if (::testing::Test::HasFailure()) FAIL() << "round " << round;
    }
}

TEST(StateMessageReceive, KeyMessageLeavesStateUnchanged) {
    StateMessage m = tableMessage();
    m[4] = 1;                                          // kind 1
    for (std::size_t i = 136; i < 141; ++i) m[i] = 1;  // its control flags
    MatchState match = busyState();
    // The message holds 30.1 here. Without this change the state would already equal the message,
    // and applying it by mistake would go unseen.
    match.player(1).x = 500;
    const MatchState before = match;
    EXPECT_FALSE(decodeState(match, m.data(), m.size()));
    expectSameState(match, before);
}

// Header words and trailing bytes that the receiver does not examine.
TEST(StateMessageReceive, OnlyKindOneIsRefused) {
    struct Case {
        std::int32_t marker, kind;
        std::uint8_t tail;
        bool applies;
    };
    // Neither the marker nor the tail matters, and unknown kinds such as 2 and -1 are applied as
    // state; kind 1 alone is refused.
    const Case cases[] = {
        {1, 0, 0, true}, {0, 0, 0, true},  {-7, 0, 0xFF, true},
        {1, 2, 0, true}, {1, -1, 0, true}, {1, 1, 0, false},
    };
    for (const Case& c : cases) {
        StateMessage m = tableMessage();
        testing::putI32(m, 0, c.marker);
        testing::putI32(m, 4, c.kind);
        for (std::size_t i = 136; i < stateMessageSize; ++i) m[i] = c.tail;
        MatchState match = busyState();
        // 999 differs from the 37 in the message, so this field tells afterwards whether the
        // message was applied.
        match.player(2).life = 999;
        EXPECT_EQ(decodeState(match, m.data(), m.size()), c.applies) << "kind " << c.kind;
        EXPECT_EQ(match.player(2).life, c.applies ? 37 : 999) << "kind " << c.kind;
    }
}

// Each short message sits in a heap block of exactly its size, so a read past its end is
// caught by the address sanitizer.
TEST(StateMessageReceive, ShortMessagesAreIgnored) {
    const StateMessage full = tableMessage();
    // Nothing, half a header, a header without payload, and one byte too few.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{4}, std::size_t{8}, stateMessageSize - 1}) {
        auto block = std::make_unique<std::uint8_t[]>(size);
        std::memcpy(block.get(), full.data(), size);
        MatchState match = busyState();
        const MatchState before = match;
        EXPECT_FALSE(decodeState(match, block.get(), size)) << size << " bytes";
        expectSameState(match, before);
    }
    MatchState match = busyState();
    // With no data at all the size has to be tested before the pointer is read.
    EXPECT_FALSE(decodeState(match, nullptr, 0));
}

TEST(StateMessageReceive, LongerMessageAppliesItsFirstBlock) {
    // The 56 bytes after the message are 0xEE, so a decoder that placed fields by the block's end,
    // or wanted an exact size, would fail here.
    std::vector<std::uint8_t> block(200, 0xEE);
    const StateMessage m = tableMessage();
    std::copy(m.begin(), m.end(), block.begin());
    MatchState match;
    ASSERT_TRUE(decodeState(match, block.data(), block.size()));
    MatchState viaExact;
    ASSERT_TRUE(decodeState(viaExact, m.data(), m.size()));
    expectSameState(match, viaExact);
}

}  // namespace
}  // namespace varnok
