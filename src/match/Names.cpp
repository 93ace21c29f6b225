/*
 * Converts text between UTF-8 and Latin-1, where each character is one byte.
 */
#include "match/Names.h"

#include <cstdint>

#include "match/Utf8.h"

namespace varnok {

namespace {

constexpr char replacement = '?';

}  // namespace

std::string latin1FromUtf8(std::string_view utf8, std::size_t maxChars) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size() && out.size() < maxChars) {
        const Utf8Char c = decodeUtf8(utf8, pos);
        pos += c.length;
        const std::int32_t cp = c.codePoint;
        // Whatever does not fit still yields one '?', so the output length counts decoded
        // characters and maxChars limits both.
        const bool fits = cp >= 0 && cp <= 0xFF && !isControl(cp);
        out.push_back(fits ? static_cast<char>(static_cast<unsigned char>(cp)) : replacement);
    }
    return out;
}

std::string utf8FromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // Splits the byte into its top two and low six bits: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace varnok
