/*
 * Decodes BMP and WAVE bytes held in memory, reading little-endian fields at fixed offsets.
 * Cursor's read methods do no bounds checks of their own, so the readers call has() for a range
 * before touching it. A refusal goes through fail(), which gives the reason and an empty result in
 * one return statement.
 */
#include "Readers.h"

#include <cstring>

namespace varnok::assets::testing {

namespace {

struct Cursor {
    const unsigned char* data;
    std::size_t size;

    // Compares by subtraction because at + n could wrap around; testing at first keeps size - at
    // from going below zero. With size 60 and at 54, n = 8 fails since only 6 bytes remain.
    bool has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    std::uint32_t u16(std::size_t at) const { return data[at] | (data[at + 1] << 8); }
    // Each byte is widened to unsigned before the shift, as a byte of 128 or more moved up 24 bits
    // does not fit a signed int.
    std::uint32_t u32(std::size_t at) const {
        return static_cast<std::uint32_t>(data[at]) |
               (static_cast<std::uint32_t>(data[at + 1]) << 8) |
               (static_cast<std::uint32_t>(data[at + 2]) << 16) |
               (static_cast<std::uint32_t>(data[at + 3]) << 24);
    }
    bool tag(std::size_t at, const char* four) const {
        return std::memcmp(data + at, four, 4) == 0;
    }
};

// T appears only in the return type, so callers must name it. A null why drops the reason.
template <typename T>
std::optional<T> fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return std::nullopt;
}

}  // namespace

// Blue or red values 250 and 252 both become 31 and match, but as green they become 62 and 63 and
// differ.
bool sameIn565(Rgb a, Rgb b) {
    return (a.r >> 3) == (b.r >> 3) && (a.g >> 2) == (b.g >> 2) && (a.b >> 3) == (b.b >> 3);
}

std::string toString(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

std::optional<Bmp> readBmp(const unsigned char* data, std::size_t size, std::string* why) {
    const Cursor c{data, size};
    if (!c.has(0, 54) || data[0] != 'B' || data[1] != 'M') return fail<Bmp>(why, "no BM header");
    Bmp bmp;
    bmp.fileSize = c.u32(2);
    bmp.dataOffset = c.u32(10);
    bmp.infoSize = c.u32(14);
    bmp.width = static_cast<std::int32_t>(c.u32(18));
    bmp.height = static_cast<std::int32_t>(c.u32(22));
    bmp.planes = static_cast<int>(c.u16(26));
    bmp.bitsPerPixel = static_cast<int>(c.u16(28));
    bmp.compression = c.u32(30);
    bmp.imageSize = c.u32(34);
    bmp.coloursUsed = c.u32(46);
    if (bmp.infoSize != 40) return fail<Bmp>(why, "not a BITMAPINFOHEADER");
    // A negative height marks top-down rows in a BMP; refusing it lets the loop below assume
    // bottom-up storage.
    if (bmp.width <= 0 || bmp.height <= 0 || bmp.width > 4096 || bmp.height > 4096)
        return fail<Bmp>(why, "unsupported size");
    const int bpp = bmp.bitsPerPixel;
    if (bpp != 4 && bpp != 8 && bpp != 24) return fail<Bmp>(why, "unsupported depth");
    if (bpp != 24) {
        // Zero colours used means a full table: 16 entries at 4 bits, 256 at 8.
        const std::size_t entries = bmp.coloursUsed ? bmp.coloursUsed : (1u << bpp);
        if (entries > (1u << bpp) || !c.has(54, entries * 4))
            return fail<Bmp>(why, "bad colour table");
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = 54 + i * 4;
            // Table entries are stored blue, green, red and a fourth byte that is ignored.
            bmp.palette.push_back({data[at + 2], data[at + 1], data[at]});
        }
    }
    // Rows are padded to whole 4-byte units: 22 pixels of 24 bits need 66 bytes and take 68.
    const std::size_t stride = ((static_cast<std::size_t>(bmp.width) * bpp + 31) / 32) * 4;
    const std::size_t w = static_cast<std::size_t>(bmp.width);
    const std::size_t h = static_cast<std::size_t>(bmp.height);
    if (!c.has(bmp.dataOffset, stride * h)) return fail<Bmp>(why, "pixel data truncated");
    bmp.pixels.resize(w * h);
    if (bpp != 24) bmp.indices.resize(w * h);
    for (std::size_t row = 0; row < h; ++row) {
        const unsigned char* line = data + bmp.dataOffset + (h - 1 - row) * stride;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = row * w + x;
            if (bpp == 24) {
                bmp.pixels[i] = {line[x * 3 + 2], line[x * 3 + 1], line[x * 3]};
                continue;
            }
            // At 4 bits the even column sits in the high half of the byte, so x = 5 reads the low
            // half of byte 2.
            const int index = bpp == 8 ? line[x] : (x % 2 ? line[x / 2] & 15 : line[x / 2] >> 4);
            if (static_cast<std::size_t>(index) >= bmp.palette.size())
                return fail<Bmp>(why, "index outside the colour table");
            bmp.indices[i] = index;
            bmp.pixels[i] = bmp.palette[static_cast<std::size_t>(index)];
        }
    }
    return bmp;
}

std::optional<Wav> readWav(const unsigned char* data, std::size_t size, std::string* why) {
    const Cursor c{data, size};
    if (!c.has(0, 12) || !c.tag(0, "RIFF") || !c.tag(8, "WAVE"))
        return fail<Wav>(why, "no RIFF WAVE header");
    Wav wav;
    wav.riffSize = c.u32(4);
    bool haveFormat = false, haveData = false;
    std::size_t at = 12;
    while (c.has(at, 8)) {
        const std::uint32_t length = c.u32(at + 4);
        const std::size_t body = at + 8;
        if (!c.has(body, length)) return fail<Wav>(why, "chunk runs past the end");
        if (c.tag(at, "fmt ")) {
            if (length < 16) return fail<Wav>(why, "short fmt chunk");
            wav.format = static_cast<int>(c.u16(body));
            wav.channels = static_cast<int>(c.u16(body + 2));
            wav.sampleRate = c.u32(body + 4);
            wav.byteRate = c.u32(body + 8);
            wav.blockAlign = static_cast<int>(c.u16(body + 12));
            wav.bitsPerSample = static_cast<int>(c.u16(body + 14));
            haveFormat = true;
        } else if (c.tag(at, "data")) {
            wav.samples.assign(data + body, data + body + length);
            haveData = true;
        }
        // If an odd last chunk lacks its pad byte, this lands one past size; has() then returns
        // false and the loop ends.
        at = body + length + (length % 2);  // chunks are word aligned
    }
    if (!haveFormat) return fail<Wav>(why, "no fmt chunk");
    if (!haveData) return fail<Wav>(why, "no data chunk");
    return wav;
}

}  // namespace varnok::assets::testing
