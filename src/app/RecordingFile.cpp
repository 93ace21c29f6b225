/*
 * Carries a recording between disk and memory through plain file descriptors. Opening refuses the
 * match log, creates the file and gives a RecordingWriter a sink that writes to the descriptor.
 * The sink keeps its error number in writeError_, and finish() turns that into text once the
 * writer has flushed. Reading is separate and takes the whole file in one call.
 */
#include "app/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace varnok {

namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // A signal before any byte was written is no failure: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in; otherwise the caller would see
            // error 0, which means success.
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether path names the match log or its copy in the working directory: the log's rewrite
// would replace the recording, and the recording would spoil the log.
bool isMatchLog(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The weak form also resolves a path whose file does not exist yet, so ./wars.txt matches
    // before the log is created.
    const fs::path file = fs::weakly_canonical(path, error);
    if (error) return false;
    for (const char* name : {"wars.txt", "wars.old"}) {
        const fs::path log = fs::weakly_canonical(name, error);
        if (!error && log == file) return true;
    }
    return false;
}

}  // namespace

RecordingFile::~RecordingFile() {
    finish();
}

bool RecordingFile::open(const std::string& path, const RecordingHeader& header,
                         std::string& error) {
    path_ = path;
    // This must come before the open below, because O_TRUNC would already have emptied the log.
    if (isMatchLog(path)) {
        error = path + ": the match log cannot hold a recording";
        return false;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // The sink holds this object's address and reads fd_ at each call, so the object must stay in
    // place while the writer lives.
    writer_ = std::make_unique<RecordingWriter>(
        [this](const std::uint8_t* data, std::size_t size) {
            return writeAll(fd_, data, size, writeError_);
        },
        header);
    if (writer_->failed()) {
        error = finish();
        return false;
    }
    return true;
}

std::string RecordingFile::finish() {
    if (fd_ < 0) return {};
    // The end mark and last chunk go out through fd_, so the writer finishes before the close. A
    // close error counts only when no write failed earlier, which keeps the first cause.
    writer_->finish();
    if (::close(fd_) != 0 && writeError_ == 0) writeError_ = errno;
    fd_ = -1;
    writer_.reset();
    return writeError_ == 0 ? std::string() : path_ + ": " + std::strerror(writeError_);
}

bool readRecordingFile(const std::string& path, std::string& bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Opening a folder for reading can succeed, so it is turned away here with its own cause.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = path + ": " + std::strerror(EISDIR);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is built before close(), which may change errno.
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace varnok
