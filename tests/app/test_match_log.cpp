#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/MatchLog.h"

namespace varnok {
namespace {

namespace fs = std::filesystem;

const std::string H = "VARNOK WARS LOG\r\n";
const std::string newLine = "Player 1 v/s AI-30 ||| scores: 3 / 5";

// A fresh directory per test, removed afterwards.
class LogDir : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnok-log-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    void put(const std::string& name, const std::string& bytes) {
        std::ofstream f(dir / name, std::ios::binary);
        f << bytes;
        ASSERT_TRUE(f.good());
    }
    std::string get(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    bool has(const std::string& name) { return fs::exists(fs::symlink_status(dir / name)); }

    fs::path dir;
};

// The error text writeResult gave, or "" when it succeeded.
std::string resultError(const fs::path& dir) {
    try {
        writeResult(dir, newLine);
        return "";
    } catch (const LogError& e) {
        return e.what();
    }
}

std::string lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += "Match " + std::to_string(i) + " v/s X ||| scores: 1 / 0\r\n";
    return out;
}

TEST_F(LogDir, NewLogGetsTheHeaderAndTheLine) {
    writeResult(dir, newLine);
    EXPECT_EQ(get("wars.txt"), H + newLine + "\r\n");
    EXPECT_FALSE(has("wars.old"));
}

TEST_F(LogDir, ExistingLinesKeptInOrderAndTheLineAddedAtTheEnd) {
    for (const int n : {0, 1, 3, 200}) {
        put("wars.txt", H + lines(n));
        writeResult(dir, newLine);
        EXPECT_EQ(get("wars.txt"), H + lines(n) + newLine + "\r\n") << n << " lines";
        EXPECT_FALSE(has("wars.old")) << n << " lines";
    }
}

TEST_F(LogDir, EmptyLogGetsOnlyTheLine) {
    put("wars.txt", "");
    writeResult(dir, newLine);
    EXPECT_EQ(get("wars.txt"), newLine + "\r\n");
}

TEST_F(LogDir, SuccessiveResultsAccumulate) {
    writeResult(dir, "A v/s B ||| scores: 1 / 0");
    writeResult(dir, "A v/s B ||| scores: 0 / 0");
    EXPECT_EQ(get("wars.txt"), H + "A v/s B ||| scores: 1 / 0\r\nA v/s B ||| scores: 0 / 0\r\n");
}

TEST_F(LogDir, HandEditedLinesAllSurvive) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;  // before the new line
    } cases[] = {
        {"ShortAndEmptyLines", H + "x\r\n\r\nA v/s B\r\n", H + "x\r\n\r\nA v/s B\r\n"},
        {"LfOnlyEnds", "VARNOK WARS LOG\nA\n\nB v/s C\n", H + "A\r\n\r\nB v/s C\r\n"},
        {"NoFinalLineEnd", H + "last", H + "last\r\n"},
        {"LoneCrStaysInTheLine", H + "a\rb\r\n", H + "a\rb\r\n"},
        {"SingleByteCharacters", H + "J\xFCrgen v/s \xC5sa\r\n", H + "J\xFCrgen v/s \xC5sa\r\n"},
    };
    for (const auto& c : cases) {
        put("wars.txt", c.before);
        writeResult(dir, newLine);
        EXPECT_EQ(get("wars.txt"), c.after + newLine + "\r\n") << c.label;
    }
}

TEST_F(LogDir, LineBreakInsideTheLineCannotSplitTheRecord) {
    writeResult(dir, "a\r\nb");
    EXPECT_EQ(get("wars.txt"), H + "a??b\r\n");
}

// Files left by an interrupted run: wars.txt (or nothing) and wars.old, and the log they
// must become before the new line is added.
struct LeftoverCase {
    const char* label;
    const char* txt;  // nullptr: no wars.txt
    std::string old;
    std::string merged;
};

class Leftover : public LogDir, public testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftover, NoLineIsLost) {
    const auto& c = GetParam();
    if (c.txt) put("wars.txt", c.txt);
    put("wars.old", c.old);
    writeResult(dir, newLine);
    EXPECT_EQ(get("wars.txt"), c.merged + newLine + "\r\n");
    EXPECT_FALSE(has("wars.old"));
}

