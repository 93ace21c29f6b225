#pragma once
// The session protocol's byte formats: discovery datagrams (QUERY, INFO) and the
// session packets (HELLO, WELCOME, MESSAGE). Pure functions over bytes; every reader
// checks lengths and ranges and returns nothing rather than read past the end.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::proto {

using Guid = std::array<std::uint8_t, 16>;
using Bytes = std::vector<std::uint8_t>;

// "{BE5E10B9-ADF9-41A7-A825-ADD29BC95C34}" in its binary order.
extern const Guid appGuid;

// Version 2: a receiver takes from a state message only what the other machine decides.
// Version 3: the state message's last eight bytes name steps, shots and hits.
// Version 4: a joining machine proves with a cookie that it receives at its address before
// the host gives it a slot.
// Version 5: a MESSAGE may come newest-only (ENet's unsequenced), so that a lost one never
// holds back the ones after it; a machine of version 4 would drop all of them.
inline constexpr std::uint16_t version = 5;
inline constexpr std::uint16_t defaultSessionPort = 47740;
inline constexpr std::uint16_t defaultDiscoveryPort = 47741;
// What a connect of this version carries, as a transport reports it: "VR" and the version.
// Over ENet the connect data itself is the host's cookie, which only a request of this
// version is given.
inline constexpr std::uint32_t connectTag = 0x56520000 | version;
inline constexpr std::size_t querySize = 160;
inline constexpr std::size_t maxInfoSize = 160;
inline constexpr std::size_t maxInfoName = 32;
inline constexpr std::size_t maxText = 255;
inline constexpr std::size_t maxMessageData = 1024;
// The largest session packet: a MESSAGE of the most data.
inline constexpr std::size_t maxPacketSize = 9 + maxMessageData;
// A COOKIE REQUEST, COOKIE and OTHER VERSION on the session port: all one size, so that an
// answer is never larger than its question.
inline constexpr std::size_t cookieDatagramSize = 24;
inline constexpr std::uint8_t maxPlayers = 2;

enum DatagramType : std::uint8_t {
    typeQuery = 1,
    typeInfo = 2,
    typeCookieRequest = 3,
    typeCookie = 4,
    typeOtherVersion = 5
};
enum PacketType : std::uint8_t { packetHello = 1, packetWelcome = 2, packetMessage = 3 };
// The data of an ENet disconnect.
enum Reason : std::uint32_t {
    reasonTimeout = 0,
    reasonLeft = 1,
    reasonFull = 2,
    reasonVersion = 3,
    reasonBadHello = 4
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into the binary order.
std::optional<Guid> guidFromText(std::string_view text);

// Valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF) without control
// characters (C0, DEL, C1).
bool validName(std::string_view text);
// The longest prefix of at most maxBytes bytes that ends on a character boundary, with
// invalid sequences and control characters dropped first.
std::string cutName(std::string_view text, std::size_t maxBytes);

struct Info {
    bool joinable = false;
    std::uint32_t nonce = 0;
    Guid instance{};
    std::uint16_t port = 0;
    std::uint8_t most = maxPlayers;
    std::string sessionName;
    std::vector<std::string> players;  // the host's own player first
};

struct Hello {
    Guid app{};
    Guid instance{};
    std::string playerName;
};

struct Welcome {
    std::uint32_t yourId = 0;
    std::uint32_t hostId = 0;
    std::string sessionName;
    std::string hostName;
};

struct Message {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::span<const std::uint8_t> data;  // points into the decoded packet
};

// The session port's datagrams before a connect. A request of any version is read (its
// version is the host's to compare); an answer is read only with this identifier.
struct CookieRequest {
    std::uint16_t version = 0;
};
Bytes encodeCookieRequest();
std::optional<CookieRequest> decodeCookieRequest(std::span<const std::uint8_t> bytes);
Bytes encodeCookie(std::uint32_t cookie);
Bytes encodeOtherVersion();
struct CookieAnswer {
    bool otherVersion = false;  // the host runs another version: no cookie
    std::uint32_t cookie = 0;
};
std::optional<CookieAnswer> decodeCookieAnswer(std::span<const std::uint8_t> bytes);

Bytes encodeQuery(std::uint32_t nonce);
// The nonce of a valid QUERY: exactly 160 bytes, this identifier, this version, type 1.
std::optional<std::uint32_t> decodeQuery(std::span<const std::uint8_t> bytes);

// Names are cut to 32 bytes and at most two players are written.
Bytes encodeInfo(const Info& info);
// A well-formed INFO of this program: the nonce is the caller's to compare.
std::optional<Info> decodeInfo(std::span<const std::uint8_t> bytes);

// Texts are cut to 255 bytes.
Bytes encodeHello(const Guid& instance, std::string_view playerName);
// Any HELLO of the right shape; the identifier and instance are the caller's to check.
std::optional<Hello> decodeHello(std::span<const std::uint8_t> bytes);

Bytes encodeWelcome(const Welcome& welcome);
std::optional<Welcome> decodeWelcome(std::span<const std::uint8_t> bytes);

// Empty when the data is empty or longer than 1024 bytes.
Bytes encodeMessage(std::uint32_t from, std::uint32_t to, std::span<const std::uint8_t> data);
std::optional<Message> decodeMessage(std::span<const std::uint8_t> bytes);

}  // namespace varnok::proto
