// Arbitrary bytes as a recording: the reader and the replay must end, on the recording's
// end mark or with a problem named, never reading past the end, and never handing out more
// than the bytes hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/Recording.h"
#include "app/Replay.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Counts what it is handed; its digest is the recorded one half of the time.
class Counter : public varnok::ReplayTarget {
  public:
    void firstValues() override { ++events; }
    void computerDecision() override { ++events; }
    void applyMessage(const std::uint8_t* data, std::size_t size) override {
        check(size == 0 || data != nullptr);
        events += size;
    }
    void joined(bool, const std::vector<varnok::SessionPlayer>& players) override {
        events += players.size();
    }
    void left() override { ++events; }
    void lost() override { ++events; }
    std::uint16_t step(const varnok::ControlBits& controls) override {
        check(((controls[0] | controls[1]) & ~varnok::controlBitsMask) == 0);
        return static_cast<std::uint16_t>(++events & 1 ? 0 : events);
    }
    std::size_t events = 0;
};

// A valid start and header, then the input as one chunk with its checksum right, so that
// the records inside are reached and not only the checksum that guards them.
std::string framed(const std::uint8_t* data, std::size_t size) {
    std::string out;
    varnok::RecordingWriter writer(
        [&](const std::uint8_t* d, std::size_t n) {
            out.append(reinterpret_cast<const char*>(d), n);
            return true;
        },
        varnok::RecordingHeader{"1.0.0", {"1=ai", "2=ai"}, {"AI-30", "AI-30"}, 1});
    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(size >> (8 * i));
    out.append(reinterpret_cast<const char*>(length), 4);
    out.append(reinterpret_cast<const char*>(data), size);
    const std::uint32_t crc = varnok::crc32(data, size, varnok::crc32(length, 4));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(crc >> (8 * i)));
    return out;
}

void readAll(const std::string& bytes) {
    {
        std::istringstream in(bytes);
        varnok::RecordingReader reader(in);
        varnok::RecordingHeader header;
        if (reader.readHeader(header)) {
            varnok::RecordedEvent e;
            std::size_t events = 0;
            while (reader.next(e)) {
                check(e.bytes.size() <= bytes.size() && e.line.size() <= bytes.size());
                check(++events <= 2 * bytes.size());
            }
            check(reader.steps() <= bytes.size());
        } else {
            check(!reader.problem().empty());
        }
    }
    {
        std::istringstream in(bytes);
        varnok::RecordingReader reader(in);
        varnok::RecordingHeader header;
        if (!reader.readHeader(header)) return;
        Counter target;
        varnok::Replay replay(reader, target);
        std::size_t steps = 0;
        while (replay.advance() == varnok::ReplayStatus::stepped) check(++steps <= bytes.size());
        check(replay.advance() != varnok::ReplayStatus::stepped);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readAll(std::string(reinterpret_cast<const char*>(data), size));
    readAll(framed(data, size));
    return 0;
}
