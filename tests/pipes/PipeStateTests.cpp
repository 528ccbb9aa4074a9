#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "pipes/CServerNamedPipe.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "tests/pipes/PipeTestFixture.h"
#include "pipes/StudentPipeMessage.h"

using ombrix::pipes::CClientNamedPipe;
using ombrix::pipes::CServerNamedPipe;
using ombrix::pipes::IPipeMessageCallback;

namespace fs = std::filesystem;
namespace win32 = ombrix::win32;
using ombrix::test::CLatch;
using ombrix::test::WaitUntil;

namespace {

struct Call {
    std::uint32_t id;
    std::uint32_t size;
    std::vector<std::uint8_t> data;
};

// Answers each request with its id + 1000 and records it; can hold a request
// until released.
class CRecordingOwner : public IPipeMessageCallback {
public:
    std::uint32_t OnMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                            std::uint32_t received) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({id, size, std::vector<std::uint8_t>(data, data + received)});
        }
        if (m_bHold) {
            m_entered.Set();
            m_release.Wait();
        }
        return id + 1000;
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    std::atomic<bool> m_bHold{false};
    CLatch m_entered;
    CLatch m_release;

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// A server whose session lookup can be made to throw on the listening thread.
class CFailingServer : public CServerNamedPipe {
public:
    using CServerNamedPipe::CServerNamedPipe;
    ~CFailingServer() override { Close(); }
    bool GetLogonSid(ombrix::platform::login::LoginIdentity& sid) override
    {
        if (m_bThrow) {
            throw std::runtime_error("session lookup failed");
        }
        return CServerNamedPipe::GetLogonSid(sid);
    }
    std::atomic<bool> m_bThrow{false};
};

std::size_t ThreadCount()
{
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

class PipeServerState : public ombrix::test::PipeFolder {
protected:
    // One request on the test pipe: the transport code, the reply in `reply`.
    static std::uint32_t Send(std::uint32_t id, std::uint32_t& reply, std::uint32_t size = 0,
                              const std::uint8_t* data = nullptr)
    {
        CClientNamedPipe client(u"S", u"T");
        return client.SendMessageW(id, size, data, reply);
    }

    // A client connected to the test pipe that writes nothing; -1 on failure.
    int ConnectRaw() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, PathOf("TS").c_str());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // One message, waited for up to the test deadline; its length, or -1.
    static ssize_t ReceiveWithin(int fd, std::uint8_t* buffer, std::size_t size)
    {
        pollfd readable{fd, POLLIN, 0};
        const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(ombrix::test::kTestDeadline);
        if (::poll(&readable, 1, static_cast<int>(deadline.count())) != 1) {
            return -1;
        }
        return ::recv(fd, buffer, size, 0);
    }

    static constexpr std::uint32_t kUntouched = 0xDEADBEEF;
    std::shared_ptr<CRecordingOwner> m_owner = std::make_shared<CRecordingOwner>();
};

TEST_F(PipeServerState, ListenTwiceKeepsOneThreadAndCloseIsHarmlessWhenIdle)
{
    CServerNamedPipe server(m_owner, true, 512, 512);
    EXPECT_TRUE(server.Close()) << "nothing to close";
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    const std::size_t listening = ThreadCount();
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    EXPECT_EQ(ThreadCount(), listening) << "no second thread";
    EXPECT_TRUE(server.IsListening());
    EXPECT_EQ(server.GetPipePath(), PathOf("TS"));

    struct stat st {};
    ASSERT_EQ(::lstat(PathOf("TS").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    std::uint32_t reply = 0;
    EXPECT_EQ(Send(9, reply), 0u);
    EXPECT_EQ(reply, 1009u);

    // Close while the thread waits for a client: woken by its event, not by
    // a request, so the owner hears nothing.
    EXPECT_TRUE(server.Close());
    EXPECT_FALSE(server.IsListening());
    EXPECT_EQ(ThreadCount(), listening - CServerNamedPipe::kServingThreads) << "every serving thread has ended";
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf("TS")))) << "the pipe goes with the server";
    EXPECT_TRUE(server.Close());
    EXPECT_EQ(m_owner->Calls().size(), 1u);

    // And it listens again.
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    EXPECT_EQ(Send(4, reply), 0u);
    EXPECT_EQ(reply, 1004u);
}

