/*
 * Both ends of finding sessions over UDP. The responder reads waiting queries, checks each source
 * against its own rate and a shared one, and sends back the session's info with the query's nonce.
 * The search sends its queries on a schedule counted from its start, and takes in answers carrying
 * its current nonce, merging repeats. Neither has a thread: the owner must keep calling service()
 * or poll() for anything to move.
 */
#include "net/Discovery.h"

#include <algorithm>
#include <random>

#include "net/SessionCookie.h"

namespace varnok {

DiscoveryResponder::DiscoveryResponder()
    : sources_(sourcesKept), total_(totalBurst, totalPerSecond, Clock::now()) {
    // A key of its own, so that nobody can choose addresses that all fall on one place.
    std::random_device device;
    for (auto& b : key_) b = static_cast<std::uint8_t>(device());
}

bool DiscoveryResponder::open(Network& network, std::uint16_t port) {
    close();
    socket_ = network.listen(port);
    return socket_ != nullptr;
}

void DiscoveryResponder::close() {
    socket_.reset();
    // Forgetting the sources and refilling the shared bucket lets a reopened responder start
    // afresh; open() comes through here too.
    std::fill(sources_.begin(), sources_.end(), Source{});
    total_ = TokenBucket(totalBurst, totalPerSecond, Clock::now());
}

bool DiscoveryResponder::mayAnswer(std::uint32_t ip, Clock::time_point now) {
    std::uint8_t in[4] = {static_cast<std::uint8_t>(ip >> 24), static_cast<std::uint8_t>(ip >> 16),
                          static_cast<std::uint8_t>(ip >> 8), static_cast<std::uint8_t>(ip)};
    Source& s = sources_[sipHash24(key_, in, sizeof in) % sourcesKept];
    // An address that hashes to an occupied place evicts the one there, whose count is lost; if
    // that one returns, it starts again with newSourceAnswers.
    if (!s.used || s.ip != ip)
        s = Source{true, ip, TokenBucket(answerBurst, answersPerSecond, now, newSourceAnswers)};
    // The order matters: a source over its own rate stops at the first test and uses up none of
    // the answers shared by all.
    return s.answers.take(now) && total_.take(now);
}

int DiscoveryResponder::service(const std::function<proto::Info()>& info, Clock::time_point now) {
    if (!socket_) return 0;
    // One byte more than a QUERY, so that a longer datagram is seen as longer.
    std::uint8_t buf[proto::querySize + 1];
    std::optional<proto::Info> answer;  // made once per service
    int read = 0;
    for (; read < readsPerService; ++read) {
        Endpoint from;
        auto n = socket_->receiveFrom(buf, from);
        if (!n) break;  // nothing more waiting (or an error: the next call tries again)
        // The length is cut to the buffer for decoding, while the next line tests the uncut one,
        // so a longer datagram that begins like a query is still dropped.
        auto nonce = proto::decodeQuery({buf, std::min(*n, sizeof buf)});
        if (!nonce || *n != proto::querySize) continue;
        if (!mayAnswer(from.ip, now)) continue;
        if (!answer) answer = info();
        answer->nonce = *nonce;
        socket_->sendTo(from, proto::encodeInfo(*answer));
    }
    return read;
}

bool DiscoverySearch::start(const std::vector<std::uint32_t>& targets,
                            std::uint16_t discoveryPort) {
    if (!socket_) {
        socket_ = network_.searcher();
        if (!socket_) return false;
    }
    // Answers to an earlier search still waiting carry its nonce: drop them now.
    std::uint8_t buf[proto::maxInfoSize + 1];
    Endpoint from;
    while (socket_->receiveFrom(buf, from)) {
    }
    static std::random_device device;
    nonce_ = device();
    targets_ = targets;
    port_ = discoveryPort;
    sent_ = 0;
    started_ = Clock::now();
    running_ = true;
    sendQueries();
    return true;
}

void DiscoverySearch::sendQueries() {
    auto now = Clock::now();
    // Query number sent_ is due at 0, 300 and 600 ms after the start. If the caller comes late,
    // say first at 700 ms, the loop sends the two overdue ones together.
    while (sent_ < queryCount && now >= started_ + sent_ * queryInterval) {
        proto::Bytes q = proto::encodeQuery(nonce_);
        for (std::uint32_t ip : targets_) socket_->sendTo({ip, port_}, q);
        ++sent_;
    }
}

void DiscoverySearch::receive() {
    std::uint8_t buf[proto::maxInfoSize + 1];
    for (;;) {
        Endpoint source;
        auto n = socket_->receiveFrom(buf, source);
        if (!n) return;
        if (*n > proto::maxInfoSize) continue;
        auto info = proto::decodeInfo({buf, *n});
        // A nonce that differs belongs to another search, so its answer must not enter the list.
        if (!info || info->nonce != nonce_) continue;
        FoundSession f{source, std::move(*info)};
        auto same = std::find_if(found_.begin(), found_.end(), [&](const FoundSession& o) {
            return o.source == f.source && o.info.instance == f.info.instance;
        });
        if (same != found_.end())
            *same = std::move(f);
        else
            found_.push_back(std::move(f));
    }
}

bool DiscoverySearch::poll(int waitMs) {
    if (!running_) return false;
    // The last query goes out at 600 ms and answers are awaited for 1000 ms more, so a search ends
    // 1600 ms after its start.
    auto end = started_ + (queryCount - 1) * queryInterval + collectAfterLast;
    for (;;) {
        sendQueries();
        auto now = Clock::now();
        if (now >= end) {
            receive();  // what arrived before the end
            running_ = false;
            return false;
        }
        auto next = sent_ < queryCount ? started_ + sent_ * queryInterval : end;
        // The cast drops fractions of a millisecond; adding 1 keeps the wait from ending just
        // before the query is due and spinning with waits of 0.
        auto untilNext =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        int wait = static_cast<int>(std::min<long long>(waitMs, untilNext));
        socket_->wait(std::max(wait, 0));
        receive();
        // The planned wait is charged in full even if the socket was ready sooner, so a stream of
        // datagrams cannot hold the caller past its budget. With waitMs 0 the loop still makes one
        // pass.
        waitMs -= wait;
        if (waitMs <= 0) return true;
    }
}

}  // namespace varnok
