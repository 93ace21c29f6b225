#include "match/Names.h"

#include <cstdint>

namespace varnok {

namespace {

constexpr char replacement = '?';

bool isContinuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return b >= lo && b <= hi;
}

// Decodes one character at text[pos]. Returns the number of bytes taken (at least 1) and
// sets cp to the code point, or to -1 for a malformed sequence. A malformed sequence takes
// its longest valid beginning, so "\xE2\x82" followed by 'A' gives one '?' and then 'A'.
std::size_t decodeOne(std::string_view text, std::size_t pos, std::int32_t& cp) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    cp = -1;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    std::int32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return 1;
    }
    std::size_t taken = 1;
    while (taken < length) {
        if (pos + taken >= text.size()) return taken;
        const unsigned char b = byte(pos + taken);
        if (taken == 1 ? !isContinuation(b, lo, hi) : !isContinuation(b)) return taken;
        value = (value << 6) | (b & 0x3F);
        ++taken;
    }
    cp = value;
    return taken;
}

bool isControl(std::int32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

std::string latin1FromUtf8(std::string_view utf8, std::size_t maxChars) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size() && out.size() < maxChars) {
        std::int32_t cp = 0;
        pos += decodeOne(utf8, pos, cp);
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
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

}  // namespace varnok
