#pragma once
// The recording file named on the command line: written while a match plays, read whole
// before a replay.

#include <memory>
#include <string>

#include "app/Recording.h"

namespace varnok {

class RecordingFile {
  public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    // Finishes the recording when that has not been done.
    ~RecordingFile();

    // Creates or empties the file and writes the header; false with "FILE: cause".
    bool open(const std::string& path, const RecordingHeader& header, std::string& error);
    // The writer while the file is open, else null.
    RecordingWriter* writer() { return writer_.get(); }
    // Writes the end mark, flushes and closes. Returns "FILE: cause" when a write failed
    // at any point, else an empty text.
    std::string finish();

  private:
    std::string path_;
    int fd_ = -1;
    int writeError_ = 0;
    std::unique_ptr<RecordingWriter> writer_;
};

// The whole file's bytes; false with "FILE: cause" (a missing file, a folder).
bool readRecordingFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace varnok
