/*
 * Checks the byte layout of the discovery packets (query and info) and of the session packets
 * (hello, welcome and message). Encoded packets are compared with fixed offsets and decoded again,
 * then damaged one way at a time to see that the decoder returns nothing. Numbers of several bytes
 * travel high byte first, and names are a length byte followed by UTF-8 text. The name rules,
 * validName and cutName, are also tested on their own, since names in these packets depend on
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "net/SessionProtocol.h"

namespace varnok::proto {
namespace {

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

TEST(SessionProtocol, GuidTextGivesTheListedBinaryOrder) {
    auto g = guidFromText("{BE5E10B9-ADF9-41A7-A825-ADD29BC95C34}");
    ASSERT_TRUE(g);
    // The first three groups are stored low byte first, so BE5E10B9 becomes B9 10 5E BE and 41A7
    // becomes A7 41. The last two keep the order of the text: A825 stays A8 25.
    Guid listed = {0xB9, 0x10, 0x5E, 0xBE, 0xF9, 0xAD, 0xA7, 0x41,
                   0xA8, 0x25, 0xAD, 0xD2, 0x9B, 0xC9, 0x5C, 0x34};
    EXPECT_EQ(*g, listed);
    EXPECT_EQ(appGuid, listed);
    // In turn: empty, no braces, a digit that is not hexadecimal, the first hyphen missing, and
    // one digit short.
    for (const char* bad :
         {"", "BE5E10B9-ADF9-41A7-A825-ADD29BC95C34", "{BE5E10B9-ADF9-41A7-A825-ADD29BC95C3G}",
          "{BE5E10B9ADF9-41A7-A825-ADD29BC95C34}", "{BE5E10B9-ADF9-41A7-A825-ADD29BC95C3}"})
        EXPECT_FALSE(guidFromText(bad)) << bad;
}

TEST(SessionProtocol, QueryLayoutAndRoundTrip) {
    Bytes q = encodeQuery(0x01020304);
    ASSERT_EQ(q.size(), 160u);
    EXPECT_TRUE(std::equal(appGuid.begin(), appGuid.end(), q.begin()));
    // Bytes 16 and 17 are the version, high byte first; byte 18 is the packet type, 1 for a query.
    EXPECT_EQ(q[16], 0);
    EXPECT_EQ(q[17], 5);
    EXPECT_EQ(q[18], 1);
    EXPECT_EQ(q[19], 0);
    EXPECT_EQ((Bytes{q.begin() + 20, q.begin() + 24}), (Bytes{1, 2, 3, 4}));
    // All after the nonce is zero padding, bytes 24 to 159.
    EXPECT_TRUE(std::all_of(q.begin() + 24, q.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(decodeQuery(q), 0x01020304u);
}

TEST(SessionProtocol, QueryRefusesAnythingElse) {
    struct Case {
        const char* what;
        std::size_t offset;  // byte changed, or the new size when resize
        int value;           // -1: resize to offset
    };
    // Each case spoils one thing in a valid query, so a refusal can only come from that. Sizes 159
    // and 161 flank the single accepted one.
    const Case cases[] = {{"short", 159, -1},      {"long", 161, -1},       {"empty", 0, -1},
                          {"identifier", 3, 0x77}, {"version high", 16, 1}, {"version 1", 17, 1},
                          {"version 2", 17, 2},    {"type INFO", 18, 2},    {"type zero", 18, 0}};
    for (const Case& c : cases) {
        Bytes q = encodeQuery(7);
        if (c.value < 0)
            q.resize(c.offset, 0);
        else
            q[c.offset] = static_cast<std::uint8_t>(c.value);
        EXPECT_FALSE(decodeQuery(q)) << c.what;
    }
}

Info sampleInfo() {
    Info i;
    i.joinable = true;
    i.nonce = 0xDEADBEEF;
    // Gives 1, 8, 15 up to 106, all different, so a shifted or swapped byte would show.
    for (std::size_t k = 0; k < 16; ++k) i.instance[k] = static_cast<std::uint8_t>(k * 7 + 1);
    i.port = 47740;
    i.sessionName = "Test";
    i.players = {"Jürgen", "Ann"};
    return i;
}

TEST(SessionProtocol, InfoRoundTripKeepsEveryField) {
    Info in = sampleInfo();
    Bytes b = encodeInfo(in);
    // 44 fixed bytes, then each name with its length byte: "Test" 1 + 4, "Jürgen" 1 + 7 because ü
    // takes two bytes, "Ann" 1 + 3.
    EXPECT_EQ(b.size(), 44u + 5 + 8 + 4);
    EXPECT_EQ(b[19], 1);
    EXPECT_EQ(b[40], 47740 >> 8);
    EXPECT_EQ(b[41], 47740 & 0xFF);
    auto out = decodeInfo(b);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->joinable, in.joinable);
    EXPECT_EQ(out->nonce, in.nonce);
    EXPECT_EQ(out->instance, in.instance);
    EXPECT_EQ(out->port, in.port);
    // sampleInfo does not set this field; 2 is what an untouched Info sends.
    EXPECT_EQ(out->most, 2);
    EXPECT_EQ(out->sessionName, in.sessionName);
    EXPECT_EQ(out->players, in.players);
}

TEST(SessionProtocol, InfoOfLongestNamesStaysWithinAQuery) {
    Info in = sampleInfo();
    in.sessionName = std::string(40, 'S');
    in.players = {std::string(50, 'a'), std::string(31, 'x') + "é"};  // 33 bytes: the é goes whole
    Bytes b = encodeInfo(in);
    // Three names of 32 bytes with their length bytes give at most 44 + 3 * 33 = 143, so an answer
    // is never longer than the query.
    EXPECT_LE(b.size(), 160u);
    auto out = decodeInfo(b);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->sessionName, std::string(32, 'S'));
    EXPECT_EQ(out->players[0], std::string(32, 'a'));
    EXPECT_EQ(out->players[1], std::string(31, 'x'));
}

TEST(SessionProtocol, InfoRefusesEveryTruncationAndTrailingByte) {
    Bytes b = encodeInfo(sampleInfo());
    for (std::size_t n = 0; n < b.size(); ++n)
        EXPECT_FALSE(decodeInfo({b.data(), n})) << "length " << n;
    Bytes longer = b;
    longer.push_back(0);
    EXPECT_FALSE(decodeInfo(longer));
}

TEST(SessionProtocol, InfoRefusesBadFields) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
    };
    // Byte 42 is the number of players and byte 43 the most allowed. The "most above 2" case
    // raises both to 3, otherwise the count check alone could explain the refusal. Byte 44 is the
    // length of the session name, whose text starts at 45.
    const Case cases[] = {
        {"type QUERY", [](Bytes& b) { b[18] = 1; }},
        {"version 1", [](Bytes& b) { b[17] = 1; }},
        {"version 2", [](Bytes& b) { b[17] = 2; }},
        {"identifier", [](Bytes& b) { b[0] ^= 1; }},
        {"players above most", [](Bytes& b) { b[43] = 1; }},
        {"most above 2", [](Bytes& b) { b[42] = 3, b[43] = 3; }},
        {"control character in a name", [](Bytes& b) { b[45] = '\n'; }},
        {"invalid UTF-8 in a name", [](Bytes& b) { b[45] = 0xFF; }},
        {"C1 control in a name", [](Bytes& b) { b[45] = 0xC2, b[46] = 0x85; }},
        {"name over 32 bytes",
         [](Bytes& b) {
             // The 29 added bytes and the 4 of "Test" make the 33 announced here. The packet stays
             // consistent and, at 90 bytes, below the size limit, so only the name limit can
             // refuse it.
             b[44] = 33;
             b.insert(b.begin() + 45 + 4, 29, 'z');
         }},
        {"over 160 bytes", [](Bytes& b) { b.resize(161, 0); }},
    };
    for (const Case& c : cases) {
        Bytes b = encodeInfo(sampleInfo());
        c.change(b);
        EXPECT_FALSE(decodeInfo(b)) << c.what;
    }
}

TEST(SessionProtocol, NamesAreValidUtf8WithoutControls) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The refused texts after the tab are DEL, a C1 control, a lead byte alone, an overlong '/',
    // the surrogate U+D800, U+110000 just past the last code point, a three-byte character cut
    // short, and a stray continuation byte. An empty name is valid.
    const Case cases[] = {{"Player 1", true},
                          {"Jürgen", true},
                          {"日本", true},
                          {"🙂", true},
                          {"", true},
                          {"a\tb", false},
                          {"a\x7F", false},
                          {"\xC2\x9F", false},
                          {"\xC3", false},
                          {"\xC0\xAF", false},
                          {"\xED\xA0\x80", false},
                          {"\xF4\x90\x80\x80", false},
                          {"\xE2\x82", false},
                          {"\x80", false}};
    for (const Case& c : cases) EXPECT_EQ(validName(c.text), c.valid) << c.text;
}

TEST(SessionProtocol, CutNameNeverSplitsACharacter) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    };
    // The limit counts bytes: 30 + 2 for é fits 32 exactly, while 29 + 4 for the emoji does not,
    // so it is dropped whole. Controls and invalid bytes are left out and the rest closes up. The
    // literal before "c" is split because \x01c would be read as one escape.
    const Case cases[] = {
        {"Test", 32, "Test"},
        {std::string(31, 'a') + "é", 32, std::string(31, 'a')},
        {std::string(30, 'a') + "é", 32, std::string(30, 'a') + "é"},
        {std::string(29, 'a') + "🙂", 32, std::string(29, 'a')},
        {"a\nb\x01"
         "c",
         32, "abc"},
        {"x\xFFy\xC3", 32, "xy"},
        {"日本語", 7, "日本"},
    };
    for (const Case& c : cases) {
        std::string got = cutName(c.in, c.max);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_TRUE(validName(got));
    }
}

TEST(SessionProtocol, SessionPacketsRoundTrip) {
    Guid inst{};
    inst[3] = 9;
    auto h = decodeHello(encodeHello(inst, "Ann"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->app, appGuid);
    EXPECT_EQ(h->instance, inst);
    EXPECT_EQ(h->playerName, "Ann");

    Bytes wb = encodeWelcome({0x11223344, 0x55667788, "Test", "Bob"});
    // Type 2, then the receiver's id, high byte first.
    EXPECT_EQ((Bytes{wb.begin(), wb.begin() + 5}), (Bytes{2, 0x11, 0x22, 0x33, 0x44}));
    auto w = decodeWelcome(wb);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->yourId, 0x11223344u);
    EXPECT_EQ(w->hostId, 0x55667788u);
    EXPECT_EQ(w->sessionName, "Test");
    EXPECT_EQ(w->hostName, "Bob");

    Bytes data = bytes("payload");
    Bytes packet = encodeMessage(5, 6, data);  // the decoded data points into it
    auto m = decodeMessage(packet);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->from, 5u);
    EXPECT_EQ(m->to, 6u);
    EXPECT_EQ(Bytes(m->data.begin(), m->data.end()), data);
}

TEST(SessionProtocol, SessionPacketsRefuseTruncationAndExtraBytes) {
    const Bytes packets[] = {encodeHello(Guid{}, "Ann"), encodeWelcome({1, 2, "Test", "Bob"})};
    for (const Bytes& p : packets) {
        for (std::size_t n = 0; n < p.size(); ++n) {
            // Both decoders get both packets, so a cut hello must not pass as a welcome either.
            EXPECT_FALSE(decodeHello({p.data(), n})) << n;
            EXPECT_FALSE(decodeWelcome({p.data(), n})) << n;
        }
        Bytes longer = p;
        longer.push_back('x');
        EXPECT_FALSE(decodeHello(longer));
        EXPECT_FALSE(decodeWelcome(longer));
    }
    Bytes m = encodeMessage(1, 2, bytes("x"));
    // A message carries no length: its data runs to the end of the packet. Cutting is therefore
    // noticed only when no data is left, which is why this one has a single byte.
    for (std::size_t n = 0; n < m.size(); ++n) EXPECT_FALSE(decodeMessage({m.data(), n})) << n;
}

TEST(SessionProtocol, MessageDataFromOneTo1024Bytes) {
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{144}, std::size_t{1024}, std::size_t{1025}}) {
        Bytes data(size, 0xAB);
        bool fits = size >= 1 && size <= 1024;
        // encodeMessage reports data it cannot send by returning an empty packet.
        EXPECT_EQ(encodeMessage(1, 2, data).empty(), !fits) << size;
        // Built by hand, as the encoder yields nothing for 0 and 1025 bytes. The header is type 3,
        // sender 1 and receiver 2, nine bytes in all.
        Bytes raw(9 + size, 0xAB);
        std::copy_n(Bytes{3, 0, 0, 0, 1, 0, 0, 0, 2}.begin(), 9, raw.begin());
        auto m = decodeMessage(raw);
        EXPECT_EQ(m.has_value(), fits) << size;
        if (m) {
            EXPECT_EQ(m->data.size(), size);
        }
    }
}

TEST(SessionProtocol, SessionTextsRefuseInvalidUtf8AndDropControls) {
    Bytes hello = encodeHello(Guid{}, "Ann");
    // The text comes last in a hello, so this replaces the final 'n' of "Ann".
    hello.back() = 0xFF;
    EXPECT_FALSE(decodeHello(hello));
    // A hello by hand: type 1, application GUID, instance GUID, then the name. Controls in it are
    // dropped, "A\nn\x1B" giving "An", whereas decodeInfo refuses the whole packet for one.
    Bytes raw = {1};
    raw.insert(raw.end(), appGuid.begin(), appGuid.end());
    raw.insert(raw.end(), 16, 0);
    raw.insert(raw.end(), {4, 'A', '\n', 'n', 0x1B});  // length, text
    auto h = decodeHello(raw);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->playerName, "An");
}

}  // namespace
}  // namespace varnok::proto
