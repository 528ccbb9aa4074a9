// The TCP socket over real loopback connections.
#include <sys/resource.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixAsioTCPSocket.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessUsage.h"
#include "tests/sockets/IOThreadsTestSupport.h"
#include "tests/sockets/SocketTestSupport.h"

using namespace ombrix::sockets;

using ombrix::messages::NetworkErrorCategory;
using ombrix::messages::IOmbrixStorage;

using namespace sockettest;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

// A socket connected out to a raw peer on 127.0.0.1.
class ConnectedTCPSocket : public ::testing::Test {
protected:
    void Connect(std::uint32_t nTimeout = 0)
    {
        m_listener = ListenLoopback();
        m_spSocket = ombrix::test::TestSockets()->CreateSocket(0);
        ASSERT_TRUE(m_spSocket);
        m_spSocket->SetEventsHandler(m_spSink);
        m_spSocket->SetTimeout(nTimeout);
        ASSERT_TRUE(m_spSocket->Connect(kLoopback, LocalPort(m_listener.Get())));
        m_peer = AcceptPeer(m_listener.Get());
        ASSERT_GE(m_peer.Get(), 0);
        ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_nConnected == 1; }));
    }

    // Loopback buffers can hold megabytes: small ones make a write to a peer
    // that reads nothing stall after some kilobytes, whatever the machine's
    // settings, and keep the bytes a test moves few.
    void ShrinkKernelBuffers()
    {
        const int nSmall = 16 * 1024;
        auto spTcp = std::dynamic_pointer_cast<COmbrixAsioTCPSocket>(m_spSocket);
        ASSERT_TRUE(spTcp);
        ASSERT_EQ(::setsockopt(m_peer.Get(), SOL_SOCKET, SO_RCVBUF, &nSmall, sizeof(nSmall)), 0);
        ASSERT_EQ(::setsockopt(spTcp->GetAsioSocket().native_handle(), SOL_SOCKET, SO_SNDBUF, &nSmall,
                               sizeof(nSmall)),
                  0);
    }

    void TearDown() override
    {
        if (m_spSocket) {
            m_spSocket->Close();
        }
    }

    std::size_t ErrorCount()
    {
        return m_spSink->Snapshot([](CRecordingSink& s) { return s.m_vErrors.size(); });
    }

    std::shared_ptr<CRecordingSink> m_spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> m_spSocket;
    CFd m_listener;
    CFd m_peer;
};

TEST(TCPSocketFactory, KindsGiveSocketsOrNothing)
{
    struct Case {
        int nKind;
        bool bSocket;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{-1, false}}) {
        std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(c.nKind);
        EXPECT_EQ(static_cast<bool>(spSocket), c.bSocket) << "kind " << c.nKind;
        if (spSocket) {
            EXPECT_EQ(spSocket->GetState(), SocketState::eClosed);
            EXPECT_FALSE(spSocket->IsConnected());
        }
    }
}

TEST(TCPSocketFactory, TCPKeepsTheBaseAnswersOfDatagramOperations)
{
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
    auto spStorage = MakeStorage({1, 2, 3});
    EXPECT_FALSE(spSocket->Listen(FreePort()));
    EXPECT_FALSE(spSocket->SendTo(spStorage, kLoopback));
    EXPECT_FALSE(spSocket->SetTimer(5));
    EXPECT_EQ(spSocket->GetState(), SocketState::eClosed);
}

