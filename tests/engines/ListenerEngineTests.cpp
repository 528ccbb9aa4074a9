// The listener base of the engines, over a real listener on loopback.
#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixBaseListenerEngine.h"
#include "session/sockets/COmbrixBaseSocket.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/sockets/IOmbrixAcceptorEvents.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/sockets/SocketTestSupport.h"

using ombrix::sockets::IOmbrixAcceptorEvents;
using ombrix::sockets::COmbrixBaseSocket;
using ombrix::sockets::COmbrixBaseListenerEngine;

using sockettest::FreePort;

namespace {

::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new sockettest::CNetworkLayerEnvironment);

class CCountingAcceptor : public IOmbrixAcceptorEvents {
public:
    void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override { m_sockets.Add(spSocket); }
    bool WaitAccepted(std::size_t n) { return m_sockets.WaitCount(n, sockettest::kDeadline); }

private:
    ombrix::test::CRecord<std::shared_ptr<COmbrixBaseSocket>> m_sockets;
};

bool ConnectsTo(std::uint16_t port)
{
    return sockettest::ConnectLoopback(port).Get() >= 0;
}

TEST(ListenerEngine, StopWithoutAListener)
{
    ombrix::platform::logging::CLogCapture capture;
    COmbrixBaseListenerEngine engine(ombrix::test::TestSockets());
    EXPECT_TRUE(engine.StopListening());
    EXPECT_TRUE(capture.Has("COmbrixBaseListenerEngine::StopListening - listener is not started.", 1));
    EXPECT_FALSE(engine.IsListening());
}

TEST(ListenerEngine, SecondStartIsRefusedAndTheFirstKeepsListening)
{
    ombrix::platform::logging::CLogCapture capture;
    COmbrixBaseListenerEngine engine(ombrix::test::TestSockets());
    auto spAcceptor = std::make_shared<CCountingAcceptor>();
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(engine.StartListening(spAcceptor, port, 0));
    EXPECT_FALSE(engine.StartListening(spAcceptor, FreePort(), 0));
    EXPECT_TRUE(
        capture.Has("COmbrixBaseListenerEngine::StartListening - close listener before starting a new one.", 2));
    EXPECT_TRUE(ConnectsTo(port));
    EXPECT_TRUE(spAcceptor->WaitAccepted(1));

    EXPECT_TRUE(engine.StopListening());
    EXPECT_FALSE(engine.IsListening());
    EXPECT_FALSE(ConnectsTo(port));
}

TEST(ListenerEngine, FailedStartKeepsTheListenerUntilStopped)
{
    COmbrixBaseListenerEngine engine(ombrix::test::TestSockets());
    auto spAcceptor = std::make_shared<CCountingAcceptor>();
    EXPECT_FALSE(engine.StartListening(spAcceptor, 0, 0));
    EXPECT_TRUE(engine.IsListening());
    EXPECT_FALSE(engine.StartListening(spAcceptor, FreePort(), 0));
    // The listener's own Stop result: it never made an acceptor.
    EXPECT_FALSE(engine.StopListening());
    EXPECT_FALSE(engine.IsListening());

    const std::uint16_t port = FreePort();
    EXPECT_TRUE(engine.StartListening(spAcceptor, port, 0));
    EXPECT_TRUE(ConnectsTo(port));
    EXPECT_TRUE(spAcceptor->WaitAccepted(1));
    EXPECT_TRUE(engine.StopListening());
}

}  // namespace