const std::string L1 = "A v/s B ||| scores: 1 / 0\r\n";
const std::string L2 = "A v/s B ||| scores: 2 / 7\r\n";
const std::string L3 = "C v/s D ||| scores: 4 / 4\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Leftover,
    testing::Values(
        // A rewrite renamed the log away, then failed before or while copying it back.
        LeftoverCase{"LogRenamedAway", nullptr, H + L1 + L2, H + L1 + L2},
        LeftoverCase{"LogEmptiedAfterRename", "", H + L1 + L2, H + L1 + L2},
        LeftoverCase{"LogCutOffMidLine", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\nA v/",
                     H + L1 + L2, H + L1 + L2},
        LeftoverCase{"LogCutOffAtLineEnd", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n",
                     H + L1 + L2, H + L1 + L2},
        // A complete copy was written but never put in place.
        LeftoverCase{"CopyHoldsOneMoreLine", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n",
                     H + L1 + L2, H + L1 + L2},
        // The copy holds nothing the log lacks.
        LeftoverCase{"CopyIsPartOfTheLog",
                     "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\nA v/s B ||| scores: 2 / "
                     "7\r\n",
                     H + L1, H + L1 + L2},
        LeftoverCase{"CopyCutOff",
                     "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\nA v/s B ||| scores: 2 / "
                     "7\r\n",
                     H + "A v/s", H + L1 + L2},
        LeftoverCase{"CopyCutBetweenCrAndLf",
                     "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\nA v/s B ||| scores: 2 / "
                     "7\r\n",
                     H + "A v/s B ||| scores: 1 / 0\r", H + L1 + L2},
        LeftoverCase{"CopyWithLfEndsIsPartOfTheLog",
                     "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\nA v/s B ||| scores: 2 / "
                     "7\r\n",
                     "VARNOK WARS LOG\nA v/s B ||| scores: 1 / 0\n", H + L1 + L2},
        LeftoverCase{"CopyEmpty", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n", "", H + L1},
        LeftoverCase{"SameContent", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n", H + L1,
                     H + L1},
        // Lines were logged after a rewrite lost the old ones: keep both.
        LeftoverCase{"BothHoldTheirOwnLines", "VARNOK WARS LOG\r\nC v/s D ||| scores: 4 / 4\r\n",
                     H + L1 + L2, H + L1 + L2 + L3},
        LeftoverCase{"OwnLinesWithoutHeader", "C v/s D ||| scores: 4 / 4\r\n", H + L1, H + L1 + L3},
        LeftoverCase{"LogOnlyItsUnterminatedHeader", "VARNOK WARS LOG", L1, L1},
        LeftoverCase{"OwnLinesCopyUnterminated", "VARNOK WARS LOG\r\nC v/s D ||| scores: 4 / 4\r\n",
                     H + "A v/s B ||| scores: 1 / 0", H + L1 + L3}),
    [](const auto& info) { return std::string(info.param.label); });

// Things in the way of the log that stop even root. Each must be reported, naming the file,
// and leave the earlier log exactly as it was.
struct ObstacleCase {
    const char* label;
    std::function<void(const fs::path&)> place;
    std::string message;
};

class Obstacle : public LogDir, public testing::WithParamInterface<ObstacleCase> {};

