/*
 * Turns the session's datagrams and packets into bytes and back. Encoders append fields to a
 * Writer and decoders pull them through a Reader in the same order, so both sides of a format must
 * change together. Datagrams open with a 19-byte header of identifier, version and type, while
 * session packets open with a lone type byte. Integers wider than a byte are big-endian. Input of
 * the wrong size, type or content yields nothing, never a half-filled result. No state is kept
 * between calls.
 */
#include "net/SessionProtocol.h"

#include <algorithm>
#include <cstring>

#include "match/Utf8.h"
#include "net/Bytes.h"

namespace varnok::proto {

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be local to this file.
const Guid appGuid = {0xB9, 0x10, 0x5E, 0xBE, 0xF9, 0xAD, 0xA7, 0x41,
                      0xA8, 0x25, 0xAD, 0xD2, 0x9B, 0xC9, 0x5C, 0x34};

namespace {

// Reads fields front to back; any read past the end marks the reader failed and yields
// zeros, so decoders check ok() once at the end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == bytes_.size(); }
    std::size_t left() const { return ok_ ? bytes_.size() - pos_ : 0; }

    // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a huge
    // n. Failure is sticky: after one short read, later reads fail too, even if their bytes would
    // fit.
    std::span<const std::uint8_t> take(std::size_t n) {
        if (!ok_ || n > bytes_.size() - pos_) {
            ok_ = false;
            return {};
        }
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    std::uint8_t u8() {
        auto b = take(1);
        return b.empty() ? 0 : b[0];
    }
    std::uint16_t u16() {
        auto b = take(2);
        return b.empty() ? 0 : loadBytes<std::uint16_t>(b.data(), ByteOrder::big);
    }
    std::uint32_t u32() {
        auto b = take(4);
        return b.empty() ? 0 : loadBytes<std::uint32_t>(b.data(), ByteOrder::big);
    }
    Guid guid() {
        Guid g{};
        auto b = take(g.size());
        if (!b.empty()) std::copy(b.begin(), b.end(), g.begin());
        return g;
    }
    // A length byte and that many bytes of valid UTF-8.
    std::optional<std::string> text() {
        // A length of 0 is a valid empty text, and its span is empty just like a failed read's, so
        // ok_ is tested instead of the span. The UTF-8 itself is checked by the callers.
        std::size_t n = u8();
        auto b = take(n);
        if (!ok_) return std::nullopt;
        std::string s(b.begin(), b.end());
        return s;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

class Writer {
  public:
    void u8(std::uint8_t v) { out.push_back(v); }
    void u16(std::uint16_t v) { put(v); }
    void u32(std::uint32_t v) { put(v); }
    void bytes(std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }
    // maxBytes must not exceed 255, or the length byte would wrap and disagree with the bytes that
    // follow.
    void text(std::string_view s, std::size_t maxBytes) {
        std::string cut = cutName(s, maxBytes);
        u8(static_cast<std::uint8_t>(cut.size()));
        out.insert(out.end(), cut.begin(), cut.end());
    }
    Bytes out;

  private:
    template <class T>
    void put(T v) {
        // The address is computed after the resize, because growing the vector may move its
        // storage.
        out.resize(out.size() + sizeof(T));
        storeBytes(out.data() + out.size() - sizeof(T), v, ByteOrder::big);
    }
};

// Unlike validName, this lets control characters through; sessionText removes them afterwards.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = decodeUtf8(s, i);
        if (c.codePoint < 0) return false;
        i += c.length;
    }
    return true;
}

// The start of a datagram: identifier, version, type.
void header(Writer& w, std::uint8_t type) {
    w.bytes(appGuid);
    w.u16(version);
    w.u8(type);
}

}  // namespace

std::optional<Guid> guidFromText(std::string_view t) {
    // {8-4-4-4-12}
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return std::nullopt;
    std::string hex;
    // Hyphens must stand at exactly these four places and nowhere else, which leaves 38 - 2 - 4 =
    // 32 hex digits. The pair loop below relies on that count.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash != (t[i] == '-')) return std::nullopt;
        if (!dash) {
            char c = t[i];
            bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!isHex) return std::nullopt;
            hex.push_back(c);
        }
    }
    // Expects a checked hex digit. Setting bit 0x20 lower-cases a letter: 'B' (0x42) becomes 'b'
    // (0x62), giving 1 + 10 = 11.
    auto nibble = [](char c) -> std::uint8_t {
        if (c <= '9') return static_cast<std::uint8_t>(c - '0');
        return static_cast<std::uint8_t>((c | 0x20) - 'a' + 10);
    };
    std::array<std::uint8_t, 16> plain{};
    for (std::size_t k = 0; k < 16; ++k)
        plain[k] = static_cast<std::uint8_t>(nibble(hex[2 * k]) << 4 | nibble(hex[2 * k + 1]));
    // The first three groups are little-endian numbers.
    Guid g = plain;
    // For example BE5E10B9-ADF9-41A7 is parsed as BE 5E 10 B9 AD F9 41 A7 and becomes B9 10 5E BE
    // F9 AD A7 41; the last eight bytes keep their order.
    std::reverse(g.begin(), g.begin() + 4);
    std::reverse(g.begin() + 4, g.begin() + 6);
    std::reverse(g.begin() + 6, g.begin() + 8);
    return g;
}

