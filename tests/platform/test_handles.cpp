// The file descriptor handle closes what it holds exactly once, on every path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/Handles.h"

namespace varnok {
namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(Fd, ClosesWhenItGoesAndWhenItTakesAnother) {
    Pipe p = Pipe::make(O_CLOEXEC);
    ASSERT_TRUE(p.read.open() && p.write.open());
    const int r = p.read.get(), w = p.write.get();
    {
        Fd moved(std::move(p.read));
        EXPECT_FALSE(p.read.open());
        EXPECT_TRUE(isOpen(r));
        moved = std::move(p.write);  // the read end closes, the write end moves in
        EXPECT_FALSE(isOpen(r));
        EXPECT_EQ(moved.get(), w);
    }
    EXPECT_FALSE(isOpen(w));
}

TEST(Fd, ReleasedIsLeftOpenAndResetToItselfKeepsIt) {
    Pipe p = Pipe::make(0);
    const int r = p.read.release();
    p.read = Fd();
    EXPECT_TRUE(isOpen(r));
    p.write.reset(p.write.get());
    EXPECT_TRUE(p.write.open());
    EXPECT_TRUE(isOpen(p.write.get()));
    ::close(r);
}

}  // namespace
}  // namespace varnok
