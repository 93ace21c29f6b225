/*
 * Packs a match into a compact byte stream and reads it back as events. The writer gathers records
 * in chunk_ and hands them to the sink as chunks, each framed by its length and a CRC-32. The
 * computer's decisions are only counted until the next record, which either carries the count or
 * is preceded by it. Reading begins with readHeader(), then takes next() until it returns false;
 * the end was reached properly only if no problem was set. Controls are stored only when they
 * change, so writer and reader must both carry the last ones from step to step.
 */
#include "app/Recording.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "net/Bytes.h"

namespace varnok {

namespace {

constexpr std::array<std::uint8_t, 8> magic{'V', 'A', 'R', 'N', 'O', 'K', 'R', 0x1a};

// Record tags inside a chunk. A step is one byte, 0000 0cdd: dd the computer's decisions
// taken just before it (0..3), c set when new controls follow; then its digest.
constexpr std::uint8_t tagStepMax = 0x07;
// For example 0x06 is a step with new controls, taken after two decisions. All tags up to
// tagStepMax are steps, so a new kind of record needs a tag above it.
constexpr std::uint8_t stepControls = 0x04;
constexpr std::uint8_t stepDecisions = 0x03;
constexpr std::uint8_t tagDecisions = 0x80;
constexpr std::uint8_t tagMessage = 0x81;
constexpr std::uint8_t tagJoined = 0x82;
constexpr std::uint8_t tagLeft = 0x83;
constexpr std::uint8_t tagLost = 0x84;
constexpr std::uint8_t tagResult = 0x85;
constexpr std::uint8_t tagEnd = 0x86;
constexpr std::uint8_t tagStart = 0x87;

// A chunk is closed after the step that reaches either limit, which bounds how many steps are lost
// when a recording is cut off.
constexpr std::uint32_t flushSteps = 64;
constexpr std::size_t flushBytes = 4096;
// No writer makes a chunk this large (a chunk holds at most a few records past 4 kB); a
// larger length is a damaged one.
constexpr std::uint32_t maxChunk = 1u << 20;
// The most a 16-bit length can state; longer texts, messages and word lists are cut to it so that
// the length written matches the bytes that follow.
constexpr std::size_t maxField16 = 0xffff;

constexpr auto le = ByteOrder::little;

// Entry i is the byte i after eight shifts through the reflected CRC-32 polynomial, so crc32() can
// take a whole byte with one lookup.
std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

// Reads fields from one chunk; every read checks the chunk's end first.
class Fields {
  public:
    // The position is held by reference: each read moves the reader's own place in the chunk. It
    // must not start past the chunk's end, or the subtractions in the checks would wrap around.
    Fields(const std::vector<std::uint8_t>& b, std::size_t& at) : b_(b), at_(at) {}
    bool u8(std::uint8_t& v) {
        if (b_.size() - at_ < 1) return false;
        v = b_[at_++];
        return true;
    }
    bool u16(std::uint16_t& v) { return fixed(v); }
    bool u32(std::uint32_t& v) { return fixed(v); }
    bool u64(std::uint64_t& v) { return fixed(v); }
    bool bytes(std::size_t n, std::vector<std::uint8_t>& out) {
        if (b_.size() - at_ < n) return false;
        out.assign(b_.begin() + static_cast<std::ptrdiff_t>(at_),
                   b_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        return true;
    }
    // The length and the text are checked separately, so a failed read may already have moved past
    // the length. Callers give up on the recording then and do not try again.
    bool text8(std::string& s) {
        std::uint8_t n = 0;
        return u8(n) && text(n, s);
    }
    bool text16(std::string& s) {
        std::uint16_t n = 0;
        return u16(n) && text(n, s);
    }

  private:
    template <class T>
    bool fixed(T& v) {
        if (b_.size() - at_ < sizeof(T)) return false;
        v = loadBytes<T>(b_.data() + at_, le);
        at_ += sizeof(T);
        return true;
    }
    bool text(std::size_t n, std::string& s) {
        if (b_.size() - at_ < n) return false;
        s.assign(reinterpret_cast<const char*>(b_.data() + at_), n);
        at_ += n;
        return true;
    }
    const std::vector<std::uint8_t>& b_;
    std::size_t& at_;
};

// Takes the low n bytes of v from the lowest up, by shifting and not through memory, so the hash
// does not depend on the machine's byte order.
void hashBytes(std::uint32_t& h, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
        h ^= static_cast<std::uint8_t>(v >> (8 * i));
        h *= 16777619u;
    }
}

// Hashes the exact bits without rounding: two positions that differ only in their last bit give
// different input, and so do 0.0 and -0.0.
void hashDouble(std::uint32_t& h, double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    hashBytes(h, bits, 8);
}

void hashInt(std::uint32_t& h, std::int32_t v) {
    hashBytes(h, static_cast<std::uint32_t>(v), 4);
}

std::string stepText(std::uint64_t steps) {
    return "step " + std::to_string(steps);
}

}  // namespace

// Bit i of element n - 1 is control i of player n. That order is part of the recording format, so
// moving a control to another index changes what existing recordings mean.
ControlBits controlBits(const Controls& controls) {
    ControlBits bits{};
    for (int n = 1; n <= 2; ++n) {
        for (std::size_t i = 0; i < controlCount; ++i) {
            if (controls.player(n)[i]) bits[static_cast<std::size_t>(n - 1)] |= 1u << i;
        }
    }
    return bits;
}

Controls controlsOf(const ControlBits& bits) {
    Controls controls;
    for (int n = 1; n <= 2; ++n) {
        for (std::size_t i = 0; i < controlCount; ++i)
            controls.player(n)[i] = (bits[static_cast<std::size_t>(n - 1)] >> i) & 1u;
    }
    return controls;
}

// The inversions at both ends let calls be chained: passing one call's result as crc gives the
// checksum of both pieces joined. A crc of 0 stands for no bytes before.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// The fields and their order decide the value, so adding, dropping or moving one makes the digests
// in existing recordings stop matching.
std::uint16_t stateDigest(const MatchState& match) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (int n = 1; n <= 2; ++n) {
        const Tank& p = match.player(n);
        hashDouble(h, p.x);
        hashDouble(h, p.y);
        for (std::int32_t v : {p.heading, p.speed, p.life, p.score, p.hasWeaponBonus})
            hashInt(h, v);
        const Shell& s = match.shell(n);
        hashDouble(h, s.x);
        hashDouble(h, s.y);
        hashInt(h, s.heading);
    }
    for (std::int32_t v : {match.weaponBonus.x, match.weaponBonus.y, match.repairBonus.x,
                           match.repairBonus.y, match.spin})
        hashInt(h, v);
    // Folds the halves together so that both count: 0x12345678 becomes 0x1234 ^ 0x5678 = 0x444c.
    // With 16 bits, two different states can still share a digest.
    return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xffff));
}