TEST_F(PipeServerState, CloseLetsTheRequestInHandFinish)
{
    CServerNamedPipe server(m_owner, true, 512, 512);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    m_owner->m_bHold = true;
    std::uint32_t transport = 99;
    std::uint32_t reply = 0;
    std::thread client([&] { transport = Send(5, reply); });
    ASSERT_TRUE(m_owner->m_entered.Wait());

    CLatch closed;
    std::thread closer([&] {
        EXPECT_TRUE(server.Close());
        closed.Set();
    });
    EXPECT_FALSE(closed.Wait(std::chrono::milliseconds(100))) << "Close waits for the request";
    m_owner->m_release.Set();
    client.join();
    closer.join();
    EXPECT_EQ(transport, 0u);
    EXPECT_EQ(reply, 1005u);
    EXPECT_FALSE(server.IsListening());
}

TEST_F(PipeServerState, AThreadThatDiesIsSeenAndListenStartsAnother)
{
    ombrix::platform::logging::CLogCapture log;
    CFailingServer server(m_owner, true, 512, 512);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    server.m_bThrow = true;

    std::uint32_t reply = 0;
    EXPECT_EQ(Send(1, reply), win32::kErrorBrokenPipe) << "closed on, with no reply";
    ASSERT_TRUE(WaitUntil([&] { return !server.IsListening(); }));
    EXPECT_TRUE(log.HasPrefix("Exception caught: {CServerNamedPipe", 3));
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf("TS")))) << "no queue is left that nobody reads";

    server.m_bThrow = false;
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    EXPECT_TRUE(server.IsListening());
    EXPECT_EQ(Send(2, reply), 0u);
    EXPECT_EQ(reply, 1002u);
    ASSERT_EQ(m_owner->Calls().size(), 1u);
}

TEST_F(PipeServerState, ListenReportsAPipeItCannotCreate)
{
    ombrix::platform::logging::CLogCapture log;
    CServerNamedPipe server(m_owner, true, 512, 512);
    struct Case {
        const char* what;
        const char16_t* prefix;
        std::function<void()> prepare;
        const char* line;
    };
    const std::string folder = Folder();
    const Case cases[] = {
        {"a name with a slash", u"../T", [] {}, "CServerNamedPipe::Listen - failed to create pipe name"},
        {"a name too long for a socket",
         u"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT"
         u"T",
         [] {}, "CServerNamedPipe::Listen - failed to create pipe name"},
        {"the folder is a file", u"T",
         [&] {
             ombrix::platform::localpipe::SetPipeRuntimeDirectory(folder + "/file");
             std::ofstream(folder + "/file") << "x";
         },
         "CServerNamedPipe::Create - failed to create named pipe"},
        {"others may write to the folder", u"T",
         [&] {
             fs::create_directory(folder + "/open");
             fs::permissions(folder + "/open", fs::perms::all);
             ombrix::platform::localpipe::SetPipeRuntimeDirectory(folder + "/open");
         },
         "CServerNamedPipe::Create - failed to create named pipe"},
        {"a plain file where the socket goes", u"T",
         [&] {
             ombrix::platform::localpipe::SetPipeRuntimeDirectory(folder);
             std::ofstream(folder + "/TS") << "x";
         },
         "CServerNamedPipe::Create - failed to create named pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        c.prepare();
        EXPECT_FALSE(server.Listen(u"S", c.prefix));
        EXPECT_FALSE(server.IsListening());
        EXPECT_TRUE(log.HasPrefix(c.line, 3));
    }
    // A socket left behind by a server that died is replaced.
    fs::remove(folder + "/TS");
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder + "/TS").c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    std::uint32_t reply = 0;
    EXPECT_EQ(Send(3, reply), 0u);
    EXPECT_EQ(reply, 1003u);
}