TEST_F(ConnectedTCPSocket, ReadsHeaderThenBodyAndNeverAhead)
{
    Connect();
    // Two 25-byte messages in one segment: each is read as 11 then 14 bytes.
    std::vector<std::uint8_t> segment = MakeMessage(25, 0x11);
    const std::vector<std::uint8_t> second = MakeMessage(25, 0x22);
    segment.insert(segment.end(), second.begin(), second.end());
    ASSERT_TRUE(SendAll(m_peer.Get(), segment));

    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 2; }));
    m_spSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[0], MakeMessage(25, 0x11));
        EXPECT_EQ(s.m_vMessages[1], second);
        const std::vector<std::uint32_t> expected = {0, 11, 25, 0, 11, 25};
        EXPECT_EQ(std::vector<std::uint32_t>(s.m_vBytesNeededCalls.begin(), s.m_vBytesNeededCalls.begin() + 6),
                  expected);
        return 0;
    });
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ConnectedTCPSocket, AMessageLargerThanTheBufferIsCutAtTheCap)
{
    Connect();
    // The header announces 3 MiB; the read ends when the 2 MiB buffer is full
    // and the next read starts again at its first byte.
    const std::uint32_t nAnnounced = 3 * 1024 * 1024;
    std::thread writer([&] { SendAll(m_peer.Get(), MakeMessage(nAnnounced, 0x5A)); });
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() >= 1; }));
    writer.join();
    m_spSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[0].size(), COmbrixAsioReadBuffer::kSize);
        const auto it = std::find(s.m_vBytesNeededCalls.begin(), s.m_vBytesNeededCalls.end(),
                                  static_cast<std::uint32_t>(COmbrixAsioReadBuffer::kSize));
        // No GetBytesNeeded with the full buffer: the read ended on the cap.
        EXPECT_EQ(it, s.m_vBytesNeededCalls.end());
        return 0;
    });
    // The next read asks from the buffer's first byte again.
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) {
        return std::count(s.m_vBytesNeededCalls.begin(), s.m_vBytesNeededCalls.end(), 0u) >= 2;
    }));
}

TEST_F(ConnectedTCPSocket, PeerCloseIsReportedTwiceAsEndOfFile)
{
    Connect();
    m_peer.Reset();
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vErrors.size() == 2; }));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eReceiveCompletion);
        EXPECT_EQ(s.m_vErrors[1].eCategory, NetworkErrorCategory::eReceive);
        for (const ErrorReport& report : s.m_vErrors) {
            EXPECT_EQ(report.eCode, ErrorCode::eEOF);
            EXPECT_EQ(report.strText, "End of file");
        }
        return 0;
    });
    // Errors change no state: closing is the owner's call.
    EXPECT_EQ(m_spSocket->GetState(), SocketState::eConnected);
}

TEST_F(ConnectedTCPSocket, PeerCloseIsReportedOnceWhenTheSinkClosesAtTheFirstReport)
{
    // The I/O thread reads the pointer that the test thread sets after connecting.
    std::mutex socketMutex;
    std::weak_ptr<COmbrixBaseSocket> wpSocket;
    m_spSink->m_onError = [&](NetworkErrorCategory, ErrorCode) {
        std::shared_ptr<COmbrixBaseSocket> sp;
        {
            std::lock_guard<std::mutex> lock(socketMutex);
            sp = wpSocket.lock();
        }
        if (sp) {
            sp->Close();
        }
    };
    Connect();
    {
        std::lock_guard<std::mutex> lock(socketMutex);
        wpSocket = m_spSocket;
    }
    m_peer.Reset();
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return !s.m_vErrors.empty(); }));
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors.size(), 1u);
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eReceiveCompletion);
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, SendsArriveInOrderEachOnSentBeforeTheNextWrite)
{
    Connect();
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::uint8_t> expected;
    for (std::uint32_t i = 0; i < 20; ++i) {
        messages.push_back(MakeMessage(11 + (i * 7919) % 70000, static_cast<std::uint8_t>(i)));
        expected.insert(expected.end(), messages.back().begin(), messages.back().end());
    }
    // While OnSent of one storage runs, the peer can hold exactly the bytes of
    // that storage and those before it: the next write has not started.
    std::vector<std::uint8_t> received;
    std::size_t nSentSoFar = 0;
    bool bOrderKept = true;
    m_spSink->m_onSent = [&](std::uint32_t nBytes, const std::shared_ptr<IOmbrixStorage>&) {
        nSentSoFar += nBytes;
        std::vector<std::uint8_t> more = ReceiveBytes(m_peer.Get(), nSentSoFar - received.size());
        received.insert(received.end(), more.begin(), more.end());
        bOrderKept = bOrderKept && received.size() == nSentSoFar && !WaitReadable(m_peer.Get(), 0ms);
    };
    for (const auto& message : messages) {
        ASSERT_TRUE(m_spSocket->Send(MakeStorage(message)));
    }
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vSent.size() == 20; }));
    EXPECT_TRUE(bOrderKept);
    EXPECT_EQ(received, expected);
    m_spSink->Snapshot([&](CRecordingSink& s) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(s.m_vSent[i], messages[i].size());
        }
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, SendSyncWritesAtOnce)
{
    Connect();
    const std::vector<std::uint8_t> message = MakeMessage(40, 0x33);
    ASSERT_TRUE(m_spSocket->SendSync(MakeStorage(message)));
    EXPECT_EQ(ReceiveBytes(m_peer.Get(), message.size()), message);
}

