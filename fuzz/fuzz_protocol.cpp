// Arbitrary bytes as every kind of datagram and session packet. What a reader accepts must
// be sane (names valid and short, counts in range) and must survive writing and reading
// again unchanged; name cutting must always give valid text within its limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "net/SessionProtocol.h"

namespace proto = varnok::proto;

namespace {

// Aborts instead of using assert, so the checks stay active in builds with NDEBUG, and the fuzzer
// sees a failure as a crash.
void check(bool ok) {
    if (!ok) std::abort();
}

// Rejected input is a fine outcome; the checks apply only to what decodeInfo accepts. The round
// trip compares decoded fields, not the bytes themselves.
void checkInfo(std::span<const std::uint8_t> bytes) {
    auto info = proto::decodeInfo(bytes);
    if (!info) return;
    check(info->players.size() <= info->most && info->most <= proto::maxPlayers);
    check(info->sessionName.size() <= proto::maxInfoName && proto::validName(info->sessionName));
    for (const auto& p : info->players)
        check(p.size() <= proto::maxInfoName && proto::validName(p));
    const proto::Bytes again = proto::encodeInfo(*info);
    check(again.size() <= proto::maxInfoSize);
    auto back = proto::decodeInfo(again);
    check(back && back->joinable == info->joinable && back->nonce == info->nonce &&
          back->instance == info->instance && back->port == info->port &&
          back->most == info->most && back->sessionName == info->sessionName &&
          back->players == info->players);
}

void checkPackets(std::span<const std::uint8_t> bytes) {
    if (auto h = proto::decodeHello(bytes)) {
        check(h->playerName.size() <= proto::maxText);
        // encodeHello takes no application id, so the result is compared with appGuid and not with
        // the id in the input.
        auto back = proto::decodeHello(proto::encodeHello(h->instance, h->playerName));
        check(back && back->app == proto::appGuid && back->instance == h->instance &&
              back->playerName == h->playerName);
    }
    if (auto w = proto::decodeWelcome(bytes)) {
        auto back = proto::decodeWelcome(proto::encodeWelcome(*w));
        check(back && back->yourId == w->yourId && back->hostId == w->hostId &&
              back->sessionName == w->sessionName && back->hostName == w->hostName);
    }
    if (auto m = proto::decodeMessage(bytes)) {
        check(!m->data.empty() && m->data.size() <= proto::maxMessageData);
        // The decoded data is a view into the input, not a copy, so both of its ends must lie
        // within the received bytes.
        check(m->data.data() >= bytes.data() &&
              m->data.data() + m->data.size() <= bytes.data() + bytes.size());
        // Stricter than the field comparisons above: an accepted message must encode to exactly
        // the bytes it came from, so any byte the decoder ignored would show up here.
        const proto::Bytes again = proto::encodeMessage(m->from, m->to, m->data);
        check(again.size() == bytes.size() &&
              std::equal(again.begin(), again.end(), bytes.begin()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Only the length is compared: an accepted query must be exactly as long as an encoded one.
    if (auto nonce = proto::decodeQuery(bytes)) check(proto::encodeQuery(*nonce).size() == size);
    checkInfo(bytes);
    checkPackets(bytes);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks a limit from 0 to 39, for example 45 gives 5, and stays part of the
    // text too. Empty input has no first byte to read, hence the separate case.
    const std::size_t limit = size == 0 ? 0 : data[0] % 40;
    const std::string cut = proto::cutName(text, limit);
    check(cut.size() <= limit && proto::validName(cut));
    // Text that is already valid and fits must come back untouched; without this check, a cutName
    // that returned an empty string each time could pass.
    if (proto::validName(text) && text.size() <= limit) check(cut == text);
    return 0;
}
