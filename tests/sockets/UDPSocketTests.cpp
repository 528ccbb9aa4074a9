// The UDP socket over loopback: datagrams to 127.0.0.1 only.
#include <dirent.h>

#include <algorithm>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/sockets/IOThreadsTestSupport.h"
#include "tests/sockets/SocketTestSupport.h"

using ombrix::sockets::COmbrixBaseSocket;
using ombrix::sockets::SocketState;
using ombrix::sockets::ErrorCode;

using ombrix::messages::NetworkErrorCategory;

using namespace sockettest;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

// The descriptor of this process's datagram socket bound to the port.
int FindDatagramSocket(std::uint16_t port)
{
    // Stays -1 when nothing matches, which callers must test for. The search does not stop at the
    // first hit, so if two descriptors matched, the one read last would be returned.
    int found = -1;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            // The entries "." and ".." would turn into 0 under atoi and make descriptor 0 be
            // looked at by mistake.
            if (entry->d_name[0] == '.') {
                continue;
            }
            const int fd = std::atoi(entry->d_name);
            int type = 0;
            // getsockopt reads this as the buffer's size and writes the used size back, so it is
            // set again for each descriptor.
            socklen_t length = sizeof(type);
            // Descriptors that are not sockets, such as the open directory itself, fail the call
            // and are passed over. The type is compared before the port because a stream socket
            // may have the same port number.
            if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM &&
                LocalPort(fd) == port) {
                found = fd;
            }
        }
        ::closedir(dir);
    }
    return found;
}

int SocketOption(int fd, int option)
{
    // The call's result is not looked at: if it fails, 0 is returned, so a test expecting 1 fails
    // too.
    int value = 0;
    socklen_t length = sizeof(value);
    ::getsockopt(fd, SOL_SOCKET, option, &value, &length);
    return value;
}

// Two sockets for each test: one receives on a port, the other sends to it, and each reports to a
// sink of its own. Tests act on the sockets and then wait on the sinks, because completions arrive
// on other threads.
class ListeningUDPSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nPort = FreePort(SOCK_DGRAM);
        m_spReceiver = ombrix::test::TestSockets()->CreateSocket(1);
        // Set before Listen, since a failed bind is reported to the sink from inside that call.
        m_spReceiver->SetEventsHandler(m_spReceiverSink);
        ASSERT_TRUE(m_spReceiver->Listen(m_nPort));
        m_spSender = ombrix::test::TestSockets()->CreateSocket(1);
        m_spSender->SetEventsHandler(m_spSenderSink);
        // SendTo and SendToNow are given only an address, so the port their datagrams go to is the
        // one given here.
        ASSERT_TRUE(m_spSender->Connect(0, m_nPort));
    }

    void TearDown() override
    {
        // A test may have closed its socket already or put a new one in its place. Close also
        // succeeds on a socket that was never opened.
        m_spReceiver->Close();
        m_spSender->Close();
    }

    std::uint16_t m_nPort = 0;
    std::shared_ptr<CRecordingSink> m_spReceiverSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<CRecordingSink> m_spSenderSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> m_spReceiver;
    std::shared_ptr<COmbrixBaseSocket> m_spSender;
};

