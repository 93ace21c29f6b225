#pragma once
// Small independent readers for the embedded BMP and WAVE bytes, so the tests check the files
// themselves rather than whatever the game's loader makes of them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::assets::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Equal once both are cut down to 5 bits of red, 6 of green and 5 of blue.
bool sameIn565(Rgb a, Rgb b);
std::string toString(Rgb c);

struct Bmp {
    std::uint32_t fileSize = 0;  // as the file header states it
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    int width = 0;
    int height = 0;  // as stored: positive means bottom-up rows
    int planes = 0;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t coloursUsed = 0;
    std::vector<Rgb> palette;
    std::vector<int> indices;  // per pixel, top row first; empty for 24 bits
    std::vector<Rgb> pixels;   // per pixel, top row first

    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Parses a BITMAPINFOHEADER bitmap of 4, 8 or 24 bits; nullopt (with a reason) when malformed.
std::optional<Bmp> readBmp(const unsigned char* data, std::size_t size, std::string* why);

struct Wav {
    std::uint32_t riffSize = 0;
    int format = 0;
    int channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;
    std::vector<std::uint8_t> samples;
};

// Parses a RIFF WAVE file with a fmt and a data chunk; nullopt (with a reason) when malformed.
std::optional<Wav> readWav(const unsigned char* data, std::size_t size, std::string* why);

}  // namespace varnok::assets::testing
