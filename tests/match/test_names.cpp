/*
 * Checks the conversion of names between UTF-8 and Latin-1, one byte per character. A table drives
 * the direction that can lose information, where '?' replaces what Latin-1 lacks, controls and
 * malformed input. The other direction is checked with a few strings and then by a round trip over
 * the printable bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "match/Names.h"

namespace varnok {
namespace {

struct Latin1Case {
    // Becomes the test's name through the lambda below, so it must be unique and hold letters,
    // digits or underscores.
    const char* label;
    std::string utf8;
    // Counts resulting characters, not input bytes.
    std::size_t maxChars;
    std::string latin1;
};

class Latin1FromUtf8 : public testing::TestWithParam<Latin1Case> {};

TEST_P(Latin1FromUtf8, ConvertsReplacesAndCuts) {
    const auto& c = GetParam();
    EXPECT_EQ(latin1FromUtf8(c.utf8, c.maxChars), c.latin1);
}

// A valid character beyond Latin-1 gives one '?', and so does a sequence cut short. Overlong
// forms, surrogates and values beyond Unicode give one '?' per byte. Some literals are split
// because a hex escape takes in all hex digits that follow: "\x82A" would be read as a single
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Latin1FromUtf8,
    testing::Values(
        Latin1Case{"Ascii", "Player 1", 20, "Player 1"},
        Latin1Case{"TwoByteLatin1", "J\xC3\xBCrgen \xC3\x98ster", 20, "J\xFCrgen \xD8ster"},
        Latin1Case{"LastLatin1", "\xC3\xBF", 20, "\xFF"},
        Latin1Case{"NoBreakSpaceKept", "a\xC2\xA0z", 20, "a\xA0z"},
        Latin1Case{"FirstBeyondLatin1", "\xC4\x80", 20, "?"},
        Latin1Case{"ThreeByteEach", "\xE6\x97\xA5\xE6\x9C\xAC", 20, "??"},
        Latin1Case{"FourByte", "x\xF0\x9F\x98\x80y", 20, "x?y"},
        Latin1Case{"InvalidLead", "\xFF\xFE", 20, "??"},
        Latin1Case{"LoneContinuations", "\x80\xBF", 20, "??"},
        Latin1Case{"TruncatedSequenceThenAscii",
                   "\xE2\x82"
                   "A",
                   20, "?A"},
        Latin1Case{"TruncatedAtEnd", "ab\xF0\x9F\x98", 20, "ab?"},
        Latin1Case{"OverlongTwoByte", "\xC0\xAF", 20, "??"},
        Latin1Case{"OverlongThreeByte", "\xE0\x80\xAF", 20, "???"},
        Latin1Case{"Surrogate", "\xED\xA0\x80", 20, "???"},
        Latin1Case{"BeyondUnicode", "\xF4\x90\x80\x80", 20, "????"},
        Latin1Case{"ControlCharacters", "a\nb\tc\r\x7F", 20, "a?b?c??"},
        Latin1Case{"C1Control",
                   "\xC2\x85"
                   "a",
                   20, "?a"},
        Latin1Case{"CutToMax", "abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijklmnopqrst"},
        Latin1Case{"CutCountsCharactersNotBytes",
                   "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 4, "\xE4\xE4\xE4\xE4"},
        Latin1Case{"WideCharacterAtTheCutIsOneQuestionMark", "aaaaaaaaaaaaaaaaaaa\xE6\x97\xA5z", 20,
                   "aaaaaaaaaaaaaaaaaaa?"},
        Latin1Case{"ZeroMax", "abc", 0, ""}, Latin1Case{"Empty", "", 20, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Utf8FromLatin1, EncodesHighBytesAsTwoBytes) {
    EXPECT_EQ(utf8FromLatin1("Player 2"), "Player 2");
    EXPECT_EQ(utf8FromLatin1("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(utf8FromLatin1("\xA0\xFF"), "\xC2\xA0\xC3\xBF");
}

TEST(Utf8FromLatin1, EveryPrintableByteSurvivesTheRoundTrip) {
    // The counter is an int, as an unsigned char could not pass 0xFF to end the loop.
    for (int b = 0x20; b <= 0xFF; ++b) {
        if (b >= 0x7F && b <= 0x9F) continue;  // controls turn into '?'
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(latin1FromUtf8(utf8FromLatin1(one), 20), one) << "byte " << b;
    }
}

}  // namespace
}  // namespace varnok