TEST_F(ListeningUDPSocket, DatagramsArriveWithTheSendersAddress)
{
    std::vector<std::uint32_t> senders;
    // The address is asked for inside the callback, while the datagram just received is the
    // current one. One entry is added for each call, so the list also counts the callbacks.
    m_spReceiverSink->m_onData = [&](const std::shared_ptr<COmbrixBaseSocket>& spSocket) {
        senders.push_back(spSocket->GetIPAddress(true));
    };
    const std::vector<std::uint8_t> first = MakeMessage(40, 0x01);
    const std::vector<std::uint8_t> second = MakeMessage(300, 0x02);
    ASSERT_TRUE(m_spSender->SendTo(MakeStorage(first), kLoopback));
    // The second datagram is sent only after the first has arrived. UDP promises no order, and the
    // checks below rely on the 40 bytes being message 0 and the 300 bytes message 1.
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    ASSERT_TRUE(m_spSender->SendTo(MakeStorage(second), kLoopback));
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 2; }));
    // Arrival at the receiver says nothing about the sender's own completion report, so those are
    // waited for separately.
    ASSERT_TRUE(m_spSenderSink->WaitUntil([](CRecordingSink& s) { return s.m_vSent.size() == 2; }));

    m_spReceiverSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[0], first);
        EXPECT_EQ(s.m_vMessages[1], second);
        return 0;
    });
    m_spSenderSink->Snapshot([&](CRecordingSink& s) {
        // Each send is reported once; two completions may reach the strand in
        // either order, since a send can complete before its handler is queued.
        std::vector<std::uint32_t> sent = s.m_vSent;
        // Reports that came as 300, 40 become 40, 300 and compare equal; a report given twice
        // would still fail.
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, (std::vector<std::uint32_t>{40, 300}));
        EXPECT_TRUE(s.m_vErrors.empty());
        return 0;
    });
    EXPECT_EQ(senders, (std::vector<std::uint32_t>{kLoopback, kLoopback}));
    EXPECT_TRUE(m_spReceiver->IsConnected());
    EXPECT_EQ(m_spReceiver->GetIPAddress(false), 0u);  // bound to every address
    EXPECT_EQ(m_spReceiver->GetState(), SocketState::eOpen);
}

// The send whose outcome the caller learns at once, one destination at a
// time: a datagram the system takes, one it refuses, and a closed socket.
TEST_F(ListeningUDPSocket, SendToNowAnswersAtOnceAndReportsNothingLater)
{
    struct Case {
        std::size_t nBytes;
        ErrorCode eResult;
    };
    // Larger than any UDP datagram: refused before it leaves.
    const Case cases[] = {{40, ErrorCode::eSuccess}, {70000, ErrorCode::eMessageSize}, {41, ErrorCode::eSuccess}};
    // The refused size stands between two accepted ones, so the last round also shows that a
    // refusal leaves the socket able to send.
    for (const Case& c : cases) {
        // Filled beforehand so that success has to clear it: for 40 bytes both sides of the
        // comparison below are true, for 70000 both are false.
        std::string text = "stale";
        EXPECT_EQ(
            m_spSender->SendToNow(MakeStorage(MakeMessage(static_cast<std::uint32_t>(c.nBytes))), kLoopback, text),
            c.eResult)
            << c.nBytes;
        EXPECT_EQ(text.empty(), c.eResult == ErrorCode::eSuccess) << text;
    }
    // Three sends, one of them refused: 40 and 41 bytes are what may arrive.
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 2; }));
    m_spReceiverSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[0], MakeMessage(40));
        EXPECT_EQ(s.m_vMessages[1], MakeMessage(41));
        return 0;
    });
    // A datagram sent through an ordinary send completes after the ones
    // before it: by then a late report of those would be in.
    ASSERT_TRUE(m_spSender->SendTo(MakeStorage(MakeMessage(20)), kLoopback));
    // The count must be exactly 1. A report from either accepted SendToNow would add a 40 or a 41
    // to the list.
    ASSERT_TRUE(m_spSenderSink->WaitUntil([](CRecordingSink& s) { return s.m_vSent.size() == 1; }));
    m_spSenderSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vSent, std::vector<std::uint32_t>{20});
        EXPECT_TRUE(s.m_vErrors.empty());
        return 0;
    });

    std::string text;
    // Neither Listen nor Connect has been called on this one, so the answer is an error code with
    // a text, not an exception.
    std::shared_ptr<COmbrixBaseSocket> spClosed = ombrix::test::TestSockets()->CreateSocket(1);
    EXPECT_EQ(spClosed->SendToNow(MakeStorage(MakeMessage(20)), kLoopback, text), ErrorCode::eNotConnected);
    EXPECT_FALSE(text.empty());
}