TEST_F(ConnectedTCPSocket, AddressesAreInTheSystemForm)
{
    Connect();
    EXPECT_EQ(m_spSocket->GetIPAddress(true), kLoopback);
    EXPECT_EQ(m_spSocket->GetIPAddress(false), kLoopback);
}

TEST(TCPSocketNotConnected, RefusesWithItsLines)
{
    ombrix::platform::logging::CLogCapture capture;
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
    auto spStorage = MakeStorage(MakeMessage(11));
    EXPECT_FALSE(spSocket->Send(spStorage));
    EXPECT_FALSE(spSocket->SendSync(spStorage));
    EXPECT_EQ(spSocket->GetIPAddress(true), 0u);
    EXPECT_TRUE(capture.Has("COmbrixAsioTCPSocket::Send - socket is closed.", 2));
    EXPECT_TRUE(capture.Has("COmbrixAsioTCPSocket::SendSync - socket is closed.", 2));
    EXPECT_TRUE(capture.Has("COmbrixAsioTCPSocket::GetIPAddress - socket is closed.", 2));
    // Closing a socket that is already closed posts nothing.
    EXPECT_TRUE(spSocket->Close());
    EXPECT_EQ(spSocket->GetState(), SocketState::eClosed);
}

TEST(TCPSocketConnect, RefusedConnectIsReportedOnceAndStateStays)
{
    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
    spSocket->SetEventsHandler(spSink);
    ASSERT_TRUE(spSocket->Connect(kLoopback, FreePort()));
    ASSERT_TRUE(spSink->WaitUntil([](CRecordingSink& s) { return !s.m_vErrors.empty(); }));
    std::weak_ptr<COmbrixBaseSocket> wpSocket = spSocket;
    EXPECT_EQ(spSocket->GetState(), SocketState::eConnecting);
    spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors.size(), 1u);
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eConnect);
        EXPECT_EQ(s.m_vErrors[0].eCode, ErrorCode::eConnectionRefused);
        EXPECT_EQ(s.m_nConnected, 0);
        return 0;
    });
}

TEST(TCPSocketConnect, SinkThatClearsTheFlagGetsNoRead)
{
    CFd listener = ListenLoopback();
    auto spSink = std::make_shared<CRecordingSink>();
    spSink->m_bKeepReceiving = false;
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
    spSocket->SetEventsHandler(spSink);
    ASSERT_TRUE(spSocket->Connect(kLoopback, LocalPort(listener.Get())));
    CFd peer = AcceptPeer(listener.Get());
    ASSERT_TRUE(spSink->WaitUntil([](CRecordingSink& s) { return s.m_nConnected == 1; }));
    ASSERT_TRUE(SendAll(peer.Get(), MakeMessage(20)));
    // The bytes sit unread: a Send still works and completes, and no
    // GetBytesNeeded came before or after it.
    ASSERT_TRUE(spSocket->Send(MakeStorage(MakeMessage(11))));
    ASSERT_TRUE(spSink->WaitUntil([](CRecordingSink& s) { return s.m_vSent.size() == 1; }));
    spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_TRUE(s.m_vBytesNeededCalls.empty());
        return 0;
    });
    spSocket->Close();
}