TEST_F(PipeServerState, ClientsThatSendNothingDoNotHoldUpTheOthers)
{
    ombrix::platform::logging::CLogCapture log;
    CServerNamedPipe server(m_owner, true, 512, 512);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    constexpr int kSilent = 5;
    std::vector<int> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(ConnectRaw());
        ASSERT_GE(silent.back(), 0);
    }

    // Served while the silent ones are still held: none has its answer yet.
    std::uint32_t reply = 0;
    EXPECT_EQ(Send(6, reply), 0u);
    EXPECT_EQ(reply, 1006u);
    for (const int fd : silent) {
        std::uint8_t answer[8];
        EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_DONTWAIT), -1) << "already answered";
        EXPECT_EQ(errno, EAGAIN);
    }
    // Each is then given up on, and told so.
    for (const int fd : silent) {
        std::uint8_t answer[8] = {};
        EXPECT_EQ(ReceiveWithin(fd, answer, sizeof answer), 4);
        EXPECT_EQ(ombrix::platform::base::GetU32(answer), win32::kErrorTimeout);
        ::close(fd);
    }
    EXPECT_EQ(log.Count("CServerNamedPipe::ReadMessage - no request from the client in time", 2),
              static_cast<std::size_t>(kSilent));
    EXPECT_EQ(m_owner->Calls().size(), 1u);
}

// While the owner is busy with one request, another client hears after its
// wait that the pipe is busy, and its request never reaches the owner.
TEST_F(PipeServerState, ASecondClientBehindABusyOwnerHearsBusy)
{
    CServerNamedPipe server(m_owner, true, 512, 512);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    m_owner->m_bHold = true;
    std::uint32_t firstTransport = 99;
    std::uint32_t firstReply = 0;
    std::thread first([&] { firstTransport = Send(5, firstReply); });
    ASSERT_TRUE(m_owner->m_entered.Wait());
    m_owner->m_bHold = false;

    std::uint32_t secondTransport = 99;
    std::uint32_t secondReply = kUntouched;
    CLatch secondDone;
    std::thread second([&] {
        secondTransport = Send(6, secondReply);
        secondDone.Set();
    });
    const bool heardBeforeTheFirstEnded = secondDone.Wait();
    m_owner->m_release.Set();
    first.join();
    second.join();

    EXPECT_TRUE(heardBeforeTheFirstEnded) << "the second client waited for the first request";
    EXPECT_EQ(secondTransport, win32::kErrorPipeBusy);
    EXPECT_EQ(secondReply, kUntouched);
    EXPECT_EQ(firstTransport, 0u);
    EXPECT_EQ(firstReply, 1005u);

    std::uint32_t reply = 0;
    EXPECT_EQ(Send(7, reply), 0u);
    EXPECT_EQ(reply, 1007u);
    const auto calls = m_owner->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 5u);
    EXPECT_EQ(calls[1].id, 7u);
}

// An owner that holds its server and lets go of itself while its request is
// handled ends, with the server, on the serving thread: the client still gets
// its answer, the pipe goes, and every thread ends.
TEST_F(PipeServerState, AnOwnerReleasedDuringItsRequestTakesTheServerWithIt)
{
    struct CServingOwner : CRecordingOwner {
        std::unique_ptr<CServerNamedPipe> m_spServer;
    };
    // A sanitizer's own thread starts with the process's first other thread.
    std::thread([] {}).join();
    const std::size_t idle = ThreadCount();
    auto spOwner = std::make_shared<CServingOwner>();
    spOwner->m_spServer = std::make_unique<CServerNamedPipe>(spOwner, true, 512, 512);
    ASSERT_TRUE(spOwner->m_spServer->Listen(u"S", u"T"));
    spOwner->m_bHold = true;
    std::uint32_t transport = 99;
    std::uint32_t reply = 0;
    std::thread client([&] { transport = Send(5, reply); });
    ASSERT_TRUE(spOwner->m_entered.Wait());

    const std::weak_ptr<CServingOwner> wpOwner = spOwner;
    CRecordingOwner& held = *spOwner;
    spOwner.reset();  // the serving thread holds the last reference now
    held.m_release.Set();
    client.join();
    EXPECT_EQ(transport, 0u);
    EXPECT_EQ(reply, 1005u);
    EXPECT_TRUE(WaitUntil([&] { return wpOwner.expired(); }));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == idle; })) << "every serving thread has ended";
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf("TS"))));

    // The pipe is free for the next server.
    CServerNamedPipe next(m_owner, true, 512, 512);
    ASSERT_TRUE(next.Listen(u"S", u"T"));
    EXPECT_EQ(Send(8, reply), 0u);
    EXPECT_EQ(reply, 1008u);
}