TEST_F(ListeningUDPSocket, BroadcastAndAddressReuseAreAllowed)
{
    const int fd = FindDatagramSocket(m_nPort);
    ASSERT_GE(fd, 0);
    // SocketOption gives 0 when it cannot read the option, so a failed read cannot pass for an
    // option that is set.
    EXPECT_EQ(SocketOption(fd, SO_BROADCAST), 1);
    EXPECT_EQ(SocketOption(fd, SO_REUSEADDR), 1);
}

TEST_F(ListeningUDPSocket, TimerTicksEveryPeriodUntilStopped)
{
    ombrix::platform::logging::CLogCapture capture;
    ASSERT_TRUE(m_spReceiver->SetTimer(1));
    // Two ticks are needed to tell a repeating timer from one that fires once.
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_nTimer >= 2; }));
    ASSERT_TRUE(m_spReceiver->SetTimer(0));
    // Counted after the stop, so a tick that came in just before it is not held against the timer.
    const int nTicks = m_spReceiverSink->Snapshot([](CRecordingSink& s) { return s.m_nTimer; });
    // Here the wait is meant to run out: a passing test spends the whole 2500 ms on this line.
    EXPECT_FALSE(m_spReceiverSink->WaitUntil([&](CRecordingSink& s) { return s.m_nTimer > nTicks; }, 2500ms));
    EXPECT_FALSE(capture.HasPrefix("COmbrixAsioUDPSocket::StopTimer"));
}

TEST_F(ListeningUDPSocket, SecondListenAndConnectAreRefusedUntilClosed)
{
    ombrix::platform::logging::CLogCapture capture;
    EXPECT_FALSE(m_spReceiver->Listen(m_nPort));
    EXPECT_TRUE(capture.Has("COmbrixAsioUDPSocket::Listen - socket should be in Closed state.", 3));
    EXPECT_FALSE(m_spSender->Connect(0, m_nPort));
    EXPECT_TRUE(capture.Has("COmbrixAsioUDPSocket::Connect - socket should be in Closed state.", 3));

    ASSERT_TRUE(m_spReceiver->Close());
    // Close returning true does not settle the state, and Listen is refused in any state but
    // closed, so the state is polled first.
    ASSERT_TRUE(Eventually([&] { return m_spReceiver->GetState() == SocketState::eClosed; }));
    ASSERT_TRUE(m_spReceiver->Listen(m_nPort));
    // The sender was never closed. Its refused Connect must have left the earlier destination in
    // force for this datagram to arrive.
    ASSERT_TRUE(m_spSender->SendTo(MakeStorage(MakeMessage(20)), kLoopback));
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
}

TEST_F(ListeningUDPSocket, CloseDuringAPendingReceiveIsSilent)
{
    ombrix::platform::logging::CLogCapture capture;
    std::weak_ptr<COmbrixBaseSocket> wpReceiver = m_spReceiver;
    ASSERT_TRUE(m_spReceiver->Close());
    m_spReceiver.reset();
    // Expiry proves that nothing owns the socket any longer, a pending receive handler included,
    // so a late error from such a handler would already be recorded when the sink is read.
    ASSERT_TRUE(WaitExpired(wpReceiver));
    // TearDown calls Close through this pointer, which was emptied above.
    m_spReceiver = ombrix::test::TestSockets()->CreateSocket(1);
    m_spReceiverSink->Snapshot([](CRecordingSink& s) {
        EXPECT_TRUE(s.m_vErrors.empty());
        return 0;
    });
    EXPECT_FALSE(capture.HasPrefix("COmbrixAsioUDPSocket::"));
}