TEST(TCPSocketConnect, CloseWhileConnectingReportsTheAbortedConnect)
{
    // A listener whose backlog is full leaves the next connect pending.
    CFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = LoopbackAddress(0);
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener.Get(), 0), 0);
    const std::uint16_t port = LocalPort(listener.Get());
    std::vector<CFd> fillers;
    for (int i = 0; i < 4; ++i) {
        CFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        sockaddr_in target = LoopbackAddress(port);
        ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&target), sizeof(target));
        fillers.push_back(std::move(fd));
    }

    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
    spSocket->SetEventsHandler(spSink);
    ASSERT_TRUE(spSocket->Connect(kLoopback, port));
    EXPECT_TRUE(spSocket->Close());
    std::weak_ptr<COmbrixBaseSocket> wpSocket = spSocket;
    spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_nConnected, 0);
        // Either the connect was cut short, or it had completed when the
        // close ran; a failure would be reported once either way.
        EXPECT_LE(s.m_vErrors.size(), 1u);
        for (const ErrorReport& report : s.m_vErrors) {
            EXPECT_EQ(report.eCategory, NetworkErrorCategory::eConnect);
            EXPECT_EQ(report.eCode, ErrorCode::eOperationAborted);
        }
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, ReceiveTimeOutIsReportedAndTheReadGoesOn)
{
    Connect(1);
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return !s.m_vErrors.empty(); }));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eReceiveTimedOut);
        EXPECT_EQ(s.m_vErrors[0].eCode, ErrorCode::eSuccess);
        EXPECT_EQ(s.m_vErrors[0].strText, "");
        return 0;
    });
    EXPECT_EQ(m_spSocket->GetState(), SocketState::eConnected);
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
}

// The time-out bounds every read, not only the first one after the connect.
TEST_F(ConnectedTCPSocket, ReceiveTimeOutIsReportedForAReadAfterADeliveredMessage)
{
    Connect(1);
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    const std::size_t nBefore = ErrorCount();
    ASSERT_TRUE(m_spSink->WaitUntil([&](CRecordingSink& s) { return s.m_vErrors.size() > nBefore; }));
    m_spSink->Snapshot([](CRecordingSink& s) {
        for (const ErrorReport& report : s.m_vErrors) {
            EXPECT_EQ(report.eCategory, NetworkErrorCategory::eReceiveTimedOut);
            EXPECT_EQ(report.eCode, ErrorCode::eSuccess);
            EXPECT_EQ(report.strText, "");
        }
        return 0;
    });
    EXPECT_EQ(m_spSocket->GetState(), SocketState::eConnected);
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(40)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 2; }));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[1], MakeMessage(40));
        return 0;
    });
}

