#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/base/OmbrixUniqueFd.h"
#include "platform/base/OmbrixWriteAll.h"

using ombrix::platform::base::CUniqueFd;
using ombrix::platform::base::WriteAll;

namespace {

// Everything the other end receives until it is closed.
std::string ReadToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

// More than a pipe or socket buffer holds, so the writes come in parts.
TEST(WriteAll, EveryByteReachesAPipeAndASocket)
{
    std::string text(1 << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(i * 7 + i / 251);
    }
    const struct Case {
        const char* what;
        bool bSocket;
    } cases[] = {{"pipe", false}, {"socket", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fds[2] = {-1, -1};
        ASSERT_EQ(c.bSocket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) : ::pipe2(fds, O_CLOEXEC), 0);
        CUniqueFd reader(fds[0]);
        CUniqueFd writer(fds[1]);
        std::string received;
        std::thread reading([&] { received = ReadToEnd(reader.Get()); });
        EXPECT_TRUE(ombrix::platform::base::WriteAll(writer.Get(), text));
        writer.Reset();
        reading.join();
        EXPECT_TRUE(received == text) << received.size() << " bytes of " << text.size();
    }
}

// A socket whose reader left is an error, not a SIGPIPE that ends the process.
TEST(WriteAll, AGoneReaderOrABadDescriptorFails)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    CUniqueFd writer(fds[1]);
    ::close(fds[0]);
    EXPECT_FALSE(ombrix::platform::base::WriteAll(writer.Get(), "hello"));
    EXPECT_FALSE(ombrix::platform::base::WriteAll(-1, "hello"));
    EXPECT_TRUE(ombrix::platform::base::WriteAll(-1, "")) << "nothing to write";
}