TEST(UDPSocket, ClosedSocketRefuses)
{
    ombrix::platform::logging::CLogCapture capture;
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(1);
    EXPECT_FALSE(spSocket->SendTo(MakeStorage(MakeMessage(20)), kLoopback));
    EXPECT_FALSE(spSocket->SendSync(MakeStorage(MakeMessage(20))));
    EXPECT_FALSE(spSocket->IsConnected());
    // 0 is also what a socket bound to every address gives for its own side, so the log line is
    // what tells the closed case apart.
    EXPECT_EQ(spSocket->GetIPAddress(true), 0u);
    EXPECT_TRUE(capture.Has("COmbrixAsioUDPSocket::GetIPAddress - socket is closed.", 2));
    EXPECT_TRUE(spSocket->Close());
}

TEST(UDPSocket, BindConflictIsReportedAndLeavesTheSocketClosed)
{
    // A socket without address reuse holds the port.
    CFd holder(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in address = LoopbackAddress(0);
    // The socket under test also binds to every address, so the two overlap. Port 0 above lets the
    // system choose, and LocalPort reads the choice back.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::uint16_t port = LocalPort(holder.Get());

    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(1);
    spSocket->SetEventsHandler(spSink);
    // The error is expected to be in the sink when Listen returns; nothing below waits for it.
    EXPECT_FALSE(spSocket->Listen(port));
    EXPECT_EQ(spSocket->GetState(), SocketState::eClosed);
    spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors.size(), 1u);
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eBind);
        EXPECT_EQ(s.m_vErrors[0].eCode, ErrorCode::eAddressInUse);
        return 0;
    });

    // The same object listens once the port is free, which shows that the failed bind left nothing
    // behind in it.
    holder.Reset();
    EXPECT_TRUE(spSocket->Listen(port));
    spSocket->Close();
}

// The error callback runs under the socket's mutex; a sink that calls back
// into the socket there once deadlocked on a plain mutex.
TEST(UDPSocket, SinkMayCallTheSocketFromAnErrorReport)
{
    CFd holder(::socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in address = LoopbackAddress(0);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(1);
    // All three calls re-enter the socket while Listen is still on the stack, and Close even does
    // so during the failure it is told about.
    spSink->m_onError = [&](NetworkErrorCategory, ErrorCode) {
        spSocket->IsConnected();
        spSocket->GetIPAddress(false);
        spSocket->Close();
    };
    spSocket->SetEventsHandler(spSink);
    // Starts as true so that the false checked below can only have come from Listen.
    bool bListened = true;
    ReturnsInTime([&] { bListened = spSocket->Listen(LocalPort(holder.Get())); });
    EXPECT_FALSE(bListened);
    // The Close made inside the callback must not raise a second report.
    EXPECT_EQ(spSink->Snapshot([](CRecordingSink& s) { return s.m_vErrors.size(); }), 1u);
    // The callback refers to the local socket pointer, which is destroyed before the sink, so it
    // is taken out first.
    spSink->m_onError = nullptr;
}

// A sink whose OnTimer throws once took an I/O thread down with it.
TEST_F(ListeningUDPSocket, ThrowingTimerSinkIsCaught)
{
    ombrix::platform::logging::CLogCapture capture;
    m_spReceiverSink->m_onTimer = [] { throw std::runtime_error("timer"); };
    ASSERT_TRUE(m_spReceiver->SetTimer(1));
    ASSERT_TRUE(Eventually([&] { return capture.HasPrefix("Exception caught: {OmbrixAsioUDPSocket:", 3); }));
    // The log line shows that the exception was caught, but not that the threads lived on; four
    // handlers running together shows that.
    EXPECT_TRUE(FourHandlersRunAtOnce());
    // Receiving is untouched.
    ASSERT_TRUE(m_spSender->SendTo(MakeStorage(MakeMessage(20)), kLoopback));
    ASSERT_TRUE(m_spReceiverSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    // Ends the ticks, each of which would throw again.
    m_spReceiver->SetTimer(0);
}

}  // namespace