// Each read's time-out counts from that read's own start: messages that keep
// coming well within it are never reported, though the time-out of the
// first read would have passed long ago; the read after the last one is.
TEST_F(ConnectedTCPSocket, EachReadsTimeOutCountsFromItsOwnStart)
{
    Connect(2);
    for (std::size_t i = 1; i <= 8; ++i) {
        std::this_thread::sleep_for(500ms);
        ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
        ASSERT_TRUE(m_spSink->WaitUntil([i](CRecordingSink& s) { return s.m_vMessages.size() == i; }));
    }
    EXPECT_EQ(ErrorCount(), 0u) << "no read waited its time";
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return !s.m_vErrors.empty(); }));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vErrors.size(), 1u);
        EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eReceiveTimedOut);
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, SendTimeOutIsReportedAndTheWriteGoesOn)
{
    Connect(1);
    ShrinkKernelBuffers();
    // The peer reads nothing at first, so the write outlasts its time-out.
    const std::uint32_t nSize = 4 * 1024 * 1024;
    ASSERT_TRUE(m_spSocket->Send(MakeStorage(MakeMessage(nSize))));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) {
        return std::any_of(s.m_vErrors.begin(), s.m_vErrors.end(), [](const ErrorReport& r) {
            return r.eCategory == NetworkErrorCategory::eSendTimedOut;
        });
    }));
    EXPECT_EQ(m_spSocket->GetState(), SocketState::eConnected);
    EXPECT_EQ(ReceiveBytes(m_peer.Get(), nSize).size(), nSize);
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vSent.size() == 1; }));
    m_spSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vSent[0], nSize);
        for (const ErrorReport& report : s.m_vErrors) {
            // Time-outs only: the receive side may have timed out as well.
            EXPECT_TRUE(report.eCategory == NetworkErrorCategory::eSendTimedOut ||
                        report.eCategory == NetworkErrorCategory::eReceiveTimedOut);
            EXPECT_EQ(report.eCode, ErrorCode::eSuccess);
        }
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, NoTimeOutMeansNoTimers)
{
    Connect(0);
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    // A receive time-out, were one armed, would come within 2 seconds.
    EXPECT_FALSE(m_spSink->WaitUntil([](CRecordingSink& s) { return !s.m_vErrors.empty(); }, 2s));
}

TEST_F(ConnectedTCPSocket, CloseWithAWriteInFlightReportsItOnce)
{
    Connect();
    // The peer reads nothing, so a large write stays in flight.
    std::weak_ptr<COmbrixBaseSocket> wpSocket = m_spSocket;
    ASSERT_TRUE(m_spSocket->Send(MakeStorage(MakeMessage(32 * 1024 * 1024))));
    ASSERT_TRUE(m_spSocket->Send(MakeStorage(MakeMessage(11))));
    ASSERT_TRUE(WaitReadable(m_peer.Get()));
    EXPECT_TRUE(m_spSocket->Close());
    EXPECT_TRUE(m_spSocket->Close());
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_TRUE(s.m_vSent.empty());
        EXPECT_EQ(s.m_vErrors.size(), 1u);
        if (!s.m_vErrors.empty()) {
            EXPECT_EQ(s.m_vErrors[0].eCategory, NetworkErrorCategory::eSend);
            EXPECT_EQ(s.m_vErrors[0].eCode, ErrorCode::eOperationAborted);
        }
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, CloseWithAReadInFlightIsSilent)
{
    Connect();
    std::weak_ptr<COmbrixBaseSocket> wpSocket = m_spSocket;
    // Half a message: the read waits for the rest.
    const std::vector<std::uint8_t> message = MakeMessage(30);
    ASSERT_TRUE(SendAll(m_peer.Get(), std::vector<std::uint8_t>(message.begin(), message.begin() + 15)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vBytesNeededCalls.size() >= 2; }));
    EXPECT_TRUE(m_spSocket->Close());
    EXPECT_TRUE(PeerClosed(m_peer.Get()));
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ConnectedTCPSocket, SendThenCloseWritesNothing)
{
    ombrix::platform::logging::CLogCapture capture;
    Connect();
    std::weak_ptr<COmbrixBaseSocket> wpSocket = m_spSocket;
    {
        // Both steps queue on the socket's strand before either runs.
        CIOThreadsHeld held;
        ASSERT_TRUE(held.Held());
        ASSERT_TRUE(m_spSocket->Send(MakeStorage(MakeMessage(20))));
        ASSERT_TRUE(m_spSocket->Close());
    }
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    // Routine at a connection's end: below the warning level.
    EXPECT_TRUE(capture.Has("COmbrixAsioTCPSocket::Write - socket is closed.", 1));
    EXPECT_TRUE(ReceiveBytes(m_peer.Get(), 20).empty());
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_TRUE(s.m_vSent.empty());
        return 0;
    });
}

