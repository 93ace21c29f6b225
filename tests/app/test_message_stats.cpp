/*
 * Feeds numbered messages to MessageStats and checks the counts and digests it keeps for each
 * direction. The digest depends on content, order and message boundaries, so a sender and a
 * receiver agree when they saw the same sequence. Several tests use this to get expected values: a
 * second object, fed the same messages through received(), supplies the digest that the first
 * should hold after each count sent. The report test reads the text back with parse() and compares
 * it with the object's own figures and with those replayed digests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/StepStats.h"

namespace varnok {
namespace {

using Message = std::array<std::uint8_t, 144>;

// The number goes into bytes 8 to 11, lowest byte first: 300 is 0x12c, so m[8] is 0x2c and m[9] is
// 1. Different numbers therefore always give different messages, which the loss and reordering
// cases depend on.
Message numbered(std::uint32_t n) {
    Message m{};
    m[0] = 1;
    for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    return m;
}

std::uint64_t receivedDigestOf(const std::vector<Message>& sequence) {
    MessageStats s;
    for (const Message& m : sequence) s.received(m.data(), m.size());
    return s.receivedDigest();
}

TEST(MessageStats, ReceiverOfTheSameSequenceAgreesWithTheSender) {
    MessageStats sender;
    MessageStats receiver;
    for (std::uint32_t n = 0; n < 100; ++n) {
        const Message m = numbered(n);
        sender.sent(m.data(), m.size());
        receiver.received(m.data(), m.size());
    }
    EXPECT_EQ(sender.sentCount(), 100u);
    EXPECT_EQ(receiver.receivedCount(), 100u);
    EXPECT_EQ(sender.sentDigest(), receiver.receivedDigest());
    // Agreement alone would also hold for a digest that never moved from its starting value.
    EXPECT_NE(sender.sentDigest(), MessageStats::emptyDigest);
}

// Each of the faults the figures must reveal gives another digest.
TEST(MessageStats, LossReorderingAndChangesShowInTheDigest) {
    std::vector<Message> sent;
    for (std::uint32_t n = 0; n < 10; ++n) sent.push_back(numbered(n));
    const std::uint64_t good = receivedDigestOf(sent);

    auto lost = sent;
    lost.erase(lost.begin() + 4);
    auto swapped = sent;
    std::swap(swapped[3], swapped[4]);
    auto changed = sent;
    // The last byte of a message was 0, so this change shows only if the digest covers the full
    // 144 bytes.
    changed[7][143] = 1;
    auto doubled = sent;
    doubled.insert(doubled.begin() + 5, sent[5]);
    for (const auto& faulty : {lost, swapped, changed, doubled})
        EXPECT_NE(receivedDigestOf(faulty), good);

    // The same bytes cut into other messages are another sequence as well.
    MessageStats whole;
    MessageStats halves;
    const Message m = numbered(9);
    whole.received(m.data(), m.size());
    halves.received(m.data(), 72);
    // The two halves add up to the same 144 bytes, so a digest of the plain byte stream could not
    // tell them from the whole message.
    halves.received(m.data() + 72, 72);
    EXPECT_NE(whole.receivedDigest(), halves.receivedDigest());
}

TEST(MessageStats, KeepsTheDigestsOfTheRecentPrefixes) {
    MessageStats sender;
    std::vector<std::uint64_t> prefix{MessageStats::emptyDigest};
    MessageStats replay;
    for (std::uint32_t n = 0; n < 300; ++n) {
        const Message m = numbered(n);
        sender.sent(m.data(), m.size());
        replay.received(m.data(), m.size());
        prefix.push_back(replay.receivedDigest());
    }
    EXPECT_EQ(sender.sentDigestAt(0), MessageStats::emptyDigest);
    // The digest after n messages is prefix[n], with prefix[0] for none. The range ends at the
    // current count itself, so it holds recentPrefixes entries, and that constant must not exceed
    // 301 or the lower bound would fall below zero.
    for (std::uint64_t n = 300 - MessageStats::recentPrefixes + 1; n <= 300; ++n)
        EXPECT_EQ(sender.sentDigestAt(n), prefix[n]) << n;
}

// What a script reads: the counts and digests, and the prefix digests from a count on.
struct Parsed {
    unsigned long long sent = 0, received = 0, sentDigest = 0, receivedDigest = 0, from = 0;
    std::vector<unsigned long long> prefixes;
};

Parsed parse(const std::string& report) {
    Parsed p;
    std::istringstream in(report);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(std::sscanf(first.c_str(),
                          "varnok: messages sent %llu digest %llx, received %llu digest %llx",
                          &p.sent, &p.sentDigest, &p.received, &p.receivedDigest),
              4)
        << first;
    const std::string head = "varnok: messages sent digests from ";
    EXPECT_EQ(second.rfind(head, 0), 0u) << second;
    std::istringstream rest(second.substr(head.size()));
    char colon = 0;
    // The count is decimal and its extraction stops at the colon, which the char then takes. The
    // digests after it are hexadecimal without a prefix, hence base 16.
    rest >> p.from >> colon;
    EXPECT_EQ(colon, ':');
    std::string word;
    while (rest >> word) p.prefixes.push_back(std::stoull(word, nullptr, 16));
    return p;
}

TEST(MessageStats, ReportListsCountsDigestsAndPrefixes) {
    struct Case {
        std::uint32_t sent, received;
        unsigned long long from;
        std::size_t prefixes;
    };
    // The list holds at most 256 digests and includes the one for the latest count. With 255 sent
    // it still starts at 0; with 256 it starts at 1; with 1000 it covers 745 to 1000.
    const Case cases[] = {
        {0, 0, 0, 1}, {3, 2, 0, 4}, {255, 1, 0, 256}, {256, 0, 1, 256}, {1000, 999, 745, 256}};
    for (const Case& c : cases) {
        MessageStats s;
        MessageStats replay;
        std::vector<std::uint64_t> prefix{MessageStats::emptyDigest};
        for (std::uint32_t n = 0; n < c.sent; ++n) {
            const Message m = numbered(n);
            s.sent(m.data(), m.size());
            replay.received(m.data(), m.size());
            prefix.push_back(replay.receivedDigest());
        }
        for (std::uint32_t n = 0; n < c.received; ++n) {
            // The received messages start at number 7 while the sent ones start at 0, so a report
            // that mixed up the two digests would not pass.
            const Message m = numbered(n + 7);
            s.received(m.data(), m.size());
        }
        const std::string text = s.report();
        ASSERT_EQ(text.back(), '\n');
        const Parsed p = parse(text);
        EXPECT_EQ(p.sent, c.sent);
        EXPECT_EQ(p.received, c.received);
        EXPECT_EQ(p.sentDigest, s.sentDigest());
        EXPECT_EQ(p.receivedDigest, s.receivedDigest());
        EXPECT_EQ(p.from, c.from) << c.sent;
        ASSERT_EQ(p.prefixes.size(), c.prefixes) << c.sent;
        for (std::size_t i = 0; i < p.prefixes.size(); ++i)
            EXPECT_EQ(p.prefixes[i], prefix[p.from + i]) << c.sent << " at " << p.from + i;
    }
}

}  // namespace
}  // namespace varnok