bool validName(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (c.codePoint < 0 || isControl(c.codePoint)) return false;
        i += c.length;
    }
    return true;
}

std::string cutName(std::string_view text, std::size_t maxBytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8(text, i);
        if (c.codePoint >= 0 && !isControl(c.codePoint)) {
            // Stops at the first character that does not fit, rather than skipping it, so the
            // result stays a prefix of the filtered text. With 4 bytes allowed, "abc" followed by
            // a two-byte character gives "abc".
            if (out.size() + c.length > maxBytes) break;
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

Bytes encodeQuery(std::uint32_t nonce) {
    Writer w;
    header(w, typeQuery);
    w.u8(0);
    w.u32(nonce);
    // The fields take 19 + 1 + 4 = 24 bytes and zeros fill the rest. decodeQuery accepts this
    // exact size only.
    w.out.resize(querySize, 0);
    return w.out;
}

Bytes encodeCookieRequest() {
    Writer w;
    header(w, typeCookieRequest);
    w.out.resize(cookieDatagramSize, 0);
    return w.out;
}

std::optional<CookieRequest> decodeCookieRequest(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != cookieDatagramSize) return std::nullopt;
    Reader r(bytes);
    if (r.guid() != appGuid) return std::nullopt;
    CookieRequest q;
    // The version is handed on, not compared, so that a host can recognise a request from another
    // version and answer it.
    q.version = r.u16();
    if (r.u8() != typeCookieRequest || !r.ok()) return std::nullopt;
    return q;
}

Bytes encodeCookie(std::uint32_t cookie) {
    Writer w;
    header(w, typeCookie);
    w.u8(0);
    w.u32(cookie);
    w.out.resize(cookieDatagramSize, 0);
    return w.out;
}

Bytes encodeOtherVersion() {
    Writer w;
    header(w, typeOtherVersion);
    w.out.resize(cookieDatagramSize, 0);
    return w.out;
}

std::optional<CookieAnswer> decodeCookieAnswer(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != cookieDatagramSize) return std::nullopt;
    Reader r(bytes);
    if (r.guid() != appGuid) return std::nullopt;
    std::uint16_t v = r.u16();
    std::uint8_t type = r.u8();
    // Skips the zero byte that encodeCookie writes before the cookie; 19 + 1 + 4 is exactly the 24
    // bytes required above.
    r.u8();
    CookieAnswer a;
    a.cookie = r.u32();
    if (!r.ok()) return std::nullopt;
    // A host of another version says so with its own version; a cookie is of this one.
    if (type == typeOtherVersion) return CookieAnswer{true, 0};
    // Must follow the other-version case, since that answer carries a foreign version number and
    // would be dropped here.
    if (type != typeCookie || v != version) return std::nullopt;
    return a;
}

std::optional<std::uint32_t> decodeQuery(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != querySize) return std::nullopt;
    Reader r(bytes);
    // The || operands run left to right, which keeps these reads in wire order.
    if (r.guid() != appGuid || r.u16() != version || r.u8() != typeQuery) return std::nullopt;
    r.u8();
    std::uint32_t nonce = r.u32();
    if (!r.ok()) return std::nullopt;
    return nonce;
}

// At most 44 fixed bytes and three names of 1 + 32 bytes, 143 in all, so an INFO fits maxInfoSize
// and is smaller than the QUERY. info.most is written unchanged and must lie between the player
// count and maxPlayers, or decodeInfo refuses the result.
Bytes encodeInfo(const Info& info) {
    Writer w;
    header(w, typeInfo);
    w.u8(info.joinable ? 1 : 0);
    w.u32(info.nonce);
    w.bytes(info.instance);
    w.u16(info.port);
    std::size_t count = std::min<std::size_t>(info.players.size(), maxPlayers);
    w.u8(static_cast<std::uint8_t>(count));
    w.u8(info.most);
    w.text(info.sessionName, maxInfoName);
    for (std::size_t i = 0; i < count; ++i) w.text(info.players[i], maxInfoName);
    return w.out;
}

