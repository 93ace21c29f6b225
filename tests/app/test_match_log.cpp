#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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
        // The classic rewrite renamed the log away, then failed before or while copying it.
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
        LeftoverCase{"CopyEmpty", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n", "", H + L1},
        LeftoverCase{"SameContent", "VARNOK WARS LOG\r\nA v/s B ||| scores: 1 / 0\r\n", H + L1,
                     H + L1},
        // Lines were logged after the classic program lost the old ones: keep both.
        LeftoverCase{"BothHoldTheirOwnLines", "VARNOK WARS LOG\r\nC v/s D ||| scores: 4 / 4\r\n",
                     H + L1 + L2, H + L1 + L2 + L3},
        LeftoverCase{"OwnLinesWithoutHeader", "C v/s D ||| scores: 4 / 4\r\n", H + L1, H + L1 + L3},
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
                    ObstacleCase{
                        "CopyIsAFullDevice",
                        [](const fs::path& d) { fs::create_symlink("/dev/full", d / "wars.old"); },
                        "wars.old: Not a regular file"},
                    ObstacleCase{"CopyIsADanglingLinkIntoAFile",
                                 [](const fs::path& d) {
                                     fs::create_symlink(d / "wars.txt" / "x", d / "wars.old");
                                 },
                                 "wars.old: Not a directory"}),
    [](const auto& info) { return std::string(info.param.label); });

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

// The error text writeResult gave, or "" when it succeeded.
std::string resultError(const fs::path& dir) {
    try {
        writeResult(dir, newLine);
        return "";
    } catch (const LogError& e) {
        return e.what();
    }
}

// Permission bits do not stop root, so as root the write is made by a child that has given
// its rights up to the unprivileged "nobody" (uid and gid 65534).
std::string resultErrorWithoutRoot(const fs::path& dir) {
    if (::geteuid() != 0) return resultError(dir);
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
        MatchState st;
        st.player(1).name = c.name1;
        st.player(2).name = c.name2;
        st.player(1).score = c.score1;
        st.player(2).score = c.score2;
        st.player(1).net = c.net1;
        st.player(2).net = c.net2;
        EXPECT_EQ(resultLine(st), c.line) << c.label;
    }
}

}  // namespace
}  // namespace varnok
