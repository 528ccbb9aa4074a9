// The TCP listener over loopback clients.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseListener.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessUsage.h"
#include "tests/sockets/SocketTestSupport.h"

using namespace ombrix::sockets;

using namespace sockettest;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

// Keeps every accepted socket and gives each a recording sink, as an owner
// does in OnAccept; the optional hook runs first.
class CAcceptSink : public IOmbrixAcceptorEvents {
public:
    void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override
    {
        if (m_onAccept) {
            m_onAccept();
        }
        auto spSink = std::make_shared<CRecordingSink>();
        spSocket->SetEventsHandler(spSink);
        m_accepted.Add({spSocket, spSink});
    }

    bool WaitAccepted(std::size_t n) { return m_accepted.WaitCount(n, kDeadline); }

    std::pair<std::shared_ptr<COmbrixBaseSocket>, std::shared_ptr<CRecordingSink>> Accepted(std::size_t i)
    {
        return m_accepted.All().at(i);
    }

    std::function<void()> m_onAccept;

private:
    ombrix::test::CRecord<std::pair<std::shared_ptr<COmbrixBaseSocket>, std::shared_ptr<CRecordingSink>>> m_accepted;
};

TEST(TCPListener, PortZeroIsRefusedAndStopFindsNoAcceptor)
{
    ombrix::platform::logging::CLogCapture capture;
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener);
    EXPECT_FALSE(spListener->Start(std::make_shared<CAcceptSink>(), 0, 5));
    EXPECT_TRUE(capture.Has("COmbrixBaseListener::Start - invalid listener port.", 3));
    EXPECT_FALSE(spListener->Stop());
    EXPECT_TRUE(capture.Has("COmbrixAsioTCPListener::Stop - invalid TCP acceptor.", 3));
}

TEST(TCPListener, AcceptedSocketsCarryTheTimeOutAndReadAtOnce)
{
    const std::uint16_t port = FreePort();
    auto spSink = std::make_shared<CAcceptSink>();
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener->Start(spSink, port, 7));

    CFd first = ConnectLoopback(port);
    ASSERT_GE(first.Get(), 0);
    ASSERT_TRUE(spSink->WaitAccepted(1));
    CFd second = ConnectLoopback(port);
    ASSERT_GE(second.Get(), 0);
    ASSERT_TRUE(spSink->WaitAccepted(2));

    for (std::size_t i = 0; i < 2; ++i) {
        const auto accepted = spSink->Accepted(i);
        const auto& spSocket = accepted.first;
        const auto& spSocketSink = accepted.second;
        // OnAccept comes first, then the socket is put to reading.
        EXPECT_TRUE(Eventually([&] { return spSocket->GetState() == SocketState::eConnected; }));
        EXPECT_EQ(spSocket->GetTimeout(), 7u);
        EXPECT_TRUE(spSocket->IsConnected());
        EXPECT_EQ(spSocketSink->Snapshot([](CRecordingSink& s) { return s.m_nConnected; }), 0);
    }
    const std::vector<std::uint8_t> message = MakeMessage(33, 0x44);
    ASSERT_TRUE(SendAll(second.Get(), message));
    auto spSecondSink = spSink->Accepted(1).second;
    ASSERT_TRUE(spSecondSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; }));
    spSecondSink->Snapshot([&](CRecordingSink& s) {
        EXPECT_EQ(s.m_vMessages[0], message);
        return 0;
    });
    EXPECT_TRUE(spListener->Stop());
}

