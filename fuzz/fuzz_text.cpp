// Arbitrary text as lobby settings and as command-line words (NUL-separated): nothing may
// crash, and what is accepted must hold the limits the game relies on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "match/Names.h"
#include "net/Lobby.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isControl(unsigned char c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (auto lobby = varnok::parseLobby(text, error)) {
        check(!lobby->player.empty() && lobby->port != 0 && lobby->discovery != 0);
    } else {
        check(!error.empty());
    }

    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            words.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    varnok::StartOptions options;
    if (varnok::readCommandLine(words, options, error)) {
        for (const std::string& name : options.names) {
            check(name.size() <= 20);
            for (unsigned char c : name) check(!isControl(c));
        }
    } else {
        check(!error.empty());
    }

    // Latin-1 text survives the trip through UTF-8, but for its control characters.
    const std::string latin1(text.substr(0, 40));
    std::string expected = latin1;
    for (char& c : expected)
        if (isControl(static_cast<unsigned char>(c))) c = '?';
    check(varnok::latin1FromUtf8(varnok::utf8FromLatin1(latin1), 40) == expected);
    return 0;
}
