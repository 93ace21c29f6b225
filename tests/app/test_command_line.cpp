/*
 * Feeds lists of words to readCommandLine and refusals and compares the outcome with tables of
 * cases. A row of the first table states only how its words change the default options; expected()
 * applies that change to fresh options, and the test compares the result field by field. A row
 * with an error text expects reading to fail with that text instead. The second table reads its
 * words the same way, then checks which texts refusals() lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace varnok {
namespace {

using Words = std::vector<std::string>;
using Change = std::function<void(StartOptions&)>;

// One row of the table. The label becomes the end of the test's name, so it must be unique and
// made of letters, digits and underscores. Rows that expect an error pass none() as their change.
struct CommandLineCase {
    const char* label;
    Words words;
    Change expect;      // applied to the defaults; ignored when error is set
    std::string error;  // empty: reading succeeds
};

// An empty change has to be skipped, since calling an empty std::function throws.
StartOptions expected(const Change& change) {
    StartOptions o;
    if (change) change(o);
    return o;
}

// An empty function, for which expected() returns the defaults untouched.
Change none() {
    return {};
}
// Players count from 1 and names from index 0, so name(2, ...) fills names[1]. The text is
// captured by value because the change runs after this call has returned.
Change name(int player, std::string text) {
    return [=](StartOptions& o) { o.names[static_cast<std::size_t>(player - 1)] = text; };
}
// The parameter is 32 bits unsigned, so that the table's largest interval, 4294967295, fits.
Change interval(std::uint32_t ms) {
    return [=](StartOptions& o) { o.aiInterval = ms; };
}
// Applies a first, then b, so b wins where both set the same option. Neither may be none(): they
// are called without the check that expected() makes.
Change both(Change a, Change b) {
    return [=](StartOptions& o) {
        a(o);
        b(o);
    };
}
const Change windowed = [](StartOptions& o) { o.wnd = true; };
Change recordTo(std::string file) {
    return [=](StartOptions& o) { o.recordFile = file; };
}
Change replayOf(std::string file) {
    return [=](StartOptions& o) { o.replayFile = file; };
}

class ReadCommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLine, AppliesTheWordTable) {
    const auto& c = GetParam();
    StartOptions got;
    got.wnd = true;  // reading starts from the defaults, whatever was in out
    got.names[0] = "stale";
    std::string error;
    const bool ok = readCommandLine(c.words, got, error);
    // After a failed reading only the message is compared; what is left in got is not pinned down.
    if (!c.error.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        return;
    }
    // Stops at an unexpected failure, showing its message, before options of a failed reading are
    // compared.
    ASSERT_TRUE(ok) << error;
    const StartOptions want = expected(c.expect);
    EXPECT_EQ(got.wnd, want.wnd);
    EXPECT_EQ(got.human, want.human);
    EXPECT_EQ(got.net, want.net);
    EXPECT_EQ(got.aiInterval, want.aiInterval);
    EXPECT_EQ(got.names, want.names);
    EXPECT_EQ(got.recordFile, want.recordFile);
    EXPECT_EQ(got.replayFile, want.replayFile);
}

// Of these 26 letters, substr(0, 20) is a to t, what a cut to 20 leaves; substr(6) is g to z,
// exactly 20 and so kept whole.
const std::string letters26 = "abcdefghijklmnopqrstuvwxyz";
// Repeats a string, not a char, because a UTF-8 letter can take several bytes: 25 times \xC3\xA4
// is 25 characters in 50 bytes.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Words that served as a name or file are read again as words: name 1 wnd names player 1 and also
// sets wnd, and name 1 name 2 z sets both names. Numbers fail in two ways with different messages:
// 5ms is no integer, while -1 and 4294967296 are integers outside 0 to 4294967295. A player number
// that is an integer other than 1 or 2 is ignored, however large. The limit of 20 counts
// characters after conversion, so 25 two-byte letters leave 20 Latin-1 bytes.
INSTANTIATE_TEST_SUITE_P(
    Words, ReadCommandLine,
    testing::Values(
        CommandLineCase{"NoWords", {}, none(), ""}, CommandLineCase{"Wnd", {"wnd"}, windowed, ""},
        CommandLineCase{"OneAi", {"1=ai"}, [](StartOptions& o) { o.human[0] = false; }, ""},
        CommandLineCase{"TwoAi", {"2=ai"}, [](StartOptions& o) { o.human[1] = false; }, ""},
        CommandLineCase{"OneNet", {"1=net"}, [](StartOptions& o) { o.net[0] = true; }, ""},
        CommandLineCase{"TwoNet", {"2=net"}, [](StartOptions& o) { o.net[1] = true; }, ""},
        CommandLineCase{"CaseMatters", {"WND", "Name", "1=AI", "2=Net", "AI", "5"}, none(), ""},
        CommandLineCase{"WholeWordsOnly", {"wnd ", "xwnd", "1=ai2", "ai5", "name1"}, none(), ""},
        CommandLineCase{"UnknownWordsIgnored", {"-wnd", "--help", "3=ai", ""}, none(), ""},
        CommandLineCase{"AiInterval", {"ai", "50"}, interval(50), ""},
        CommandLineCase{"AiZeroNeverFires", {"ai", "0"}, interval(0), ""},
        CommandLineCase{"AiPlusSignAndLeadingZeros", {"ai", "+0025"}, interval(25), ""},
        CommandLineCase{"AiMinusZero", {"ai", "-0"}, interval(0), ""},
        CommandLineCase{"AiLargestInterval", {"ai", "4294967295"}, interval(4294967295u), ""},
        CommandLineCase{"AiLastWordIgnored", {"wnd", "ai"}, windowed, ""},
        CommandLineCase{"LaterAiWins", {"ai", "10", "ai", "20"}, interval(20), ""},
        CommandLineCase{"Name", {"name", "1", "Alice"}, name(1, "Alice"), ""},
        CommandLineCase{
            "NameWithBlanks", {"name", "2", "Bob the Tank"}, name(2, "Bob the Tank"), ""},
        CommandLineCase{"NameEmpty", {"name", "2", ""}, name(2, ""), ""},
        CommandLineCase{
            "NameCutTo20", {"name", "1", letters26}, name(1, letters26.substr(0, 20)), ""},
        CommandLineCase{"NameOfExactly20",
                        {"name", "2", letters26.substr(6)},
                        name(2, letters26.substr(6)),
                        ""},
        CommandLineCase{
            "NameArgumentIsAlsoAWord", {"name", "1", "wnd"}, both(name(1, "wnd"), windowed), ""},
        CommandLineCase{"NameArgumentSetsAi",
                        {"name", "2", "1=ai"},
                        both(name(2, "1=ai"), [](StartOptions& o) { o.human[0] = false; }),
                        ""},
        CommandLineCase{"LaterNameWins", {"name", "1", "a", "name", "1", "b"}, name(1, "b"), ""},
        CommandLineCase{"NameWithOneWordAfterIgnored", {"name", "1"}, none(), ""},
        CommandLineCase{"NameAloneIgnored", {"wnd", "name"}, windowed, ""},
        CommandLineCase{"NameOfNoPlayerIgnored", {"name", "3", "x", "name", "0", "y"}, none(), ""},
        CommandLineCase{"NameOfNegativePlayerIgnored", {"name", "-1", "x"}, none(), ""},
        CommandLineCase{
            "NameOfHugePlayerIgnored", {"name", "99999999999999999999999", "x"}, none(), ""},
        CommandLineCase{"NamePlayerWithLeadingZero", {"name", "02", "x"}, name(2, "x"), ""},
        CommandLineCase{"NameTakesTheWordAfterNumber",
                        {"name", "1", "name", "2", "z"},
                        both(name(1, "name"), name(2, "z")),
                        ""},
        CommandLineCase{"AiAfterNameAtEndIgnored", {"name", "1", "x", "ai"}, name(1, "x"), ""},
        CommandLineCase{
            "Utf8NameToLatin1", {"name", "1", "J\xC3\xBCrgen"}, name(1, "J\xFCrgen"), ""},
        CommandLineCase{
            "NameOutsideLatin1", {"name", "1", "\xE6\x97\xA5\xE6\x9C\xACx"}, name(1, "??x"), ""},
        CommandLineCase{"NameInvalidBytes", {"name", "2", "a\xFF\xC3"}, name(2, "a??"), ""},
        CommandLineCase{"Utf8NameCutByCharacters",
                        {"name", "1", repeat("\xC3\xA4", 25)},
                        name(1, repeat("\xE4", 20)),
                        ""},
        CommandLineCase{"NameWithLineBreak", {"name", "1", "a\nb"}, name(1, "a?b"), ""},
        CommandLineCase{"Record", {"record", "duel.rec"}, recordTo("duel.rec"), ""},
        CommandLineCase{"Replay", {"replay", "duel.rec"}, replayOf("duel.rec"), ""},
        CommandLineCase{
            "RecordArgumentIsAlsoAWord", {"record", "wnd"}, both(recordTo("wnd"), windowed), ""},
        CommandLineCase{"ReplayOfAWordNamedFile",
                        {"replay", "name", "1", "x"},
                        both(replayOf("name"), name(1, "x")),
                        ""},
        CommandLineCase{"LaterRecordWins", {"record", "a", "record", "b"}, recordTo("b"), ""},
        CommandLineCase{"RecordAndReplayLastWordIgnored",
                        {"record", "wnd", "replay"},
                        both(recordTo("wnd"), windowed),
                        ""},
        CommandLineCase{
            "AiNotAnInteger", {"ai", "fast"}, none(), "'fast' is not a valid integer value"},
        CommandLineCase{"AiTakesTheNextWordEvenIfAWord",
                        {"ai", "1=ai"},
                        none(),
                        "'1=ai' is not a valid integer value"},
        CommandLineCase{"AiHex", {"ai", "0x10"}, none(), "'0x10' is not a valid integer value"},
        CommandLineCase{"AiDollarHex", {"ai", "$10"}, none(), "'$10' is not a valid integer value"},
        CommandLineCase{"AiExponent", {"ai", "1e3"}, none(), "'1e3' is not a valid integer value"},
        CommandLineCase{
            "AiLeadingBlank", {"ai", " 5"}, none(), "' 5' is not a valid integer value"},
        CommandLineCase{
            "AiTrailingJunk", {"ai", "5ms"}, none(), "'5ms' is not a valid integer value"},
        CommandLineCase{"AiEmptyWord", {"ai", ""}, none(), "'' is not a valid integer value"},
        CommandLineCase{"AiSignOnly", {"ai", "-"}, none(), "'-' is not a valid integer value"},
        CommandLineCase{
            "AiDoubleSign", {"ai", "+-5"}, none(), "'+-5' is not a valid integer value"},
        CommandLineCase{"AiNegative", {"ai", "-1"}, none(), "'-1' is not a valid interval"},
        CommandLineCase{"AiBeyondUnsigned",
                        {"ai", "4294967296"},
                        none(),
                        "'4294967296' is not a valid interval"},
        CommandLineCase{"AiFarBeyond",
                        {"ai", "123456789012345678901234567890"},
                        none(),
                        "'123456789012345678901234567890' is not a valid interval"},
        CommandLineCase{"NamePlayerNotAnInteger",
                        {"name", "one", "x"},
                        none(),
                        "'one' is not a valid integer value"},
        CommandLineCase{
            "NameWithAiAsPlayer", {"name", "ai", "5"}, none(), "'ai' is not a valid integer value"},
        CommandLineCase{"FirstBadWordReported",
                        {"wnd", "ai", "x", "name", "y", "z"},
                        none(),
                        "'x' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.label); });

// Words to read and the refusal texts they lead to; an empty list means the combination is
// accepted.
struct RefusalCase {
    const char* label;
    Words words;
    std::vector<std::string> texts;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, ListsTheUnsupportedCombinationsInOrder) {
    const auto& c = GetParam();
    StartOptions o;
    std::string error;
    // The words of a row must read without error, or refusals() would be judged on options from a
    // failed reading.
    ASSERT_TRUE(readCommandLine(c.words, o, error)) << error;
    // Compares whole lists, so a missing, extra or swapped text fails.
    EXPECT_EQ(refusals(o), c.texts);
}

const std::string dedicated = "Dedicated server is not supported!";
const std::string withCpu = "Net play with CPU is not supported!";

// The CPU text needs one net player and the other one AI: 1=net 2=ai gives it, 1=net 1=ai does
// not. With both players net the dedicated text comes, and 2=ai adds the CPU text after it,
// whatever the order of the words.
INSTANTIATE_TEST_SUITE_P(
    Combinations, Refusals,
    testing::Values(RefusalCase{"TwoPeople", {}, {}},
                    RefusalCase{"TwoComputers", {"1=ai", "2=ai"}, {}},
                    RefusalCase{"OneNetAlone", {"1=net"}, {}},
                    RefusalCase{"TwoNetAlone", {"2=net"}, {}},
                    RefusalCase{"BothNet", {"1=net", "2=net"}, {dedicated}},
                    RefusalCase{"OneNetTwoAi", {"1=net", "2=ai"}, {withCpu}},
                    RefusalCase{"TwoNetOneAi", {"2=net", "1=ai"}, {withCpu}},
                    RefusalCase{"NetPlayerIsItselfAi", {"1=net", "1=ai"}, {}},
                    RefusalCase{"BothNetAndAi", {"2=ai", "2=net", "1=net"}, {dedicated, withCpu}}),
    [](const auto& info) { return std::string(info.param.label); });

// Zero gets no special form, and 4294967295 would come out as -1 if the interval passed through a
// signed 32-bit value.
TEST(AiName, IsAiDashAndTheIntervalDigits) {
    EXPECT_EQ(computerName(30), "AI-30");
    EXPECT_EQ(computerName(0), "AI-0");
    EXPECT_EQ(computerName(4294967295u), "AI-4294967295");
}

}  // namespace
}  // namespace varnok
