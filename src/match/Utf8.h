#pragma once
// UTF-8 as names arrive in it, from the command line and from the network: one decoder for
// both, so that both read a name alike.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnok {

struct Utf8Char {
    std::size_t length = 1;       // bytes taken, at least 1
    std::int32_t codePoint = -1;  // -1: a malformed sequence
};

// The character at text[pos] (pos < text.size()). Overlong forms, surrogates and values
// above U+10FFFF are malformed. A malformed sequence takes its longest valid beginning, so
// "\xE2\x82" followed by 'A' is one malformed character and then 'A'.
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

// C0 controls, DEL and C1 controls.
inline bool isControl(std::int32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace varnok