std::optional<Info> decodeInfo(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxInfoSize) return std::nullopt;
    Reader r(bytes);
    if (r.guid() != appGuid || r.u16() != version || r.u8() != typeInfo) return std::nullopt;
    Info info;
    // Bit 0 alone counts; the other bits are ignored.
    info.joinable = (r.u8() & 1) != 0;
    info.nonce = r.u32();
    info.instance = r.guid();
    info.port = r.u16();
    std::uint8_t count = r.u8();
    info.most = r.u8();
    // Checked before any name is read, which bounds the loop below to maxPlayers entries.
    if (!r.ok() || count > info.most || info.most > maxPlayers) return std::nullopt;
    auto name = [&r]() -> std::optional<std::string> {
        auto s = r.text();
        // Stricter than sessionText: an overlong name or a control character refuses the whole
        // INFO. Names written by encodeInfo pass, since cutName has already filtered and shortened
        // them.
        if (!s || s->size() > maxInfoName || !validName(*s)) return std::nullopt;
        return s;
    };
    auto session = name();
    if (!session) return std::nullopt;
    info.sessionName = std::move(*session);
    for (std::uint8_t i = 0; i < count; ++i) {
        auto player = name();
        if (!player) return std::nullopt;
        info.players.push_back(std::move(*player));
    }
    if (!r.atEnd()) return std::nullopt;
    return info;
}

namespace {

// A session text: valid UTF-8 or the packet is malformed; control characters, which the
// protocol does not forbid but nothing here can show, are dropped.
std::optional<std::string> sessionText(Reader& r) {
    // Validity is tested before cutName, which would silently drop bad sequences and hide a
    // malformed packet. The length byte already limits the text to maxText, so the cut only
    // removes control characters.
    auto s = r.text();
    if (!s || !validUtf8(*s)) return std::nullopt;
    return cutName(*s, maxText);
}

}  // namespace

Bytes encodeHello(const Guid& instance, std::string_view playerName) {
    Writer w;
    w.u8(packetHello);
    w.bytes(appGuid);
    w.bytes(instance);
    w.text(playerName, maxText);
    return w.out;
}

std::optional<Hello> decodeHello(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    // An empty packet reads as type 0, which no packet type uses, so it is refused here.
    if (r.u8() != packetHello) return std::nullopt;
    Hello h;
    h.app = r.guid();
    h.instance = r.guid();
    auto name = sessionText(r);
    // Covers the two identifiers as well: if either ran short, the reader has failed and
    // sessionText returns nothing. Trailing bytes are refused too.
    if (!name || !r.atEnd()) return std::nullopt;
    h.playerName = std::move(*name);
    return h;
}

Bytes encodeWelcome(const Welcome& welcome) {
    Writer w;
    w.u8(packetWelcome);
    w.u32(welcome.yourId);
    w.u32(welcome.hostId);
    w.text(welcome.sessionName, maxText);
    w.text(welcome.hostName, maxText);
    return w.out;
}

std::optional<Welcome> decodeWelcome(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    if (r.u8() != packetWelcome) return std::nullopt;
    Welcome w;
    w.yourId = r.u32();
    w.hostId = r.u32();
    auto session = sessionText(r);
    if (!session) return std::nullopt;
    auto host = sessionText(r);
    if (!host || !r.atEnd()) return std::nullopt;
    w.sessionName = std::move(*session);
    w.hostName = std::move(*host);
    return w;
}

Bytes encodeMessage(std::uint32_t from, std::uint32_t to, std::span<const std::uint8_t> data) {
    // An empty result means nothing may be sent; callers have to test for it.
    if (data.empty() || data.size() > maxMessageData) return {};
    Writer w;
    w.u8(packetMessage);
    w.u32(from);
    w.u32(to);
    w.bytes(data);
    return w.out;
}

std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    if (r.u8() != packetMessage) return std::nullopt;
    Message m;
    m.from = r.u32();
    m.to = r.u32();
    // There is no length field: whatever follows the 9 bytes of type, from and to is the data, so
    // 10 to 1033 bytes are accepted in all.
    std::size_t n = r.left();
    if (!r.ok() || n == 0 || n > maxMessageData) return std::nullopt;
    // No copy is made, so the packet's buffer must outlive the Message.
    m.data = r.take(n);
    return m;
}

}  // namespace varnok::proto