// A read that ends with no bytes and no error once spun into read after read.
TEST_F(ConnectedTCPSocket, SinkAskingForNothingStopsReadingOnce)
{
    ombrix::platform::logging::CLogCapture capture;
    m_spSink->m_fixedBytesNeeded = [](std::uint32_t) { return 0u; };
    Connect();
    const std::string line = "COmbrixAsioTCPSocket::OnReadDone - read ended with no data, reading stopped.";
    ASSERT_TRUE(Eventually([&] { return capture.Has(line, 2); }));
    // Bytes from the peer wake nothing: no read is pending.
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    std::weak_ptr<COmbrixBaseSocket> wpSocket = m_spSocket;
    EXPECT_EQ(m_spSocket->GetState(), SocketState::eConnected);
    m_spSocket->Close();
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    EXPECT_EQ(capture.Count(line), 1u);
    m_spSink->Snapshot([](CRecordingSink& s) {
        EXPECT_EQ(s.m_vBytesNeededCalls.size(), 1u);
        EXPECT_TRUE(s.m_vMessages.empty());
        return 0;
    });
}

TEST_F(ConnectedTCPSocket, SinkGoneStopsReadingOnce)
{
    ombrix::platform::logging::CLogCapture capture;
    Connect();
    std::weak_ptr<IOmbrixSocketEvents> wpSink = m_spSink;
    // The sink goes away while a read waits; the next read would find none.
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    ASSERT_TRUE(m_spSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    m_spSink->m_onData = nullptr;
    auto spOther = std::make_shared<CRecordingSink>();
    m_spSocket->SetEventsHandler(spOther);
    spOther.reset();  // the socket's weak reference now leads nowhere
    ASSERT_TRUE(SendAll(m_peer.Get(), MakeMessage(30)));
    const std::string line = "COmbrixAsioTCPSocket::OnReadDone - read ended with no data, reading stopped.";
    ASSERT_TRUE(Eventually([&] { return capture.Has(line, 2); }));
    std::weak_ptr<COmbrixBaseSocket> wpSocket = m_spSocket;
    m_spSocket->Close();
    m_spSocket.reset();
    ASSERT_TRUE(WaitExpired(wpSocket));
    EXPECT_EQ(capture.Count(line), 1u);
}

// The read buffer grows between reads as larger messages come, keeping the
// bytes a read already holds: every size up to the cap arrives whole and in
// order, smaller ones after larger ones included.
TEST_F(ConnectedTCPSocket, MessagesOfEverySizeUpToTheCapArriveWhole)
{
    Connect();
    const std::uint32_t sizes[] = {25, 4096,  4097,    11,   300000,
                                   12, 70000, 1 << 20, 4095, static_cast<std::uint32_t>(COmbrixAsioReadBuffer::kSize),
                                   30};
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::uint8_t> stream;
    for (std::uint32_t size : sizes) {
        messages.push_back(MakeMessage(size, static_cast<std::uint8_t>(messages.size() + 1)));
        stream.insert(stream.end(), messages.back().begin(), messages.back().end());
    }
    std::thread writer([&] { SendAll(m_peer.Get(), stream); });
    const bool bAll = m_spSink->WaitUntil([&](CRecordingSink& s) { return s.m_vMessages.size() == messages.size(); });
    writer.join();
    ASSERT_TRUE(bAll);
    m_spSink->Snapshot([&](CRecordingSink& s) {
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(s.m_vMessages[i], messages[i]) << "message " << i << " of " << sizes[i] << " bytes";
        }
        return 0;
    });
    EXPECT_EQ(ErrorCount(), 0u);
}