TEST(TCPListener, StopClosesConnectedClientsQuietly)
{
    const std::uint16_t port = FreePort();
    auto spSink = std::make_shared<CAcceptSink>();
    std::weak_ptr<CAcceptSink> wpSink = spSink;
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener->Start(spSink, port, 0));
    CFd first = ConnectLoopback(port);
    CFd second = ConnectLoopback(port);
    ASSERT_TRUE(spSink->WaitAccepted(2));
    std::weak_ptr<COmbrixBaseSocket> wpFirst = spSink->Accepted(0).first;
    std::weak_ptr<COmbrixBaseSocket> wpSecond = spSink->Accepted(1).first;
    std::weak_ptr<COmbrixBaseListener> wpListener = spListener;
    spSink.reset();

    ombrix::platform::logging::CLogCapture capture;
    EXPECT_TRUE(spListener->Stop());
    EXPECT_TRUE(PeerClosed(first.Get()));
    EXPECT_TRUE(PeerClosed(second.Get()));
    spListener.reset();
    // The aborted accept lets the listener go, and the listener its sink.
    ASSERT_TRUE(WaitExpired(wpListener));
    EXPECT_TRUE(wpSink.expired());
    EXPECT_TRUE(Eventually([&] {
        auto a = wpFirst.lock();
        auto b = wpSecond.lock();
        return (!a || a->GetState() == SocketState::eClosed) && (!b || b->GetState() == SocketState::eClosed);
    }));
    EXPECT_TRUE(capture.Empty());
}

TEST(TCPListener, PortInUseFailsTheStart)
{
    const std::uint16_t port = FreePort();
    std::shared_ptr<COmbrixBaseListener> spFirst = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spFirst->Start(std::make_shared<CAcceptSink>(), port, 0));

    ombrix::platform::logging::CLogCapture capture;
    std::shared_ptr<COmbrixBaseListener> spSecond = ombrix::test::TestSockets()->CreateListener();
    EXPECT_FALSE(spSecond->Start(std::make_shared<CAcceptSink>(), port, 0));
    EXPECT_TRUE(capture.HasPrefix("Exception caught: {OmbrixAsioTCPListener:", 3));
    EXPECT_FALSE(spSecond->Stop());  // no acceptor was made
    EXPECT_TRUE(spFirst->Stop());
}

// OnAccept once ran under the listener's mutex, so a sink could not stop its
// own listener there.
TEST(TCPListener, SinkMayStopTheListenerInOnAccept)
{
    const std::uint16_t port = FreePort();
    auto spSink = std::make_shared<CAcceptSink>();
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    std::promise<bool> stopped;
    spSink->m_onAccept = [&] { stopped.set_value(spListener->Stop()); };
    ASSERT_TRUE(spListener->Start(spSink, port, 0));

    CFd client = ConnectLoopback(port);
    std::future<bool> result = stopped.get_future();
    ReadyOrExit(result);
    EXPECT_TRUE(result.get());
    // Stopped while the sink ran: the connection is dropped, nothing reads it.
    EXPECT_TRUE(PeerClosed(client.Get()));
    EXPECT_FALSE(spSink->Accepted(0).first->IsConnected());
    std::weak_ptr<COmbrixBaseListener> wpListener = spListener;
    spListener.reset();
    EXPECT_TRUE(WaitExpired(wpListener));
}

// A sink may refuse a connection by closing the socket in OnAccept: the
// close counts, and the socket never starts reading.
TEST(TCPListener, CloseInOnAcceptDropsTheConnection)
{
    const std::uint16_t port = FreePort();
    struct CRefusingSink : IOmbrixAcceptorEvents {
        std::promise<std::shared_ptr<COmbrixBaseSocket>> refused;
        void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override
        {
            EXPECT_TRUE(spSocket->IsConnected());
            EXPECT_TRUE(spSocket->Close());
            refused.set_value(spSocket);
        }
    };
    auto spRefusing = std::make_shared<CRefusingSink>();
    auto refused = spRefusing->refused.get_future();
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener->Start(spRefusing, port, 0));

    CFd client = ConnectLoopback(port);
    ReadyOrExit(refused);
    std::shared_ptr<COmbrixBaseSocket> spSocket = refused.get();
    EXPECT_TRUE(PeerClosed(client.Get()));
    EXPECT_TRUE(Eventually([&] { return spSocket->GetState() == SocketState::eClosed; }));
    EXPECT_TRUE(spListener->Stop());
}