TEST_P(Obstacle, ReportedAndTheLogKept) {
    const auto& c = GetParam();
    const std::string before = H + lines(3);
    put("wars.txt", before);
    c.place(dir);
    try {
        writeResult(dir, newLine);
        FAIL() << "no error";
    } catch (const LogError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(get("wars.txt"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Obstacle,
    testing::Values(ObstacleCase{"CopyIsADirectory",
                                 [](const fs::path& d) { fs::create_directory(d / "wars.old"); },
                                 "wars.old: Is a directory"},
                    ObstacleCase{"CopyIsAFifo",
                                 [](const fs::path& d) {
                                     ASSERT_EQ(::mkfifo((d / "wars.old").c_str(), 0644), 0);
                                 },
                                 "wars.old: Not a regular file"}),
    [](const auto& info) { return std::string(info.param.label); });

// What a directory holds: each name with its file's content, or "-> target" for a link.
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto name = e.path().filename().string();
        if (e.is_symlink()) {
            out[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            std::ifstream f(e.path(), std::ios::binary);
            out[name] = {std::istreambuf_iterator<char>(f), {}};
        } else {
            out[name] = "(other)";
        }
    }
    return out;
}

// A link planted in the place of one of the log's files, pointing out of the directory (to
// another user's private file, say). It is never followed: the match end is refused with
// the cause, the link and its target stay exactly as they were, and nothing is read from
// the target or written anywhere.
struct LinkCase {
    const char* label;
    const char* link;    // the name that is a link
    const char* target;  // the target's content; nullptr: a dangling link
    bool logThere;       // whether a wars.txt exists besides the link
};

// The log's directory and a private one beside it, for what links point at.
class OutsideDir : public LogDir {
  protected:
    void SetUp() override {
        LogDir::SetUp();
        std::string pattern = (fs::temp_directory_path() / "varnok-private-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        outside = pattern;
    }
    void TearDown() override {
        fs::remove_all(outside);
        LogDir::TearDown();
    }
    fs::path outside;
};

class Link : public OutsideDir, public testing::WithParamInterface<LinkCase> {};

TEST_P(Link, IsNeverFollowed) {
    const auto& c = GetParam();
    const fs::path target = outside / "private";
    if (c.target) {
        std::ofstream(target, std::ios::binary) << c.target;
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    }
    if (c.logThere) put("wars.txt", H + lines(3));
    fs::create_symlink(target, dir / c.link);
    const auto before = listing(dir);
    const auto targetBefore = listing(outside);

    EXPECT_EQ(resultError(dir), std::string(c.link) + ": Is a symbolic link");
    EXPECT_EQ(listing(dir), before);
    EXPECT_EQ(listing(outside), targetBefore);
    if (c.target) {
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Link,
    testing::Values(LinkCase{"LogToAPrivateFile", "wars.txt", "secret\r\n", false},
                    LinkCase{"LogToAnEmptyFile", "wars.txt", "", false},
                    LinkCase{"LogDangling", "wars.txt", nullptr, false},
                    LinkCase{"CopyToAFile", "wars.old", "someone's notes\n", true},
                    LinkCase{"CopyToAnEmptyFile", "wars.old", "", true},
                    LinkCase{"CopyToAFileWithoutLog", "wars.old", "notes\n", false},
                    LinkCase{"CopyDangling", "wars.old", nullptr, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A hard link planted in the place of one of the log's files, a second name of another of
// the player's files: refused as well, and neither file changes, so nothing is written
// through the link nor copied out of the other file into the log.
struct HardLinkCase {
    const char* label;
    const char* link;  // the name that is a second name of the outside file
    bool logThere;     // whether a wars.txt of its own exists besides the link
};

class HardLink : public OutsideDir, public testing::WithParamInterface<HardLinkCase> {};

TEST_P(HardLink, IsRefusedAndBothFilesKept) {
    const auto& c = GetParam();
    const fs::path target = outside / "private";
    std::ofstream(target, std::ios::binary) << "secret\r\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    if (c.logThere) put("wars.txt", H + lines(3));
    fs::create_hard_link(target, dir / c.link);
    const auto before = listing(dir);
    const auto targetBefore = listing(outside);

    EXPECT_EQ(resultError(dir), std::string(c.link) + ": Has other links");
    EXPECT_EQ(listing(dir), before);
    EXPECT_EQ(listing(outside), targetBefore);
    EXPECT_EQ(fs::hard_link_count(target), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HardLink,
                         testing::Values(HardLinkCase{"Log", "wars.txt", false},
                                         HardLinkCase{"CopyBesideALog", "wars.old", true},
                                         HardLinkCase{"CopyWithoutLog", "wars.old", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LogDir, LogOfAnotherUserIsRefusedAndKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the log to another user";
    const std::string before = H + lines(2);
    put("wars.txt", before);
    ASSERT_EQ(::chown((dir / "wars.txt").c_str(), 65534, 65534), 0);
    EXPECT_EQ(resultError(dir), "wars.txt: Owned by another user");
    EXPECT_EQ(get("wars.txt"), before);
    EXPECT_FALSE(has("wars.old"));
}

TEST_F(LogDir, LinkToTheLogInTheCopysPlaceIsRefused) {
    put("wars.txt", H + lines(2));
    fs::create_symlink("wars.txt", dir / "wars.old");
    const auto before = listing(dir);
    EXPECT_EQ(resultError(dir), "wars.old: Is a symbolic link");
    EXPECT_EQ(listing(dir), before);
}

TEST_F(LogDir, LogThatIsADirectoryIsReported) {
    fs::create_directory(dir / "wars.txt");
    EXPECT_THROW(
        {
            try {
                writeResult(dir, newLine);
            } catch (const LogError& e) {
                EXPECT_STREQ(e.what(), "wars.txt: Is a directory");
                throw;
            }
        },
        LogError);
    EXPECT_TRUE(fs::is_directory(dir / "wars.txt"));
    EXPECT_FALSE(has("wars.old"));
}

TEST_F(LogDir, DirectoryThatIsAFileIsReported) {
    put("plain", "x");
    try {
        writeResult(dir / "plain", newLine);
        FAIL() << "no error";
    } catch (const LogError& e) {
        EXPECT_STREQ(e.what(), "wars.txt: Not a directory");
    }
    EXPECT_EQ(get("plain"), "x");
}

// Permission bits do not stop root, so as root the write is made by a child that has given
// its rights up to the unprivileged "nobody" (uid and gid 65534), whose log the files then
// are.
std::string resultErrorWithoutRoot(const fs::path& dir) {
    if (::geteuid() != 0) return resultError(dir);
    for (const auto& e : fs::directory_iterator(dir)) {
        if (::lchown(e.path().c_str(), 65534, 65534) != 0) return "chown failed";
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string text =
            ::setgid(65534) == 0 && ::setuid(65534) == 0 ? resultError(dir) : "cannot drop root";
        if (::write(pipeFds[1], text.data(), text.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TEST_F(LogDir, ReadOnlyDirectoryIsReportedAndTheLogKept) {
    const std::string before = H + lines(2);
    put("wars.txt", before);
    fs::permissions(dir / "wars.txt", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    EXPECT_EQ(resultErrorWithoutRoot(dir), "wars.old: Permission denied");
    EXPECT_EQ(get("wars.txt"), before);
    EXPECT_FALSE(has("wars.old"));
}

// A directory that may be written but not listed cannot be locked; it still keeps its log.
TEST_F(LogDir, UnlistableDirectoryKeepsItsLog) {
    const std::string before = H + lines(2);
    put("wars.txt", before);
    fs::permissions(dir, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                             fs::perms::group_exec | fs::perms::others_write |
                             fs::perms::others_exec);
    EXPECT_EQ(resultErrorWithoutRoot(dir), "");
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(get("wars.txt"), before + newLine + "\r\n");
    EXPECT_FALSE(has("wars.old"));
}

// A write that fails half-way: the file size limit stops writes beyond it for root too.
class SizeLimit {
  public:
    explicit SizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t oldHandler_;
};

TEST_F(LogDir, WriteFailingHalfWayKeepsTheLogAndLeavesNoCopy) {
    const std::string before = H + lines(60);  // well beyond the limit below
    put("wars.txt", before);
    {
        SizeLimit limit(1024);
        try {
            writeResult(dir, newLine);
            FAIL() << "no error";
        } catch (const LogError& e) {
            EXPECT_STREQ(e.what(), "wars.old: File too large");
        }
    }
    EXPECT_EQ(get("wars.txt"), before);
    EXPECT_FALSE(has("wars.old"));
    writeResult(dir, newLine);  // a retry adds the line exactly once
    EXPECT_EQ(get("wars.txt"), before + newLine + "\r\n");
}

TEST_F(LogDir, MergeFailingHalfWayKeepsBothFiles) {
    const std::string log = H + "C v/s D ||| scores: 4 / 4\r\n" + lines(60);
    const std::string copy = H + lines(20).substr(0, 900);  // under the limit, no line end
    put("wars.txt", log);
    put("wars.old", copy);
    {
        SizeLimit limit(1024);
        EXPECT_THROW(writeResult(dir, newLine), LogError);
    }
    EXPECT_EQ(get("wars.txt"), log);
    EXPECT_EQ(get("wars.old"), copy);
}

// Another program holding the log's lock: a match end waits for it, and one that holds it
// for good is reported instead of hanging the program.
TEST_F(LogDir, MatchEndWaitsForTheLockAndGivesUpInTime) {
    const std::string before = H + lines(2);
    put("wars.txt", before);
    const int holder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    try {
        writeResult(dir, newLine, std::chrono::milliseconds(200));
        ADD_FAILURE() << "no error";
    } catch (const LogError& e) {
        EXPECT_STREQ(e.what(), "wars.txt: Locked by another program");
    }
    EXPECT_EQ(get("wars.txt"), before);
    EXPECT_FALSE(has("wars.old"));

    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::flock(holder, LOCK_UN);
    });
    writeResult(dir, newLine, std::chrono::seconds(20));
    release.join();
    ::close(holder);
    EXPECT_EQ(get("wars.txt"), before + newLine + "\r\n");
}

// Programs ending their matches at the same moment in one directory, each many times over:
// one waits for the other, so every line is kept, each program's lines in their order.
TEST_F(LogDir, ProgramsEndingAtTheSameMomentKeepEveryLine) {
    constexpr int programs = 3;
    constexpr int matches = 20;
    const std::string before = H + lines(2000);  // a rewrite that takes a while
    put("wars.txt", before);
    auto lineOf = [](int p, int m) {
        return "P" + std::to_string(p) + " v/s X ||| scores: " + std::to_string(m) + " / 0";
    };
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < programs; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char ch;
            if (::read(start[0], &ch, 1) < 0) ::_exit(2);  // all start when the pipe closes
            for (int m = 0; m < matches; ++m) {
                try {
                    writeResult(dir, lineOf(p, m));
                } catch (const LogError& e) {
                    std::fprintf(stderr, "program %d, match %d: %s\n", p, m, e.what());
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    const std::string log = get("wars.txt");
    ASSERT_TRUE(log.starts_with(before));
    std::vector<std::string> added;
    for (std::size_t at = before.size(); at < log.size();) {
        const std::size_t end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        added.push_back(log.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(added.size(), static_cast<std::size_t>(programs * matches));
    for (int p = 0; p < programs; ++p) {
        std::vector<std::string> own;
        std::copy_if(
            added.begin(), added.end(), std::back_inserter(own),
            [&](const std::string& l) { return l.starts_with(lineOf(p, 0).substr(0, 3)); });
        std::vector<std::string> want;
        for (int m = 0; m < matches; ++m) want.push_back(lineOf(p, m));
        EXPECT_EQ(own, want) << "program " << p;
    }
    EXPECT_FALSE(has("wars.old"));
}

// Large logs, written and checked piece by piece so that the test itself stays small.
// A text repeated count times.
struct Run {
    std::string text;
    std::uint64_t count = 1;
};

// Repeats of a short text, gathered into blocks of about a megabyte.
std::string block(const Run& r, std::uint64_t& repeats) {
    repeats = std::min<std::uint64_t>(r.count, std::max<std::size_t>(1, (1 << 20) / r.text.size()));
    std::string out;
    out.reserve(repeats * r.text.size());
    for (std::uint64_t i = 0; i < repeats; ++i) out += r.text;
    return out;
}

void writeRuns(const fs::path& path, const std::vector<Run>& runs) {
    std::ofstream f(path, std::ios::binary);
    for (const auto& r : runs) {
        std::uint64_t per = 0;
        const std::string b = block(r, per);
        for (std::uint64_t done = 0; done < r.count; done += per) {
            f.write(b.data(),
                    static_cast<std::streamsize>(std::min(per, r.count - done) * r.text.size()));
        }
    }
    ASSERT_TRUE(f.good());
}

// Whether the file holds exactly the runs, in order; on a difference, where it is.
testing::AssertionResult fileHolds(const fs::path& path, const std::vector<Run>& runs) {
    std::ifstream f(path, std::ios::binary);
    std::uint64_t offset = 0;
    std::string got;
    for (const auto& r : runs) {
        std::uint64_t per = 0;
        const std::string b = block(r, per);
        for (std::uint64_t done = 0; done < r.count; done += per) {
            const std::size_t n = std::min(per, r.count - done) * r.text.size();
            got.resize(n);
            f.read(got.data(), static_cast<std::streamsize>(n));
            if (static_cast<std::size_t>(f.gcount()) != n || got.compare(0, n, b, 0, n) != 0) {
                return testing::AssertionFailure()
                       << "differs within " << n << " bytes from " << offset;
            }
            offset += n;
        }
    }
    if (f.peek() != std::char_traits<char>::eof()) {
        return testing::AssertionFailure() << "more than " << offset << " bytes";
    }
    return testing::AssertionSuccess();
}

// The growth of this process's peak resident memory since it was made, in KiB.
class PeakMemory {
  public:
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
        base_ = status("VmRSS:");
    }
    long growthKiB() const { return status("VmHWM:") - base_; }

  private:
    static long status(const std::string& key) {
        std::ifstream f("/proc/self/status");
        for (std::string word; f >> word;) {
            if (word == key && f >> word) return std::stol(word);
        }
        return -1;
    }
    long base_ = 0;
};

// However large the log, a match end reads and writes it piece by piece.
constexpr long memoryBoundKiB = 16 * 1024;

struct LargeCase {
    const char* label;
    std::vector<Run> log;   // empty: no wars.txt
    std::vector<Run> copy;  // empty: no wars.old
    std::vector<Run> after;
};

class Large : public LogDir, public testing::WithParamInterface<LargeCase> {};

TEST_P(Large, TakesBoundedMemory) {
    const auto& c = GetParam();
    if (!c.log.empty()) writeRuns(dir / "wars.txt", c.log);
    if (!c.copy.empty()) writeRuns(dir / "wars.old", c.copy);
    const PeakMemory peak;
    writeResult(dir, newLine);
    EXPECT_LT(peak.growthKiB(), memoryBoundKiB);
    EXPECT_GE(peak.growthKiB(), 0) << "no memory figures";
    EXPECT_TRUE(fileHolds(dir / "wars.txt", c.after));
    EXPECT_FALSE(has("wars.old"));
}

const std::string R = "Match v/s X ||| scores: 1 / 0\r\n";
const std::string own = "C v/s D ||| scores: 4 / 4";

INSTANTIATE_TEST_SUITE_P(
    Cases, Large,
    testing::Values(
        // 64 MB of result lines.
        LargeCase{"Log", {{H}, {R, 2'000'000}}, {}, {{H}, {R, 2'000'000}, {newLine + "\r\n"}}},
        // 32 MB of bare line feeds: 32 million empty lines, each written as CR LF.
        LargeCase{
            "BareLineFeeds", {{"\n", 32'000'000}}, {}, {{"\r\n", 32'000'000}, {newLine + "\r\n"}}},
        // A leftover copy and a log that each hold lines of their own, 16 MB apiece.
        LargeCase{"LeftoverMerged",
                  {{"VARNOK WARS LOG\n"}, {own + "\n", 600'000}},
                  {{H}, {R, 500'000}},
                  {{H}, {R, 500'000}, {own + "\r\n", 600'000}, {newLine + "\r\n"}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ResultLine, IsNamesScoresAndTheNetMark) {
    struct Case {
        const char* label;
        std::string name1, name2;
        int score1, score2;
        bool net1, net2;
        std::string line;
    } cases[] = {
        {"Default", "Player 1", "AI-30", 3, 5, false, false,
         "Player 1 v/s AI-30 ||| scores: 3 / 5"},
        {"NobodyScored", "Player 1", "Player 2", 0, 0, false, false,
         "Player 1 v/s Player 2 ||| scores: 0 / 0"},
        {"NetPlayer1", "A", "B", 1, 0, true, false, "A v/s B ||| scores: 1 / 0 -=NET-WAR=-"},
        {"NetPlayer2", "A", "B", 10, 12, false, true, "A v/s B ||| scores: 10 / 12 -=NET-WAR=-"},
        {"TwentyCharactersAndBlanks", "  twenty characters ", "abcdefghijklmnopqrst", 2, 1, false,
         false, "  twenty characters  v/s abcdefghijklmnopqrst ||| scores: 2 / 1"},
        {"EmptyNames", "", "", 0, 0, false, false, " v/s  ||| scores: 0 / 0"},
        {"NegativeAndLargeScores", "A", "B", -1, 2147483647, false, false,
         "A v/s B ||| scores: -1 / 2147483647"},
        {"SingleByteNames", "J\xFCrgen", "\xC5sa", 0, 1, false, false,
         "J\xFCrgen v/s \xC5sa ||| scores: 0 / 1"},
        {"OverlongNameCutSoSeparatorsSurvive", "abcdefghijklmnopqrstuvwxyz", "B", 0, 0, false,
         false, "abcdefghijklmnopqrst v/s B ||| scores: 0 / 0"},
        {"LineBreakInName", "a\r\nb", "c", 0, 0, false, false, "a??b v/s c ||| scores: 0 / 0"},
    };
    for (const auto& c : cases) {
        MatchState match;
        match.player(1).name = c.name1;
        match.player(2).name = c.name2;
        match.player(1).score = c.score1;
        match.player(2).score = c.score2;
        match.player(1).net = c.net1;
        match.player(2).net = c.net2;
        EXPECT_EQ(resultLine(match), c.line) << c.label;
    }
}

}  // namespace
}  // namespace varnok