// Each socket once allocated and zero-filled a 2 MiB read buffer when it was
// made: 500 idle peers held a gigabyte. An idle socket holds a page.
TEST(TCPSocketMemory, FiveHundredIdleSocketsCostLittle)
{
    constexpr std::size_t kSockets = 500;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t needed = ombrix::test::OpenDescriptors() + 2 * kSockets + 64;
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = std::min(needed, limit.rlim_max);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        ASSERT_GE(limit.rlim_cur, needed) << "the hard descriptor limit is too low for this test";
    }

    CFd listener = ListenLoopback();
    auto spSink = std::make_shared<CRecordingSink>();
    std::vector<std::shared_ptr<COmbrixBaseSocket>> sockets;
    std::vector<CFd> peers;
    const std::size_t nBefore = ombrix::test::ResidentBytes();
    for (std::size_t i = 0; i < kSockets; ++i) {
        sockets.push_back(ombrix::test::TestSockets()->CreateSocket(COmbrixSocketFactory::kTCPSocket));
        sockets.back()->SetEventsHandler(spSink);
        ASSERT_TRUE(sockets.back()->Connect(kLoopback, LocalPort(listener.Get())));
        peers.push_back(AcceptPeer(listener.Get()));
        ASSERT_GE(peers.back().Get(), 0);
    }
    // Every socket connected and waits in its first read.
    ASSERT_TRUE(spSink->WaitUntil([&](CRecordingSink& s) { return s.m_vBytesNeededCalls.size() == kSockets; }));
    const std::size_t nAfter = ombrix::test::ResidentBytes();
    EXPECT_LT(nAfter - nBefore, std::size_t(64) << 20) << "resident growth for " << kSockets << " idle sockets";
    for (const auto& spSocket : sockets) {
        spSocket->Close();
    }
}

// What an owner reads to tell a peer that does not keep up: bytes handed to
// Send and not yet written, exact while sends and completions run on several
// threads. In the OnSent of a storage the next write has not started, so the
// count is then exactly that of the storages still queued.
TEST_F(ConnectedTCPSocket, QueuedSendBytesCountWhatIsNotYetWritten)
{
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kPerThread = 16;
    constexpr std::size_t kStorages = kThreads * kPerThread;
    constexpr std::uint64_t kSize = 32 * 1024;
    Connect();
    ShrinkKernelBuffers();
    EXPECT_EQ(m_spSocket->GetQueuedSendBytes(), 0u);

    std::atomic<bool> bAllQueued{false};
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // {queued, storages written}
    std::uint64_t nWritten = 0;
    COmbrixBaseSocket* pSocket = m_spSocket.get();
    m_spSink->m_onSent = [&](std::uint32_t, const std::shared_ptr<IOmbrixStorage>&) {
        const bool bAfterAllSends = bAllQueued.load();
        const std::uint64_t nQueued = pSocket->GetQueuedSendBytes();
        std::lock_guard<std::mutex> lock(mutex);
        ++nWritten;
        if (bAfterAllSends) {
            seen.emplace_back(nQueued, nWritten);
        }
    };

    // The peer reads nothing yet: most of the storages stay queued.
    const std::vector<std::uint8_t> message = MakeMessage(static_cast<std::uint32_t>(kSize));
    std::vector<std::thread> senders;
    std::atomic<std::size_t> nAccepted{0};
    for (std::size_t t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
            for (std::size_t i = 0; i < kPerThread; ++i) {
                nAccepted += m_spSocket->Send(MakeStorage(message)) ? 1 : 0;
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    bAllQueued = true;
    ASSERT_EQ(nAccepted.load(), kStorages);
    const std::uint64_t nQueued = m_spSocket->GetQueuedSendBytes();
    EXPECT_GT(nQueued, 0u);
    EXPECT_LE(nQueued, kStorages * kSize);

    EXPECT_EQ(ReceiveBytes(m_peer.Get(), kStorages * kSize).size(), kStorages * kSize);
    ASSERT_TRUE(m_spSink->WaitUntil([&](CRecordingSink& s) { return s.m_vSent.size() == kStorages; }));
    EXPECT_EQ(m_spSocket->GetQueuedSendBytes(), 0u);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_GE(seen.size(), kStorages / 2);
    for (const auto& entry : seen) {
        EXPECT_EQ(entry.first, (kStorages - entry.second) * kSize) << "after " << entry.second << " storages";
    }
}

}  // namespace