TEST_F(PipeServerState, RequestsFromManyThreadsAreServedOneByOne)
{
    CServerNamedPipe server(m_owner, true, 512, 512);
    ASSERT_TRUE(server.Listen(u"S", u"T"));
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::uint32_t id = static_cast<std::uint32_t>(t * 100 + i + 1);
                const std::uint8_t payload[4] = {static_cast<std::uint8_t>(t), 0, 0, static_cast<std::uint8_t>(i)};
                std::uint32_t reply = 0;
                if (Send(id, reply, sizeof payload, payload) == 0 && reply == id + 1000) {
                    ++good;
                }
            }
        });
    }
    for (auto& c : clients) {
        c.join();
    }
    EXPECT_EQ(good.load(), kThreads * kEach);
    const auto calls = m_owner->Calls();
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(kThreads * kEach));
    for (const auto& call : calls) {
        EXPECT_EQ(call.size, 4u);
        EXPECT_EQ(call.data.size(), 4u);
        EXPECT_EQ(call.id, call.data[0] * 100u + call.data[3] + 1u);
    }
}

using PipeNaming = ombrix::test::PipeFolder;

TEST_F(PipeNaming, ThePipeIsNamedByThePrefixOrTheLoginFollowedByTheName)
{
    using ombrix::platform::login::LoginIdentityText;
    const std::string login = LoginIdentityText(ombrix::platform::login::CurrentLoginIdentity());
    struct Case {
        const char16_t* name;
        const char16_t* prefix;
        std::string expected;  // "": refused
    };
    const Case cases[] = {
        {u"S", u"X", "XS"},   {u"S", nullptr, login + "S"}, {nullptr, nullptr, login}, {u"S", u"", "S"},
        {nullptr, u"X", "X"}, {u"S", u"a/b", ""},           {nullptr, u"..", ""},      {nullptr, u"", ""},
    };
    for (const auto& c : cases) {
        CClientNamedPipe client(c.name, c.prefix);
        EXPECT_EQ(client.GetPipeName(), c.expected);
        EXPECT_EQ(client.GetPipePath(), c.expected.empty() ? "" : PathOf(c.expected));
    }

    // The login: the user and session the kernel's audit records keep, or the
    // real user alone outside any login.
    EXPECT_EQ(LoginIdentityText({1000, 3}), "u1000-s3");
    EXPECT_EQ(LoginIdentityText({0, ombrix::platform::login::kUnknownLoginSession}), "u0");
    std::ifstream loginUid("/proc/self/loginuid");
    std::string text;
    if (!(loginUid >> text) || text == "4294967295") {
        EXPECT_EQ(login, "u" + std::to_string(::getuid()));
    }
}

// A program a broker started for another login is told that login; it is
// believed only as exactly the text of an identity of its own user.
TEST(LoginIdentityTold, IsTakenOnlyForTheProcesssOwnUser)
{
    using ombrix::platform::login::CurrentLoginIdentity;
    using ombrix::platform::login::LoginIdentityText;
    const std::string own = "u" + std::to_string(::getuid());
    const std::string kernel = [] {
        ::unsetenv("OMBRIX_LOGIN_IDENTITY");
        return LoginIdentityText(CurrentLoginIdentity());
    }();
    struct Case {
        std::string told;
        std::string expected;
    };
    const Case cases[] = {
        {own + "-s42", own + "-s42"},
        {own, own},
        {"u" + std::to_string(::getuid() + 1) + "-s42", kernel},  // another user's
        {own + "-s", kernel},
        {own + "-s042", kernel},
        {own + "-s4294967295", kernel},
        {own + "x", kernel},
        {"u", kernel},
        {"", kernel},
        {"u0" + own.substr(1), kernel},  // a leading zero
    };
    for (const auto& c : cases) {
        ::setenv("OMBRIX_LOGIN_IDENTITY", c.told.c_str(), 1);
        EXPECT_EQ(LoginIdentityText(CurrentLoginIdentity()), c.expected) << c.told;
    }
    ::unsetenv("OMBRIX_LOGIN_IDENTITY");
}

}  // namespace