// --- writing ---

RecordingWriter::RecordingWriter(Sink sink, const RecordingHeader& header)
    : sink_(std::move(sink)) {
    // The start lies outside the chunks: the magic, the format in two bytes, one byte of version
    // length and at most 255 bytes of version.
    std::vector<std::uint8_t> start(magic.begin(), magic.end());
    start.resize(start.size() + 2);
    storeBytes<std::uint16_t>(start.data() + magic.size(), recordingFormat, le);
    const std::size_t versionLength = std::min<std::size_t>(header.programVersion.size(), 255);
    start.push_back(static_cast<std::uint8_t>(versionLength));
    start.insert(start.end(), header.programVersion.begin(),
                 header.programVersion.begin() + static_cast<std::ptrdiff_t>(versionLength));
    emit(start.data(), start.size());
    // The start has no checksum of its own; this value seeds the first chunk's, so damage to
    // either shows up there.
    startCrc_ = crc32(start.data(), start.size());

    // The header is the first chunk: seed, names, start words.
    put32(static_cast<std::uint32_t>(header.seed));
    // The low half goes first: a seed of 0x0000000200000001 is written as 1, then 2, and
    // readHeader() joins them in that order.
    put32(static_cast<std::uint32_t>(header.seed >> 32));
    for (const std::string& name : header.names) {
        const std::size_t n = std::min<std::size_t>(name.size(), 255);
        put8(static_cast<std::uint8_t>(n));
        chunk_.insert(chunk_.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const std::size_t words = std::min(header.words.size(), maxField16);
    put16(static_cast<std::uint16_t>(words));
    for (std::size_t i = 0; i < words; ++i) putText16(header.words[i]);
    // The header must have its chunk to itself, since readHeader() refuses a first chunk with
    // bytes left after the words.
    flush();
}

void RecordingWriter::put16(std::uint16_t v) {
    chunk_.resize(chunk_.size() + 2);
    storeBytes(chunk_.data() + chunk_.size() - 2, v, le);
}

void RecordingWriter::put32(std::uint32_t v) {
    chunk_.resize(chunk_.size() + 4);
    storeBytes(chunk_.data() + chunk_.size() - 4, v, le);
}

void RecordingWriter::putText16(const std::string& s) {
    const std::size_t n = std::min(s.size(), maxField16);
    put16(static_cast<std::uint16_t>(n));
    chunk_.insert(chunk_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Once the sink has refused a piece nothing more is passed to it, so the output never goes on
// after a gap. The recording methods themselves keep running.
void RecordingWriter::emit(const std::uint8_t* data, std::size_t size) {
    if (failed_) return;
    if (!sink_(data, size)) failed_ = true;
}

// Sends the gathered records as length, records, checksum: 3 bytes of records make 4 + 3 + 4 = 11
// bytes. An empty chunk is skipped because the reader takes a length of 0 as damage.
void RecordingWriter::flush() {
    if (chunk_.empty()) return;
    std::vector<std::uint8_t> out(4);
    storeBytes(out.data(), static_cast<std::uint32_t>(chunk_.size()), le);
    out.insert(out.end(), chunk_.begin(), chunk_.end());
    out.resize(out.size() + 4);
    // Covers the length and the records, but not the four bytes just added to hold the result.
    storeBytes(out.data() + out.size() - 4, crc32(out.data(), out.size() - 4, startCrc_), le);
    emit(out.data(), out.size());
    // Only the first chunk's checksum goes on from the start; later chunks each begin at 0, as the
    // reader expects.
    startCrc_ = 0;
    chunk_.clear();
    stepsInChunk_ = 0;
}

// Writes the waiting decisions in records of at most 255: 600 become 255, 255 and 90. Other
// records call this first, so that decisions keep their place before them. With none waiting it
// writes nothing, as the reader refuses a count of 0.
void RecordingWriter::putDecisions() {
    while (decisions_ > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(decisions_, 255);
        put8(tagDecisions);
        put8(static_cast<std::uint8_t>(n));
        decisions_ -= n;
    }
}

void RecordingWriter::firstValues() {
    // This check, repeated in the other recording methods, keeps records from following the end
    // record, after which the reader accepts no bytes.
    if (finished_) return;
    putDecisions();
    put8(tagStart);
}

void RecordingWriter::computerDecision() {
    if (finished_) return;
    // Only counted here, because up to three decisions fit into the next step's own tag and then
    // cost no bytes.
    ++decisions_;
}

void RecordingWriter::message(const std::uint8_t* data, std::size_t size) {
    if (finished_) return;
    putDecisions();
    const std::size_t n = std::min(size, maxField16);
    put8(tagMessage);
    put16(static_cast<std::uint16_t>(n));
    chunk_.insert(chunk_.end(), data, data + n);
}

void RecordingWriter::joined(bool hosting, const std::vector<SessionPlayer>& players) {
    if (finished_) return;
    putDecisions();
    // The count is cut to what its byte can state, and only that many players are written.
    const std::size_t count = std::min<std::size_t>(players.size(), 255);
    put8(tagJoined);
    put8(hosting ? 1 : 0);
    put8(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        put32(players[i].id);
        put8(players[i].remote ? 1 : 0);
        putText16(players[i].name);
    }
}

void RecordingWriter::left() {
    if (finished_) return;
    putDecisions();
    put8(tagLeft);
}

void RecordingWriter::lost() {
    if (finished_) return;
    putDecisions();
    put8(tagLost);
}

void RecordingWriter::result(const std::string& line) {
    if (finished_) return;
    putDecisions();
    put8(tagResult);
    putText16(line);
}

void RecordingWriter::step(const ControlBits& controls, std::uint16_t digest) {
    if (finished_) return;
    // More than three do not fit the tag: five are written first as tagDecisions and 5, which
    // leaves a count of 0 for the step's tag.
    if (decisions_ > stepDecisions) putDecisions();
    // Masked before the comparison, so that bits the format does not know neither count as a
    // change nor reach the reader, which would refuse them.
    const ControlBits c{static_cast<std::uint8_t>(controls[0] & controlBitsMask),
                        static_cast<std::uint8_t>(controls[1] & controlBitsMask)};
    const bool changed = c != last_;
    put8(static_cast<std::uint8_t>((changed ? stepControls : 0) | decisions_));
    decisions_ = 0;
    if (changed) {
        put8(c[0]);
        put8(c[1]);
        last_ = c;
    }
    put16(digest);
    ++steps_;
    // Tested only once the record is complete, since the reader expects a record to lie wholly
    // inside one chunk.
    if (++stepsInChunk_ >= flushSteps || chunk_.size() >= flushBytes) flush();
}

// Writes the decisions still waiting, the end record and the last, partly filled chunk. Without
// the end record the reader reports the recording as cut off, even if its last chunk is whole.
void RecordingWriter::finish() {
    if (finished_) return;
    putDecisions();
    put8(tagEnd);
    finished_ = true;
    flush();
}

// --- reading ---

bool RecordingReader::fail(const std::string& what) {
    // A problem once set stays in force: next() returns false from then on. Returning false here
    // lets callers fail in one statement.
    problem_ = what;
    return false;
}

bool RecordingReader::damaged(const std::string& what) {
    return fail("damaged after " + stepText(steps_) + " (" + what + ")");
}

bool RecordingReader::readHeader(RecordingHeader& out) {
    std::array<std::uint8_t, 11> start{};
    in_.read(reinterpret_cast<char*>(start.data()), start.size());
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (got == 0) return fail("not a Varnok recording (the file is empty)");
    // Tested before the length, so a short file of another kind is not called a cut-off recording;
    // 8 to 10 bytes that begin with the magic are.
    if (got < magic.size() || !std::equal(magic.begin(), magic.end(), start.begin()))
        return fail("not a Varnok recording");
    if (got < start.size()) return fail("cut off in its header");
    const std::uint16_t format = loadBytes<std::uint16_t>(start.data() + magic.size(), le);
    std::string version(start[10], '\0');
    in_.read(version.data(), static_cast<std::streamsize>(version.size()));
    if (static_cast<std::size_t>(in_.gcount()) < version.size())
        return fail("cut off in its header");
    // Chained over the two pieces, this equals the writer's single checksum over the whole start.
    startCrc_ = crc32(start.data(), start.size());
    startCrc_ =
        crc32(reinterpret_cast<const std::uint8_t*>(version.data()), version.size(), startCrc_);
    if (format == 0) return fail("damaged in its header (format 0)");
    // Refused before any chunk is read, as a newer format may lay them out differently. The
    // version has been read by now, so the message can name it.
    if (format > recordingFormat) {
        return fail("recorded by Varnok " + version + " in recording format " +
                    std::to_string(format) + "; this Varnok reads format " +
                    std::to_string(recordingFormat) + " and older");
    }
    out = RecordingHeader{};
    out.programVersion = version;
    if (!nextChunk()) {
        // nextChunk() words its problem by the steps read, which says nothing here; only whether
        // the file was cut off is kept.
        problem_ = problem_.rfind("cut off", 0) == 0 ? "cut off in its header"
                                                     : "damaged in its header (checksum)";
        return false;
    }
    Fields f(chunk_, at_);
    std::uint32_t low = 0, high = 0;
    std::uint16_t words = 0;
    if (!f.u32(low) || !f.u32(high) || !f.text8(out.names[0]) || !f.text8(out.names[1]) ||
        !f.u16(words))
        return fail("damaged in its header");
    out.seed = (std::uint64_t{high} << 32) | low;
    // The count is 16 bits wide, so even a wrong one makes at most 65535 empty strings before the
    // reads below fail.
    out.words.resize(words);
    for (std::string& w : out.words) {
        if (!f.text16(w)) return fail("damaged in its header");
    }
    if (at_ != chunk_.size()) return fail("damaged in its header");
    return true;
}

bool RecordingReader::nextChunk() {
    std::array<std::uint8_t, 4> length{};
    in_.read(reinterpret_cast<char*>(length.data()), length.size());
    const auto got = static_cast<std::size_t>(in_.gcount());
    // Finding no bytes at all is a cut-off too: a complete recording stops at its end record, and
    // next() asks for no chunk after that.
    if (got < length.size()) return fail("cut off after " + stepText(steps_));
    const std::uint32_t size = loadBytes<std::uint32_t>(length.data(), le);
    if (size == 0 || size > maxChunk)
        return damaged("a chunk of " + std::to_string(size) + " bytes");
    // Read in pieces, so that a length larger than the file costs no more than the file.
    chunk_.clear();
    // The checksum's four bytes are read together with the records, then taken off again before
    // the records are used.
    const std::size_t want = std::size_t{size} + 4;
    while (chunk_.size() < want) {
        const std::size_t at = chunk_.size();
        const std::size_t piece = std::min<std::size_t>(want - at, 65536);
        chunk_.resize(at + piece);
        in_.read(reinterpret_cast<char*>(chunk_.data() + at), static_cast<std::streamsize>(piece));
        if (static_cast<std::size_t>(in_.gcount()) < piece)
            return fail("cut off after " + stepText(steps_));
    }
    const std::uint32_t stored = loadBytes<std::uint32_t>(chunk_.data() + size, le);
    chunk_.resize(size);
    const std::uint32_t crc = crc32(length.data(), length.size(), startCrc_);
    startCrc_ = 0;
    // Compared before at_ is set for reading, so next() decodes no records from a chunk whose
    // checksum failed.
    if (crc32(chunk_.data(), chunk_.size(), crc) != stored) return damaged("checksum");
    at_ = 0;
    return true;
}

bool RecordingReader::next(RecordedEvent& out) {
    if (!problem_.empty() || ended_) return false;
    // A step that carries decisions yields two events: for tag 0x06 the first call gives a
    // computer event with a count of 2, and this one the step.
    if (stepAfterDecisions_) {
        stepAfterDecisions_ = false;
        out = std::move(pendingStep_);
        return true;
    }
    if (at_ == chunk_.size() && !nextChunk()) return false;
    Fields f(chunk_, at_);
    std::uint8_t tag = 0;
    // Cannot fail: a chunk has at least one byte, and a used-up one was replaced just above.
    f.u8(tag);
    out = RecordedEvent{};
    if (tag <= tagStepMax) {
        out.kind = RecordedKind::step;
        if (tag & stepControls) {
            if (!f.u8(last_[0]) || !f.u8(last_[1])) return damaged("a step cut short");
            if ((last_[0] | last_[1]) & ~controlBitsMask) return damaged("unknown controls");
        }
        // Without new controls the step repeats the last ones read, which therefore outlive both
        // the call and the chunk.
        out.controls = last_;
        if (!f.u16(out.digest)) return damaged("a step cut short");
        // Counted when read, even if the step itself is handed out only by the next call.
        ++steps_;
        const std::uint32_t decisions = tag & stepDecisions;
        if (decisions > 0) {
            pendingStep_ = std::move(out);
            stepAfterDecisions_ = true;
            out = RecordedEvent{};
            out.kind = RecordedKind::computer;
            out.count = decisions;
        }
        return true;
    }
    switch (tag) {
        case tagDecisions: {
            std::uint8_t n = 0;
            if (!f.u8(n) || n == 0) return damaged("decisions");
            out.kind = RecordedKind::computer;
            out.count = n;
            return true;
        }
        case tagMessage: {
            std::uint16_t n = 0;
            if (!f.u16(n) || !f.bytes(n, out.bytes)) return damaged("a message cut short");
            out.kind = RecordedKind::message;
            return true;
        }
        case tagJoined: {
            std::uint8_t hosting = 0, count = 0;
            if (!f.u8(hosting) || hosting > 1 || !f.u8(count)) return damaged("a join");
            out.kind = RecordedKind::joined;
            out.hosting = hosting == 1;
            out.players.resize(count);
            for (SessionPlayer& p : out.players) {
                std::uint8_t remote = 0;
                if (!f.u32(p.id) || !f.u8(remote) || remote > 1 || !f.text16(p.name))
                    return damaged("a join");
                p.remote = remote == 1;
            }
            return true;
        }
        case tagStart:
            out.kind = RecordedKind::start;
            return true;
        case tagLeft:
            out.kind = RecordedKind::left;
            return true;
        case tagLost:
            out.kind = RecordedKind::lost;
            return true;
        case tagResult:
            out.kind = RecordedKind::result;
            if (!f.text16(out.line)) return damaged("a result cut short");
            return true;
        case tagEnd:
            ended_ = true;
            // The end record must be the last byte of both its chunk and the file; anything after
            // it is reported as a problem.
            if (at_ != chunk_.size() || in_.peek() != std::istream::traits_type::eof())
                return fail("has bytes after its end, " + stepText(steps_));
            // False with no problem set is the proper end of a recording.
            return false;
        default:
            return damaged("unknown record " + std::to_string(tag));
    }
}

}  // namespace varnok
