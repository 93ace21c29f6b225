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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        varnok::RecordingReader reader(in);
        varnok::RecordingHeader header;
        if (reader.readHeader(header)) {
            varnok::RecordedEvent e;
            std::size_t events = 0;
            while (reader.next(e)) {
                check(e.bytes.size() <= size && e.line.size() <= size);
                check(++events <= 2 * size);
            }
            check(reader.steps() <= size);
        } else {
            check(!reader.problem().empty());
        }
    }
    {
        std::istringstream in(bytes);
        varnok::RecordingReader reader(in);
        varnok::RecordingHeader header;
        if (!reader.readHeader(header)) return 0;
        Counter target;
        varnok::Replay replay(reader, target);
        std::size_t steps = 0;
        while (replay.advance() == varnok::ReplayStatus::stepped) check(++steps <= size);
        check(replay.advance() != varnok::ReplayStatus::stepped);
    }
    return 0;
}
