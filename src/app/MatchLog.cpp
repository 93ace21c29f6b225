#include "app/MatchLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace varnok {

namespace {

constexpr const char* logFile = "wars.txt";
constexpr const char* copyFile = "wars.old";
constexpr const char* header = "VARNOK WARS LOG";
constexpr const char* lineEnd = "\r\n";

[[noreturn]] void fail(const char* name, int err) {
    throw LogError(std::string(name) + ": " + std::strerror(err));
}

// Closes on every path; the result of close is checked only where it matters.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

struct FileText {
    bool exists = false;
    std::string bytes;
};

FileText readIfPresent(const std::filesystem::path& path, const char* name) {
    // Non-blocking, so that a FIFO in the log's place cannot hang the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return {};
        fail(name, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail(name, errno);
    if (S_ISDIR(st.st_mode)) fail(name, EISDIR);
    // A device such as /dev/zero would never end; only a plain file can be the log.
    if (!S_ISREG(st.st_mode)) throw LogError(std::string(name) + ": Not a regular file");
    FileText text{true, {}};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(name, errno);
        if (n == 0) break;
        text.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

struct Lines {
    std::vector<std::string> lines;
    bool terminated = true;  // false when the last line has no line end
};

// Lines end in CR LF or in LF alone (hand-edited logs); every line is kept, however short.
Lines splitLines(const std::string& bytes) {
    Lines out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            out.lines.push_back(bytes.substr(start));
            out.terminated = false;
            break;
        }
        std::size_t end = lf;
        if (end > start && bytes[end - 1] == '\r') --end;
        out.lines.push_back(bytes.substr(start, end - start));
        start = lf + 1;
    }
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + lineEnd;
    return out;
}

// Whether a holds nothing that b lacks: its lines begin b, and an unterminated last line of
// a (a copy cut off in the middle of a line) need only begin the matching line of b.
bool isPrefix(const Lines& a, const Lines& b) {
    if (a.lines.size() > b.lines.size()) return false;
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const bool cutOff = !a.terminated && i + 1 == a.lines.size();
        if (cutOff ? !b.lines[i].starts_with(a.lines[i]) : a.lines[i] != b.lines[i]) {
            return false;
        }
    }
    return true;
}

void writeAll(int fd, const std::string& bytes, const char* name) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(name, errno);
        if (n == 0) fail(name, EIO);
        done += static_cast<std::size_t>(n);
    }
}

void syncAndClose(Fd& fd, const char* name) {
    if (::fsync(fd.get()) != 0) fail(name, errno);
    if (::close(fd.release()) != 0) fail(name, errno);
}

// Writes bytes as the whole of a file whose earlier content is not needed. On failure the
// half-written file is removed, so it cannot be taken for a log later.
void writeWhole(const std::filesystem::path& path, const char* name, const std::string& bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) fail(name, errno);
    try {
        writeAll(fd.get(), bytes, name);
        syncAndClose(fd, name);
    } catch (const LogError&) {
        ::unlink(path.c_str());
        throw;
    }
}

// Appends to a file whose content must survive; on failure it is cut back to its old size.
void appendKeeping(const std::filesystem::path& path, const char* name, const std::string& bytes,
                   std::size_t oldSize) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (fd.get() < 0) fail(name, errno);
    try {
        writeAll(fd.get(), bytes, name);
        syncAndClose(fd, name);
    } catch (const LogError&) {
        if (fd.get() >= 0 && ::ftruncate(fd.get(), static_cast<off_t>(oldSize)) == 0) {
            ::fsync(fd.get());
        }
        throw;
    }
}

// Puts the copy in the log's place in one step, then makes the rename itself durable.
void replaceLog(const std::filesystem::path& dir) {
    if (::rename((dir / copyFile).c_str(), (dir / logFile).c_str()) != 0) fail(logFile, errno);
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() >= 0) ::fsync(d.get());  // the log is complete either way
}

// A wars.old found at the start is what an interrupted run left: a copy of the log this
// program was about to put in place, or (by the classic program) the whole earlier log with
// wars.txt a cut-off copy of it. Whichever file holds the other is the log; when each holds
// lines the other lacks, the log is wars.old's lines followed by wars.txt's, without its
// header. Afterwards wars.txt holds every line and wars.old, if still there, none of its own.
void recoverLeftover(const std::filesystem::path& dir, const FileText& log, const FileText& copy) {
    const Lines l = splitLines(log.bytes);
    const Lines c = splitLines(copy.bytes);
    if (log.exists && isPrefix(c, l)) return;
    if (!log.exists || isPrefix(l, c)) {
        replaceLog(dir);
        return;
    }
    std::vector<std::string> extra = l.lines;
    if (!extra.empty() && extra.front() == header) extra.erase(extra.begin());
    std::string tail = c.terminated ? "" : lineEnd;
    tail += joinLines(extra);
    appendKeeping(dir / copyFile, copyFile, tail, copy.bytes.size());
    replaceLog(dir);
}

// A line break inside a record would split it in two; such bytes are written as '?'.
std::string withoutLineBreaks(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }, '?');
    return text;
}

// At most the name length, so the separators always survive a name that broke the rule.
std::string logName(const std::string& name) {
    return withoutLineBreaks(name.substr(0, std::min(name.size(), maxNameLength)));
}

}  // namespace

std::string resultLine(const MatchState& st) {
    std::string line = logName(st.player(1).name) + " v/s " + logName(st.player(2).name) +
                       " ||| scores: " + std::to_string(st.player(1).score) + " / " +
                       std::to_string(st.player(2).score);
    if (st.player(1).net || st.player(2).net) line += " -=NET-WAR=-";
    return line;
}

void writeResult(const std::filesystem::path& dir, const std::string& line) {
    const auto logPath = dir / logFile;
    FileText log = readIfPresent(logPath, logFile);
    const FileText copy = readIfPresent(dir / copyFile, copyFile);
    if (copy.exists) {
        recoverLeftover(dir, log, copy);
        log = readIfPresent(logPath, logFile);
    }

    std::string content;
    if (!log.exists) {
        content = std::string(header) + lineEnd;
    } else {
        // An existing but empty log gets no header: kept as the classic program had it.
        content = joinLines(splitLines(log.bytes).lines);
    }
    content += withoutLineBreaks(line) + lineEnd;

    writeWhole(dir / copyFile, copyFile, content);
    try {
        replaceLog(dir);
    } catch (const LogError&) {
        // A complete copy left behind would be merged in by the next run, and a retry would
        // then log this match twice.
        ::unlink((dir / copyFile).c_str());
        throw;
    }
}

}  // namespace varnok
