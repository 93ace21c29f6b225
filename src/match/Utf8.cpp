/*
 * Decodes one UTF-8 character per call: the lead byte fixes the length and the second byte's
 * range, then each continuation byte adds six bits.
 */
#include "match/Utf8.h"

namespace varnok {

namespace {

bool isContinuation(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return b >= lo && b <= hi;
}

}  // namespace

Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {1, lead};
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
        // Continuation bytes, 0xC0, 0xC1 and bytes above 0xF4 cannot lead; taking one byte still
        // moves a caller forward.
        return {1, -1};
    }
    std::size_t taken = 1;
    while (taken < length) {
        if (pos + taken >= text.size()) return {taken, -1};
        const unsigned char b = byte(pos + taken);
        // The offending byte is not counted, so it can be decoded next as a lead itself.
        if (taken == 1 ? !isContinuation(b, lo, hi) : !isContinuation(b)) return {taken, -1};
        // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (b & 0x3F);
        ++taken;
    }
    return {taken, value};
}

}  // namespace varnok