// Each accepted socket holds a 2 MiB read buffer: one that its user closed
// must not stay with the listener until Stop, or a peer that connects again
// and again exhausts memory.
TEST(TCPListener, SocketClosedByItsUserIsLetGoAtTheNextAccept)
{
    const std::uint16_t port = FreePort();
    struct CWeakSink : IOmbrixAcceptorEvents {
        ombrix::test::CRecord<std::weak_ptr<COmbrixBaseSocket>> accepted;
        void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override { accepted.Add(spSocket); }
        std::weak_ptr<COmbrixBaseSocket> WaitAccepted(std::size_t i)
        {
            accepted.WaitCount(i + 1, kDeadline);
            const auto all = accepted.All();
            return all.size() > i ? all[i] : std::weak_ptr<COmbrixBaseSocket>();
        }
    };
    auto spSink = std::make_shared<CWeakSink>();
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener->Start(spSink, port, 0));

    CFd first = ConnectLoopback(port);
    std::weak_ptr<COmbrixBaseSocket> wpFirst = spSink->WaitAccepted(0);
    {
        std::shared_ptr<COmbrixBaseSocket> spFirst = wpFirst.lock();
        ASSERT_TRUE(spFirst);
        ASSERT_TRUE(spFirst->Close());
        ASSERT_TRUE(Eventually([&] { return spFirst->GetState() == SocketState::eClosed; }));
    }
    CFd second = ConnectLoopback(port);
    std::weak_ptr<COmbrixBaseSocket> wpSecond = spSink->WaitAccepted(1);
    EXPECT_TRUE(WaitExpired(wpFirst));
    EXPECT_FALSE(wpSecond.expired());  // still connected: kept until Stop
    EXPECT_TRUE(spListener->Stop());
    EXPECT_TRUE(PeerClosed(second.Get()));
}

// An engine stops its listener in OnAccept and again in its destructor.
// Once stopped, the listener no longer holds it, so the accept handler's
// reference is the last: the destructor runs when the handler lets it go, and
// must not meet the listener's lock still held.
TEST(TCPListener, SinkReleasedByTheAcceptHandlerMayStopTheListener)
{
    const std::uint16_t port = FreePort();
    struct CStoppingEngine : IOmbrixAcceptorEvents {
        std::shared_ptr<COmbrixBaseListener> spListener;
        std::promise<void> destroyed;
        void OnAccept(const std::shared_ptr<COmbrixBaseSocket>&) override { spListener->Stop(); }
        ~CStoppingEngine() override
        {
            spListener->Stop();
            destroyed.set_value();
        }
    };
    auto spEngine = std::make_shared<CStoppingEngine>();
    spEngine->spListener = ombrix::test::TestSockets()->CreateListener();
    std::weak_ptr<COmbrixBaseListener> wpListener = spEngine->spListener;
    std::future<void> destroyed = spEngine->destroyed.get_future();
    ASSERT_TRUE(spEngine->spListener->Start(spEngine, port, 0));
    spEngine.reset();  // from here on only the listener holds the engine

    CFd client = ConnectLoopback(port);
    ReadyOrExit(destroyed);
    EXPECT_TRUE(PeerClosed(client.Get()));
    EXPECT_TRUE(WaitExpired(wpListener));
}

// An engine stops its listener while holding its own lock, and its OnAccept
// takes that lock: with OnAccept under the listener's mutex, a client
// connecting at that moment deadlocked both.
TEST(TCPListener, StopUnderTheSinksLockWhileClientsConnect)
{
    const std::uint16_t port = FreePort();
    struct Engine {
        std::mutex mutex;
        std::atomic<bool> bAcceptWaiting{false};
    };
    auto spEngine = std::make_shared<Engine>();
    auto spSink = std::make_shared<CAcceptSink>();
    spSink->m_onAccept = [spEngine] {
        spEngine->bAcceptWaiting = true;
        std::lock_guard<std::mutex> lock(spEngine->mutex);
    };
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    std::weak_ptr<COmbrixBaseListener> wpListener = spListener;
    ASSERT_TRUE(spListener->Start(spSink, port, 0));

    std::atomic<bool> bConnecting{true};
    std::thread clients([&] {
        while (bConnecting) {
            CFd client = ConnectLoopback(port, 1s);
            if (client.Get() < 0) {
                break;  // the listener is gone
            }
        }
    });

    bool bStopped = false;
    ReturnsInTime([&] {
        std::lock_guard<std::mutex> lock(spEngine->mutex);
        // Stop exactly while an accept waits for this lock.
        Eventually([&] { return spEngine->bAcceptWaiting.load(); });
        bStopped = spListener->Stop();
    });
    bConnecting = false;
    clients.join();
    EXPECT_TRUE(bStopped);
    EXPECT_TRUE(spEngine->bAcceptWaiting);
    spListener.reset();
    EXPECT_TRUE(WaitExpired(wpListener));
}

