// The sound device and wave list on SDL's dummy and disk audio drivers.
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "StartErrorCheck.h"
#include "platform/Sound.h"

namespace varnok {
namespace {

void put32(std::vector<unsigned char>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(x >> (8 * i)));
}
void put16(std::vector<unsigned char>& v, std::uint16_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}

// A RIFF WAVE of 8-bit unsigned mono PCM at 22050 Hz, like the game's own sounds: a square
// wave `amplitude` away from the midpoint.
std::vector<unsigned char> squareWave(double seconds, int amplitude) {
    const std::uint32_t n = static_cast<std::uint32_t>(seconds * 22050);
    std::vector<unsigned char> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put32(v, 36 + n);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, 1);  // PCM
    put16(v, 1);  // mono
    put32(v, 22050);
    put32(v, 22050);
    put16(v, 1);
    put16(v, 8);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, n);
    for (std::uint32_t i = 0; i < n; ++i) {
        v.push_back(static_cast<unsigned char>((i / 25) % 2 ? 128 + amplitude : 128 - amplitude));
    }
    return v;
}

class Sounds : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NO_THROW(device.init());
    }
    SoundDevice device;
};

TEST_F(Sounds, DeviceMixesOneChannelOfSigned16BitAt22050Hz) {
    // The sounds are mono and none is placed: a second channel would only double the mixing.
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
    EXPECT_EQ(frequency, 22050);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 1);
}

TEST_F(Sounds, OverlappingPlaysEachGetTheirOwnCopy) {
    SoundList wl(device);
    auto longSound = squareWave(3.0, 40);
    ASSERT_NO_THROW(wl.load(0, longSound.data(), longSound.size()));
    ASSERT_NO_THROW(wl.load(1, longSound.data(), longSound.size()));
    // Far more plays than the mixer's first eight channels: none may cut another off.
    for (int i = 1; i <= 20; ++i) {
        wl.play(0);
        EXPECT_EQ(wl.copies(0), i);
    }
    wl.play(1);
    wl.play(1);
    EXPECT_EQ(wl.copies(1), 2);
    EXPECT_EQ(wl.copies(0), 20);
    EXPECT_EQ(wl.copies(2), 0);
}

TEST_F(Sounds, FinishedCopyIsPlayedAgainInsteadOfANewOne) {
    SoundList wl(device);
    auto blip = squareWave(0.01, 40);
    ASSERT_NO_THROW(wl.load(0, blip.data(), blip.size()));
    wl.play(0);
    // The dummy driver consumes audio at the real pace; 10 ms of sound is long over after
    // a second.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    wl.play(0);
    EXPECT_EQ(wl.copies(0), 1);
}

TEST_F(Sounds, PlaysOfUnknownSoundsDoNothing) {
    SoundList wl(device);
    auto s = squareWave(0.5, 40);
    ASSERT_NO_THROW(wl.load(2, s.data(), s.size()));
    for (int i : {-1, 0, 1, 3, 1000}) {
        wl.play(i);
        EXPECT_EQ(wl.copies(i), 0) << i;
    }
    EXPECT_EQ(wl.copies(2), 0);
}

TEST_F(Sounds, BrokenWaveBytesAreRefused) {
    auto good = squareWave(0.1, 40);
    std::vector<unsigned char> truncated(good.begin(), good.begin() + 30);
    std::vector<unsigned char> noRiff = good;
    noRiff[0] = 'X';
    std::vector<unsigned char> noise(200, 0xAB);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    for (const Case& c : {Case{"empty", {}}, Case{"truncated header", truncated},
                          Case{"not RIFF", noRiff}, Case{"noise", noise}}) {
        SoundList wl(device);
        unsigned char none = 0;
        const unsigned char* data = c.bytes.empty() ? &none : c.bytes.data();
        expectStartError([&] { wl.load(0, data, c.bytes.size()); }, c.what);
        wl.play(0);
        EXPECT_EQ(wl.copies(0), 0) << c.what;
    }
}

TEST(SoundDevice, FailureGivesTheDriversMessage) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundDevice device;
    expectStartError([&] { device.init(); }, "no-such-driver");
    EXPECT_FALSE(device.initialized());
    SoundList wl(device);
    auto s = squareWave(0.1, 40);
    expectStartError([&] { wl.load(0, s.data(), s.size()); }, "load without a device");
    wl.play(0);  // must not touch the mixer
    EXPECT_EQ(wl.copies(0), 0);
}

// The largest distance from silence in the second half of the disk driver's signed
// 16-bit output in the machine's byte order, whatever the count of channels (the first half
// may hold what was mixed before a change of muting).
int peakOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int peak = 0;
    for (std::size_t i = bytes.size() / 4 * 2; i + 1 < bytes.size(); i += 2) {
        std::int16_t s = 0;
        std::memcpy(&s, &bytes[i], sizeof s);
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

struct MuteCase {
    const char* what;
    bool mutedBefore;  // muted before the plays
    bool mutedAfter;   // muted after the plays
    bool audible;
};

class Muting : public ::testing::TestWithParam<MuteCase> {};

TEST_P(Muting, SilencesEveryChannelIncludingAddedOnes) {
    const MuteCase& c = GetParam();
    char path[] = "/tmp/varnok-sound-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    {
        SoundDevice device;
        ASSERT_NO_THROW(device.init());
        // The file's length in the format the device was opened with.
        int frequency = 0, channels = 0;
        Uint16 format = 0;
        ASSERT_EQ(Mix_QuerySpec(&frequency, &format, &channels), 1);
        ASSERT_EQ(format, AUDIO_S16SYS);
        const std::streamoff oneSecond = std::streamoff{frequency} * channels * 2;
        SoundList wl(device);
        auto s = squareWave(2.0, 60);
        ASSERT_NO_THROW(wl.load(0, s.data(), s.size()));
        wl.setMuted(c.mutedBefore);
        for (int i = 0; i < 12; ++i) wl.play(0);  // more than the first channels
        if (c.mutedAfter != c.mutedBefore) wl.setMuted(c.mutedAfter);
        // Wait for a second of output, the second half of it checked; the disk driver
        // writes at the real pace.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            if (in && in.tellg() > oneSecond) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int peak = peakOf(path);
    std::remove(path);
    if (c.audible) {
        EXPECT_GT(peak, 1000) << c.what;
    } else {
        EXPECT_EQ(peak, 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(DiskOutput, Muting,
                         ::testing::Values(MuteCase{"never muted", false, false, true},
                                           MuteCase{"muted before playing", true, true, false},
                                           MuteCase{"muted while playing", false, true, false},
                                           MuteCase{"unmuted while playing", true, false, true}));

}  // namespace
}  // namespace varnok
