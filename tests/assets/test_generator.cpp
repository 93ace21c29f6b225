/*
 * Runs the Python generator into a temporary directory and compares its output with the bytes
 * compiled into the program. A missing script or Python imaging module skips the test, whereas a
 * generator that runs and fails is a test failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/Assets.h"

namespace varnok::assets::testing {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so one the generator did not write shows up as a
// size mismatch.
std::vector<unsigned char> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The committed files are exactly what the generator makes, so nobody edits them by hand.
TEST(Generator, RemakesTheEmbeddedFilesByteForByte) {
    // Three steps up from this source file: tests/assets, tests, then the project root.
    const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
    const fs::path script = root / "assets" / "make_assets.py";
    if (!fs::exists(script)) GTEST_SKIP() << "no generator at " << script;
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-pil is not installed (tools/deps.sh test installs it)";

    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path out =
        fs::temp_directory_path() / ("varnok-assets-" + std::to_string(::getpid()));
    fs::create_directories(out);
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // Position matters in both lists: name i is compared with picture(i) or sound(i).
    const char* pictures[pictureCount] = {"title.bmp", "tr1.bmp",    "tr2.bmp",    "tb1.bmp",
                                          "tb2.bmp",   "bonus1.bmp", "bonus2.bmp", "fire.bmp"};
    const char* sounds[soundCount] = {"fire.wav", "goal.wav", "die.wav"};
    auto same = [&](const char* name, Blob blob) {
        const std::vector<unsigned char> made = readFile(out / name);
        const std::vector<unsigned char> embedded(blob.data, blob.data + blob.size);
        EXPECT_EQ(made.size(), embedded.size()) << name;
        EXPECT_TRUE(made == embedded) << name << " differs from what the generator makes";
    };
    for (int i = 0; i < pictureCount; ++i) same(pictures[i], picture(i));
    for (int i = 0; i < soundCount; ++i) same(sounds[i], sound(i));
    fs::remove_all(out);
}

}  // namespace
}  // namespace varnok::assets::testing
