#pragma once
// Conversions between the single-byte (Latin-1) names of the match and UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace varnok {

// At most maxChars Latin-1 characters from UTF-8 text. A character outside Latin-1, a
// control character, or a malformed sequence becomes one '?', so no character is ever cut
// in half and no line break or terminal control can reach the log or the screen.
std::string latin1FromUtf8(std::string_view utf8, std::size_t maxChars);

// Every byte of latin1 as the UTF-8 encoding of the code point of the same number.
std::string utf8FromLatin1(std::string_view latin1);

}  // namespace varnok