// The undefined-behaviour sanitizer checks a polymorphic call the first time
// it meets the pair of types by probing memory through a pipe, which cannot be
// made without descriptors, and then reports a bad object. Each pair that the
// failed accept and its back-off meet is met here once, with descriptors.
void MeetTheFailurePathsTypes(ombrix::platform::logging::CLogCapture& capture)
{
    const boost::system::error_code error(EMFILE, boost::system::system_category());
    OMBRIX_LOG(3, "TCPListener test - failed with error " << error.value() << "(" << error.message() << ")");
    EXPECT_TRUE(capture.HasPrefix("TCPListener test - failed with error ", 3));
}

// Out of descriptors, an accept fails with EMFILE while the connection waits
// in the backlog. A listener that gave up there would still report itself
// listening and accept nothing for good; it must take the waiting client once
// descriptors are back, and the next ones after it.
TEST(TCPListener, AcceptsAgainOnceDescriptorsAreBack)
{
    const std::uint16_t port = FreePort();
    auto spSink = std::make_shared<CAcceptSink>();
    std::shared_ptr<COmbrixBaseListener> spListener = ombrix::test::TestSockets()->CreateListener();
    ASSERT_TRUE(spListener->Start(spSink, port, 0));
    ombrix::platform::logging::CLogCapture capture;
    // A first client read to the end, so that the sockets' own calls are met
    // too, and no read of its starts while descriptors are out.
    CFd first = ConnectLoopback(port);
    ASSERT_TRUE(spSink->WaitAccepted(1));
    ASSERT_TRUE(SendAll(first.Get(), MakeMessage(20)));
    ASSERT_TRUE(spSink->Accepted(0).second->WaitUntil([](CRecordingSink& s) {
        return s.m_vBytesNeededCalls.size() == 4;  // 0, 11, 20, and 0 for the next message
    }));
    MeetTheFailurePathsTypes(capture);
    const std::string failureLine =
        "COmbrixAsioTCPListener::OnAccept - failed with error " + std::to_string(EMFILE) + "(";

    // The client's own descriptor is made first; connecting needs none.
    CFd waiting(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(waiting.Get(), 0);
    {
        ombrix::test::CDescriptorExhaustion exhaustion;
        ASSERT_TRUE(exhaustion.Exhausted());
        const sockaddr_in address = LoopbackAddress(port);
        ASSERT_EQ(::connect(waiting.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_TRUE(Eventually([&] { return capture.HasPrefix(failureLine, 3); }));
    }

    ASSERT_TRUE(spSink->WaitAccepted(2));
    CFd next = ConnectLoopback(port);
    ASSERT_GE(next.Get(), 0);
    ASSERT_TRUE(spSink->WaitAccepted(3));
    // Both read: the first accepted after the failures is a whole socket.
    const int clients[] = {waiting.Get(), next.Get()};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<std::uint8_t> message = MakeMessage(20, static_cast<std::uint8_t>(0x30 + i));
        ASSERT_TRUE(SendAll(clients[i], message));
        auto spSocketSink = spSink->Accepted(i + 1).second;
        ASSERT_TRUE(spSocketSink->WaitUntil([](CRecordingSink& s) { return s.m_vMessages.size() == 1; })) << i;
        spSocketSink->Snapshot([&](CRecordingSink& s) {
            EXPECT_EQ(s.m_vMessages[0], message) << i;
            return 0;
        });
    }
    EXPECT_TRUE(spListener->Stop());
    std::weak_ptr<COmbrixBaseListener> wpListener = spListener;
    spListener.reset();
    EXPECT_TRUE(WaitExpired(wpListener));
}

}  // namespace
