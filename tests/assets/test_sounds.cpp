#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Readers.h"
#include "assets/Assets.h"

namespace varnok::assets::testing {
namespace {

constexpr int rate = 22050;

struct SoundCase {
    int index;
    const char* name;
    std::size_t sampleBytes;
    int peak;            // greatest distance from the midpoint
    double steadyUntil;  // seconds of even loudness before the fade; 0 when struck and dying
};

void PrintTo(const SoundCase& c, std::ostream* os) {
    *os << c.name;
}

const SoundCase soundCases[] = {
    {0, "fire", 14389, 32, 14389.0 / rate - 0.3},
    {1, "goal", 23494, 16, 0.0},
    {2, "die", 37430, 26, 1.2},
};

Wav load(int index) {
    const Blob blob = sound(index);
    std::string why;
    auto wav = readWav(blob.data, blob.size, &why);
    EXPECT_TRUE(wav) << why;
    return wav ? *wav : Wav{};
}

// Loudness (root mean square about the midpoint) of consecutive windows of the given length.
std::vector<double> loudness(const Wav& wav, double seconds) {
    const std::size_t n = static_cast<std::size_t>(seconds * rate);
    std::vector<double> out;
    for (std::size_t at = 0; at + n <= wav.samples.size(); at += n) {
        double sum = 0;
        for (std::size_t i = at; i < at + n; ++i) sum += std::pow(wav.samples[i] - 128.0, 2);
        out.push_back(std::sqrt(sum / static_cast<double>(n)));
    }
    return out;
}

class Sound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(Sound, IsMonoEightBitPcmAtTheGameRate) {
    const SoundCase& c = GetParam();
    const Blob blob = sound(c.index);
    ASSERT_NE(blob.data, nullptr);
    const Wav wav = load(c.index);
    EXPECT_EQ(wav.riffSize + 8, blob.size);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.sampleRate, 22050u);
    EXPECT_EQ(wav.byteRate, 22050u);
    EXPECT_EQ(wav.blockAlign, 1);
    EXPECT_EQ(wav.bitsPerSample, 8);
    EXPECT_EQ(wav.samples.size(), c.sampleBytes);
}

TEST_P(Sound, PeaksAtItsLoudnessAndStartsAndEndsSilent) {
    const SoundCase& c = GetParam();
    const Wav wav = load(c.index);
    ASSERT_FALSE(wav.samples.empty());
    int peak = 0;
    for (std::uint8_t s : wav.samples) peak = std::max(peak, std::abs(s - 128));
    EXPECT_EQ(peak, c.peak);
    EXPECT_EQ(wav.samples.front(), 128);
    EXPECT_EQ(wav.samples.back(), 128);
    // no click: neighbouring samples near either end stay close together
    for (std::size_t i = 1; i < 20; ++i) {
        EXPECT_LE(std::abs(wav.samples[i] - wav.samples[i - 1]), 4) << "start, sample " << i;
        const std::size_t j = wav.samples.size() - i;
        EXPECT_LE(std::abs(wav.samples[j] - wav.samples[j - 1]), 4) << "end, sample " << j;
    }
}

TEST_P(Sound, KeepsItsShapeOverTime) {
    const SoundCase& c = GetParam();
    const Wav wav = load(c.index);
    const double window = 0.05;
    const std::vector<double> level = loudness(wav, window);
    ASSERT_GE(level.size(), 10u);
    const std::size_t steadyWindows = static_cast<std::size_t>(c.steadyUntil / window);
    if (steadyWindows > 0) {
        // steady: every window of the first part is within a factor of two of the loudest
        const double top = *std::max_element(level.begin(), level.begin() + steadyWindows);
        for (std::size_t i = 1; i < steadyWindows; ++i)
            EXPECT_GT(level[i], top / 2) << c.name << " dips at " << i * window << " s";
    } else {
        // struck at once: the loudest moment is within the first window
        EXPECT_EQ(std::max_element(level.begin(), level.end()) - level.begin(), 0) << c.name;
    }
    // then fading: every later window is quieter than the one two before it, down to silence
    for (std::size_t i = std::max<std::size_t>(steadyWindows, 1) + 2; i < level.size(); ++i)
        if (level[i - 2] > 0.5)
            EXPECT_LT(level[i], level[i - 2]) << c.name << " grows again at " << i * window << " s";
        else
            EXPECT_LE(level[i], 0.5) << c.name << " grows again at " << i * window << " s";
    EXPECT_LT(level.back(), level[0] / 4) << c.name << " does not fade away";
}

INSTANTIATE_TEST_SUITE_P(Assets, Sound, ::testing::ValuesIn(soundCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnok::assets::testing
