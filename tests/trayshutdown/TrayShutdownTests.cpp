// The broker's shutdown message to the tray: each end checks the other by
// the kernel's peer credentials, and the tray takes only the exact message.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"
#include "platform/trayshutdown/OmbrixTrayShutdown.h"

using ombrix::platform::trayshutdown::CTrayShutdownListener;
using ombrix::platform::trayshutdown::kTrayShutdownMessage;
using ombrix::platform::trayshutdown::SendTrayShutdown;
using ombrix::platform::trayshutdown::TrayShutdownPath;

namespace {

using namespace ombrix::platform;
using namespace std::chrono_literals;
using ombrix::test::kNobodyGroup;
using ombrix::test::kNobodyUser;
namespace fs = std::filesystem;

// Sends raw bytes as a stand-in for a broker that says something else.
void SendRaw(const std::string& path, const std::string& bytes)
{
    // SOCK_SEQPACKET keeps message boundaries, so the bytes of one send arrive as one record and a
    // message that is too short or too long stays recognisable.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most its size minus one is copied, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char answer = 0;
        // The wait ends with an answer, with the listener's close or after two seconds; the result
        // is ignored because the tests judge by what Receive returns.
        timeval limit {2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        (void)::recv(fd, &answer, 1, 0);
    }
    ::close(fd);
}

TEST(TrayShutdownPath, IsInTheUsersRuntimeFolder)
{
    EXPECT_EQ(TrayShutdownPath("/run/user/1000", 1000), "/run/user/1000/ombrix/OmbrixStudentTray");
    // An empty or relative runtime folder is not used: the path is then built from the user id, so
    // 1001 gives /run/user/1001.
    EXPECT_EQ(TrayShutdownPath("", 1001), "/run/user/1001/ombrix/OmbrixStudentTray");
    EXPECT_EQ(TrayShutdownPath("relative/dir", 1002), "/run/user/1002/ombrix/OmbrixStudentTray");
}

class TrayChannel : public ::testing::Test {
protected:
    // The "ombrix" folder is only named here, not made: Open has to create it, unless a test does
    // so first.
    void SetUp() override { m_path = (m_dir.Path() / "ombrix" / "OmbrixStudentTray").string(); }

    ombrix::test::CTempDir m_dir;
    std::string m_path;
};

TEST_F(TrayChannel, TheExactMessageFromTheBrokersUserIsTakenAndConfirmed)
{
    CTrayShutdownListener listener;
    ASSERT_EQ(listener.Open(m_path), 0);
    // The mask leaves the nine permission bits and the set-id and sticky bits, so the folder must
    // be exactly 0700.
    EXPECT_EQ(fs::status(fs::path(m_path).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    int sent = -1;
    // Sending needs its own thread, since it waits for the confirmation that Receive gives on this
    // one; "sent" is read only after the join.
    std::thread broker([&] { sent = SendTrayShutdown(m_path, ::geteuid(), 5000ms); });
    EXPECT_EQ(listener.Receive(::geteuid(), 5000ms), 0);
    broker.join();
    EXPECT_EQ(sent, 0);
}

TEST_F(TrayChannel, AnythingButTheExactMessageIsRefused)
{
    CTrayShutdownListener listener;
    ASSERT_EQ(listener.Open(m_path), 0);
    const std::string exact = kTrayShutdownMessage;
    // One byte short, one byte too many, a different word, and the first 35 characters with a 6
    // after them.
    for (const std::string& bytes : {exact.substr(0, exact.size() - 1), exact + "!", std::string("close"),
                                     exact.substr(0, 35) + "6"}) {
        std::thread sender([&] { SendRaw(m_path, bytes); });
        EXPECT_EQ(listener.Receive(::geteuid(), 5000ms), EBADMSG) << bytes;
        sender.join();
    }
    // The same listener has outlived four refusals, and no connection is left queued.
    EXPECT_EQ(listener.Receive(::geteuid(), 100ms), ETIMEDOUT);
}

TEST_F(TrayChannel, NoSenderButRootOrTheBrokersUserAndNoListenerButTheSessionUser)
{
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "checking other users' peers needs root";
    }
    // The tray listens as root here: a broker for user 65534 will not talk to it.
    CTrayShutdownListener listener;
    ASSERT_EQ(listener.Open(m_path), 0);
    // No Receive runs yet: the connection completes in the listen queue and stays there for the
    // next Receive.
    EXPECT_EQ(SendTrayShutdown(m_path, kNobodyUser, 2000ms), EACCES);
    // That broker connected, looked and left without a word.
    EXPECT_EQ(listener.Receive(0, 2000ms), EBADMSG);

    // User 65534 is neither root nor the broker's user (root is here).
    fs::permissions(fs::path(m_path).parent_path(), fs::perms::all);
    ::chmod(m_path.c_str(), 0666);
    ::chmod(m_dir.Path().c_str(), 0755);
    // The modes are widened only after Open, which refuses such a folder, so that the child can
    // reach the socket and be turned down for its user alone.
    const pid_t child = ombrix::test::ForkAsUser(kNobodyUser, kNobodyGroup,
                                                 [&] { SendTrayShutdown(m_path, 0, 2000ms); });
    EXPECT_EQ(listener.Receive(0, 5000ms), EACCES);
    EXPECT_EQ(ombrix::test::WaitForChild(child), 0);
}

TEST_F(TrayChannel, AFolderOthersMayWriteToIsRefused)
{
    fs::create_directories(fs::path(m_path).parent_path());
    fs::permissions(fs::path(m_path).parent_path(), fs::perms::all);
    CTrayShutdownListener listener;
    EXPECT_EQ(listener.Open(m_path), EPERM);
    // The refused Open left no socket at the path, hence ENOENT.
    EXPECT_EQ(SendTrayShutdown(m_path, ::geteuid(), 500ms), ENOENT);
}

}  // namespace
