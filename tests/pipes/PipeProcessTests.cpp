#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "pipes/CServerNamedPipe.h"
#include "tests/support/OmbrixChildProcess.h"
#include "platform/base/OmbrixHexText.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixRunAs.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "tests/pipes/PipeTestFixture.h"

using ombrix::pipes::CClientNamedPipe;
using ombrix::pipes::CServerNamedPipe;
using ombrix::pipes::IPipeMessageCallback;

namespace fs = std::filesystem;
namespace win32 = ombrix::win32;
using ombrix::test::CChildProcess;

namespace {

constexpr std::uint32_t kMarker = 999;
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

std::vector<std::uint8_t> Payload(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// The test server in a process of its own, serving the pipe "TS" of the
// test's folder; the test process is the client.
class PipeBetweenProcesses : public ombrix::test::PipeFolder {
protected:
    bool StartServer(CChildProcess& server, const std::vector<std::string>& args = {}, const std::string& prefix = "T")
    {
        std::vector<std::string> argv = {OMBRIX_PIPE_TEST_SERVER, "--prefix", prefix};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string line;
        return server.Start(argv, {"OMBRIX_RUNTIME_DIR=" + Folder()}) && server.ReadUntil("listening", line);
    }

    // The requests the server's owner was handed since the last look, told
    // apart from later ones by a marker request.
    static std::vector<std::string> CallsSinceLastLook(CChildProcess& server)
    {
        std::uint32_t reply = 0;
        EXPECT_EQ(CClientNamedPipe(u"S", u"T").SendMessageW(kMarker, 0, nullptr, reply), 0u);
        std::vector<std::string> calls;
        std::string line;
        while (server.ReadLine(line) && line.rfind("call " + std::to_string(kMarker) + " ", 0) != 0) {
            calls.push_back(line);
        }
        return calls;
    }

    // Request 1 on the test pipe, with the client's log line for a failure.
    static std::uint32_t SendOne(std::uint32_t& reply)
    {
        return CClientNamedPipe(u"S", u"T").SendMessageW(1, 0, nullptr, reply);
    }
    static std::string FailureLine(std::uint32_t code, int attempts)
    {
        return "CClientNamedPipe::sendMessage[1] - CallNamedPipe failed with error code " + std::to_string(code) +
               " after " + std::to_string(attempts) + " attempts";
    }

    static std::string Tool(const std::vector<std::string>& args, const std::string& folder)
    {
        std::vector<std::string> argv = {OMBRIX_PIPE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        ombrix::test::RunProgram(argv, &output,
                                 {"OMBRIX_RUNTIME_DIR=" + folder, "OMBRIX_BROKER_UID=" + std::to_string(::geteuid())});
        return output;
    }
};

TEST_F(PipeBetweenProcesses, EachOutcomeHasItsTransportCode)
{
    CChildProcess server;
    ASSERT_TRUE(StartServer(server, {"--reply", "7"}));
    const auto p504 = Payload(504);
    const auto p505 = Payload(505);
    const auto p592 = Payload(592);
    const std::uint8_t language[] = {'F', 0, 'r', 0, 0, 0};
    struct Case {
        const char* what;
        std::function<std::uint32_t(std::uint32_t&)> send;
        std::uint32_t transport;
        std::uint32_t reply;  // kUntouched: left as it was
        std::vector<std::string> calls;
        const char* line;  // a log line the client writes, or nullptr
    };
    const Case cases[] = {
        {"id 0 is refused before the pipe",
         [](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(0, 0, nullptr, r); },
         win32::kErrorInvalidData,
         kUntouched,
         {},
         "CClientNamedPipe::SendMessageW - invalid message data"},
        {"a size without data",
         [](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(5, 4, nullptr, r); },
         win32::kErrorInvalidData,
         kUntouched,
         {},
         nullptr},
        {"a request of 4 bytes",
         [](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(1, 0, nullptr, r); },
         0,
         7,
         {"call 1 0 0 "},
         nullptr},
        {"a payload",
         [&](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(2, sizeof language, language, r); },
         0,
         7,
         {"call 2 6 6 460072000000"},
         nullptr},
        {"504 bytes fit",
         [&](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(3, 504, p504.data(), r); },
         0,
         7,
         {"call 3 504 504 " + ombrix::platform::base::HexText(p504)},
         nullptr},
        {"505 bytes do not",
         [&](auto& r) { return CClientNamedPipe(u"S", u"T").SendMessageW(3, 505, p505.data(), r); },
         win32::kErrorInsufficientBuffer,
         kUntouched,
         {},
         "CClientNamedPipe::sendMessage - message is larger than input buffer"},
        {"no room for a reply",
         [](auto& r) { return CClientNamedPipe(u"S", u"T", 512, 2).SendMessageW(1, 0, nullptr, r); },
         win32::kErrorInsufficientBuffer,
         kUntouched,
         {},
         "CClientNamedPipe::sendMessage - not enought output buffer"},
        {"no pipe path",
         [](auto& r) { return CClientNamedPipe(u"S", u"../T").SendMessageW(1, 0, nullptr, r); },
         win32::kErrorBrokenPipe,
         kUntouched,
         {},
         "CClientNamedPipe::sendMessage - null pipe name"},
        {"600 bytes are more than the server reads",
         [&](auto& r) { return CClientNamedPipe(u"S", u"T", 1024, 512).SendMessageW(4, 592, p592.data(), r); },
         0,
         win32::kErrorMoreData,
         {},
         nullptr},
        {"the reserved id is answered without the owner",
         [](auto& r) { return CClientNamedPipe(u"S", u"T").sendMessage(0, 0, nullptr, &r); },
         0,
         0,
         {},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ombrix::platform::logging::CLogCapture log;
        std::uint32_t reply = kUntouched;
        EXPECT_EQ(c.send(reply), c.transport);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(CallsSinceLastLook(server), c.calls);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Has(c.line, 3));
        }
    }

    // The tool is a client like any other.
    EXPECT_EQ(Tool({"--prefix", "T", "6", "--dword", "1"}, Folder()), "transport 0 reply 7\n");
    EXPECT_EQ(Tool({"--prefix", "T", "2", "--text", "Fr"}, Folder()), "transport 0 reply 7\n");
    EXPECT_EQ(
        Tool({"--prefix", "T", "--in-size", "1024", "4", "--hex", ombrix::platform::base::HexText(p592)}, Folder()),
        "transport 0 reply 234\n");
    EXPECT_EQ(CallsSinceLastLook(server), (std::vector<std::string>{"call 6 4 4 01000000", "call 2 6 6 460072000000"}));

    // Requests as a careless or hostile client might write them: the owner
    // learns the size claimed and the bytes that actually came.
    struct Raw {
        const char* what;
        std::string bytes;
        std::string call;
    };
    const Raw raws[] = {
        {"a size of 8 with 4 bytes", std::string("\x01\0\0\0\x08\0\0\0\x05\0\0\0", 12), "call 1 8 4 05000000"},
        {"a size that claims gigabytes", std::string("\x02\0\0\0\xff\xff\xff\xff\x41", 9), "call 2 4294967295 1 41"},
        {"part of a size field", std::string("\x07\0\0\0\x10\0", 6), "call 7 16 0 "},
        {"less than an id", std::string("\x09\0", 2), "call 9 0 0 "},
    };
    for (const auto& r : raws) {
        SCOPED_TRACE(r.what);
        std::uint8_t answer[8] = {};
        std::size_t received = 0;
        EXPECT_EQ(ombrix::platform::localpipe::CallLocalPipe(PathOf("TS"), ::geteuid(), r.bytes.data(), r.bytes.size(),
                                                             answer, sizeof answer, received, std::chrono::seconds(1)),
                  0u);
        EXPECT_EQ(received, 4u);
        EXPECT_EQ(answer[0], 7);
        EXPECT_EQ(CallsSinceLastLook(server), std::vector<std::string>{r.call});
    }

    server.CloseInput();
    std::string line;
    EXPECT_TRUE(server.ReadUntil("closed", line));
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(PipeBetweenProcesses, NoServerGivesTwoAfterTwentyAttempts)
{
    ombrix::platform::logging::CLogCapture log;
    std::uint32_t reply = kUntouched;
    EXPECT_EQ(SendOne(reply), win32::kErrorFileNotFound);
    EXPECT_EQ(reply, kUntouched);
    EXPECT_TRUE(log.Has(FailureLine(win32::kErrorFileNotFound, 20), 3));

    // A server killed outright leaves its socket behind: still no server.
    CChildProcess server;
    ASSERT_TRUE(StartServer(server));
    ::kill(server.Pid(), SIGKILL);
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
    ASSERT_TRUE(fs::exists(fs::symlink_status(PathOf("TS"))));
    log.Clear();
    EXPECT_EQ(SendOne(reply), win32::kErrorFileNotFound);
    EXPECT_TRUE(log.Has(FailureLine(win32::kErrorFileNotFound, 20), 3));
}

TEST_F(PipeBetweenProcesses, AnOwnerThatIsGoneGives614)
{
    CChildProcess server;
    ASSERT_TRUE(StartServer(server, {"--owner-gone"}));
    std::uint32_t reply = kUntouched;
    EXPECT_EQ(
        CClientNamedPipe(u"S", u"T").SendMessageW(12, 4, reinterpret_cast<const std::uint8_t*>("\1\0\0\0"), reply), 0u);
    EXPECT_EQ(reply, win32::kErrorNoCallbackActive);
}

TEST_F(PipeBetweenProcesses, AClientRefusesAServerThatIsNotTheBrokersUser)
{
    CChildProcess server;
    ASSERT_TRUE(StartServer(server));
    ombrix::platform::localpipe::SetPipeServerUser(::geteuid() + 1);
    ombrix::platform::logging::CLogCapture log;
    std::uint32_t reply = kUntouched;
    EXPECT_EQ(SendOne(reply), win32::kErrorAccessDenied);
    EXPECT_EQ(reply, kUntouched);
    EXPECT_TRUE(log.Has(FailureLine(win32::kErrorAccessDenied, 1), 3));
    ombrix::platform::localpipe::SetPipeServerUser(::geteuid());
    EXPECT_TRUE(CallsSinceLastLook(server).empty()) << "the request was never sent";
}

// A server that answers every request with the given bytes.
pid_t ForkRawServer(const std::string& path, const std::string& answer, int ready)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ombrix::platform::localpipe::CLocalPipeListener listener;
        ombrix::platform::localpipe::CStopEvent stop;
        if (stop.Create() != 0 || listener.Open(path, ::geteuid()) != 0 || ::write(ready, "r", 1) != 1) {
            ::_exit(1);
        }
        while (true) {
            ombrix::platform::localpipe::CLocalPipeConnection client;
            std::uint8_t request[512];
            std::size_t received = 0;
            bool truncated = false;
            if (listener.Accept(stop, client) != 0 ||
                client.Receive(request, sizeof request, received, truncated, stop, std::chrono::seconds(10)) != 0) {
                ::_exit(1);
            }
            client.Send(answer.data(), answer.size());
        }
    }
    return child;
}

TEST_F(PipeBetweenProcesses, AReplyShorterThanFourBytesIsNoResult)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    struct Case {
        const char* what;
        std::string answer;
        std::uint32_t transport;
        std::uint32_t reply;
    };
    const Case cases[] = {
        {"two bytes", std::string("\x05\x00", 2), win32::kErrorInvalidData, kUntouched},
        {"an empty message", std::string(), win32::kErrorBrokenPipe, kUntouched},
        {"four bytes", std::string("\x05\x00\x00\x00", 4), 0, 5},
        {"six bytes: the first four", std::string("\x06\x00\x00\x00\xff\xff", 6), 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = ForkRawServer(PathOf("RS"), c.answer, ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        std::uint32_t reply = kUntouched;
        EXPECT_EQ(CClientNamedPipe(u"S", u"R").SendMessageW(1, 0, nullptr, reply), c.transport);
        EXPECT_EQ(reply, c.reply);
        ::kill(child, SIGKILL);
        ombrix::test::WaitForChild(child);
    }
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(PipeBetweenProcesses, AnotherUserIsRefusedAtConnectAndByTheServer)
{
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    }
    CChildProcess server;
    ASSERT_TRUE(StartServer(server, {"--reply", "7"}));
    auto sendAsNobody = [] {
        return ombrix::test::RunAsUser(ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup, [] {
            std::uint32_t reply = kUntouched;
            const std::uint32_t transport = SendOne(reply);
            return std::to_string(transport) + " " + std::to_string(reply);
        });
    };
    // The socket is the session user's alone.
    EXPECT_EQ(sendAsNobody(), "5 " + std::to_string(kUntouched));
    // Even with its mode widened, the server checks who connected and closes
    // on anyone else without a word.
    ASSERT_EQ(::chmod(PathOf("TS").c_str(), 0666), 0);
    EXPECT_EQ(sendAsNobody(), "109 " + std::to_string(kUntouched));
    EXPECT_TRUE(CallsSinceLastLook(server).empty()) << "the owner was never called";
}

TEST_F(PipeBetweenProcesses, AServerRunByAnotherUserIsRefusedByTheClient)
{
    if (!ombrix::test::IsRoot()) {
        GTEST_SKIP() << "acting as another user needs root (CI runs as root)";
    }
    const std::string folder = Folder() + "/nobody";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup), 0);
    ombrix::platform::localpipe::SetPipeRuntimeDirectory(folder);
    int ready[2];
    int control[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(control), 0);
    const pid_t child = ombrix::test::ForkAsUser(ombrix::test::kNobodyUser, ombrix::test::kNobodyGroup, [&] {
        ::close(control[1]);
        class COwner : public IPipeMessageCallback {
            std::uint32_t OnMessage(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t) override
            {
                return 0;
            }
        };
        CServerNamedPipe impostor(std::make_shared<COwner>(), true, 512, 512);
        const char ok = impostor.Listen(u"S", u"T") ? 'r' : 'f';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
        char byte;
        while (::read(control[0], &byte, 1) > 0) {
        }
        impostor.Close();
    });
    ::close(control[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'r');

    ombrix::platform::logging::CLogCapture log;
    std::uint32_t reply = kUntouched;
    EXPECT_EQ(SendOne(reply), win32::kErrorAccessDenied);
    EXPECT_EQ(reply, kUntouched);
    EXPECT_TRUE(log.Has(FailureLine(win32::kErrorAccessDenied, 1), 3));
    ::close(control[1]);
    EXPECT_EQ(ombrix::test::WaitForChild(child), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
