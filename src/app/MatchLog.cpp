#include "app/MatchLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/Handles.h"

namespace varnok {

namespace {

constexpr const char* logFile = "wars.txt";
constexpr const char* copyFile = "wars.old";
constexpr std::string_view header = "VARNOK WARS LOG";
constexpr std::string_view lineEnd = "\r\n";

constexpr auto lockPoll = std::chrono::milliseconds(5);

constexpr std::size_t chunkSize = 65536;

[[noreturn]] void fail(const char* name, const char* cause) {
    throw LogError(std::string(name) + ": " + cause);
}

[[noreturn]] void fail(const char* name, int err) {
    fail(name, std::strerror(err));
}

// The log's directory, held open and locked for the whole rewrite. Every name is opened
// relative to it. The lock is on the directory itself, so that no lock file joins the log
// in the player's directory; it keeps two programs that end their matches at the same
// moment from rewriting the log over each other. Rewriting even a log of hundreds of
// megabytes takes a few seconds; a lock held longer than lockWait is not a match end, and the
// player is told instead of the program hanging.
Fd openLockedDirectory(const std::filesystem::path& dir, std::chrono::milliseconds lockWait) {
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!d.open() && errno == EACCES) {
        // A directory that may be written but not listed: it can still hold the log, only
        // not be locked.
        Fd path(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!path.open()) fail(logFile, errno);
        return path;
    }
    if (!d.open()) fail(logFile, errno);
    const auto deadline = std::chrono::steady_clock::now() + lockWait;
    while (::flock(d.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // A file system without locks must still keep its log.
        if (errno != EWOULDBLOCK) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            fail(logFile, "Locked by another program");
        }
        std::this_thread::sleep_for(lockPoll);
    }
    return d;
}

// Opens name in the directory for reading if it is there (not open when it is not). A link
// is never followed, so nothing outside the directory is read through the log's names; a
// FIFO cannot hang the program (non-blocking), and only a plain file can be a log: a
// device such as /dev/zero would never end. Only a file with one name, owned by this user,
// is taken.
Fd openIfPresent(int dir, const char* name) {
    Fd fd(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.open()) {
        if (errno == ENOENT) return fd;
        // With O_NOFOLLOW and a name without a slash, only a link gives this.
        if (errno == ELOOP) fail(name, "Is a symbolic link");
        fail(name, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) fail(name, errno);
    if (S_ISDIR(info.st_mode)) fail(name, EISDIR);
    if (!S_ISREG(info.st_mode)) fail(name, "Not a regular file");
    // A second name for the file (a hard link planted in the log's place) would let the log
    // be written through, or another file's content be copied into the readable log; a file
    // of another user's is not this player's log either.
    if (info.st_nlink != 1) fail(name, "Has other links");
    if (info.st_uid != ::geteuid()) fail(name, "Owned by another user");
    return fd;
}

// Reads a log piece by piece as the bytes it is rewritten as: every line end becomes CR LF
// (a LF alone comes from hand editing), every other byte stays as it is, however short or
// odd its line. A missing last line end is left missing here: ended() tells.
class LogReader {
  public:
    LogReader(int fd, const char* name) : fd_(fd), name_(name) {}

    // The next piece; empty at the end of the file.
    std::string_view next() {
        for (;;) {
            const ssize_t n = ::read(fd_, in_, sizeof in_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(name_, errno);
            std::size_t used = 0;
            for (ssize_t i = 0; i < n; ++i) {
                const char ch = in_[i];
                if (ch == '\n' && last_ != '\r') out_[used++] = '\r';
                out_[used++] = ch;
                last_ = ch;
            }
            return {out_, used};
        }
    }

    // After the end: whether the file is empty or its last line has its line end.
    bool ended() const { return last_ == '\n'; }

  private:
    int fd_;
    const char* name_;
    char last_ = '\n';
    char in_[chunkSize];
    char out_[2 * chunkSize];
};

// The bytes of a LogReader one span at a time, for comparing two logs.
class LogStream {
  public:
    LogStream(int fd, const char* name) : reader_(fd, name) {}
    // Whether bytes remain; reads on when the current piece is used up.
    bool more() {
        if (piece_.empty() && !atEnd_) {
            piece_ = reader_.next();
            atEnd_ = piece_.empty();
        }
        return !piece_.empty();
    }
    std::string_view piece() const { return piece_; }
    void consume(std::size_t n) { piece_.remove_prefix(n); }

  private:
    LogReader reader_;
    std::string_view piece_;
    bool atEnd_ = false;
};

enum class Overlap { firstInSecond, secondInFirst, neither };

// Whether one log holds nothing the other lacks: its bytes, as rewritten, begin the
// other's. A copy cut off anywhere, even inside a line or its line end, thus counts as
// part of the full log. Equal logs are firstInSecond.
Overlap compareLogs(LogStream& first, LogStream& second) {
    for (;;) {
        if (!first.more()) return Overlap::firstInSecond;
        if (!second.more()) return Overlap::secondInFirst;
        const std::size_t n = std::min(first.piece().size(), second.piece().size());
        if (first.piece().substr(0, n) != second.piece().substr(0, n)) return Overlap::neither;
        first.consume(n);
        second.consume(n);
    }
}

void writeAll(int fd, std::string_view bytes, const char* name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(name, errno);
        if (n == 0) fail(name, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Copies the log in as it is rewritten, adding a missing last line end; without its first
// line when that is the header and skipHeader is set.
void copyLog(int in, int out, bool skipHeader) {
    LogReader reader(in, logFile);
    std::string_view piece = reader.next();
    bool wrote = !piece.empty();
    if (skipHeader) {
        // The header line is short: gather it (or the whole log, if shorter) first.
        std::string head;
        const std::size_t headSize = header.size() + lineEnd.size();
        while (!piece.empty() && head.size() < headSize) {
            const std::size_t n = std::min(piece.size(), headSize - head.size());
            head.append(piece.substr(0, n));
            piece.remove_prefix(n);
            if (piece.empty()) piece = reader.next();
        }
        const bool isHeader =
            head == std::string(header) + std::string(lineEnd) || (piece.empty() && head == header);
        if (isHeader) {
            wrote = !piece.empty();
        } else {
            writeAll(out, head, copyFile);
        }
    }
    for (; !piece.empty(); piece = reader.next()) writeAll(out, piece, copyFile);
    if (wrote && !reader.ended()) writeAll(out, lineEnd, copyFile);
}

void syncAndClose(Fd& fd, const char* name) {
    if (::fsync(fd.get()) != 0) fail(name, errno);
    if (::close(fd.release()) != 0) fail(name, errno);
}

// Puts the copy in the log's place in one step, then makes the rename itself durable.
void replaceLog(int dir) {
    if (::renameat(dir, copyFile, dir, logFile) != 0) fail(logFile, errno);
    ::fsync(dir);  // the log is complete either way
}

// A wars.old found at the start is what an interrupted run left: a copy of the log this
// program was about to put in place, or the whole earlier log with wars.txt a cut-off copy
// of it (a rewrite that renamed the log away before copying it back). Whichever file holds
// the other is the log; when each holds lines the other lacks, the log is wars.old's lines
// followed by wars.txt's, without its header. Afterwards wars.txt holds every line and
// wars.old is gone.
void recoverLeftover(int dir, Fd copy) {
    const Fd log = openIfPresent(dir, logFile);
    if (!log.open()) {
        replaceLog(dir);
        return;
    }
    Overlap overlap;
    {
        LogStream c(copy.get(), copyFile);
        LogStream l(log.get(), logFile);
        overlap = compareLogs(c, l);
    }
    if (overlap == Overlap::firstInSecond) {
        if (::unlinkat(dir, copyFile, 0) != 0) fail(copyFile, errno);
        return;
    }
    if (overlap == Overlap::secondInFirst) {
        replaceLog(dir);
        return;
    }

    // The merge appends to the copy; on failure it is cut back, so both files stay as found.
    Fd out(::openat(dir, copyFile, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!out.open()) fail(copyFile, errno);
    const off_t oldSize = ::lseek(out.get(), 0, SEEK_END);
    if (oldSize < 0) fail(copyFile, errno);
    try {
        char last = '\n';
        if (oldSize > 0 && ::pread(copy.get(), &last, 1, oldSize - 1) != 1) fail(copyFile, errno);
        if (last != '\n') writeAll(out.get(), lineEnd, copyFile);
        if (::lseek(log.get(), 0, SEEK_SET) != 0) fail(logFile, errno);
        copyLog(log.get(), out.get(), true);
        syncAndClose(out, copyFile);
    } catch (const LogError&) {
        if (out.open() && ::ftruncate(out.get(), oldSize) == 0) ::fsync(out.get());
        throw;
    }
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

std::string resultLine(const MatchState& match) {
    std::string line = logName(match.player(1).name) + " v/s " + logName(match.player(2).name) +
                       " ||| scores: " + std::to_string(match.player(1).score) + " / " +
                       std::to_string(match.player(2).score);
    if (match.player(1).net || match.player(2).net) line += " -=NET-WAR=-";
    return line;
}

void writeResult(const std::filesystem::path& dir, const std::string& line,
                 std::chrono::milliseconds lockWait) {
    const Fd d = openLockedDirectory(dir, lockWait);
    if (Fd copy = openIfPresent(d.get(), copyFile); copy.open()) {
        recoverLeftover(d.get(), std::move(copy));
    }
    const Fd log = openIfPresent(d.get(), logFile);

    // Only a file made here, never one found in the way, becomes the new log.
    Fd out(::openat(d.get(), copyFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out.open()) fail(copyFile, errno);
    try {
        if (!log.open()) {
            writeAll(out.get(), std::string(header) + std::string(lineEnd), copyFile);
        } else {
            // An existing but empty log gets no header: only a new log starts with it.
            copyLog(log.get(), out.get(), false);
        }
        writeAll(out.get(), withoutLineBreaks(line) + std::string(lineEnd), copyFile);
        syncAndClose(out, copyFile);
        replaceLog(d.get());
    } catch (const LogError&) {
        // Neither a half-written copy nor a complete one may stay: the next run would take
        // it for a log, and a retry would then log this match twice.
        ::unlinkat(d.get(), copyFile, 0);
        throw;
    }
}

}  // namespace varnok
