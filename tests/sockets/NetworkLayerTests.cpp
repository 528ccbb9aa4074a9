// The I/O layer: its four threads, stop and restart, and what a handler may
// not do to it; the error line every socket failure writes.
#include <atomic>
#include <future>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "COmbrixAsioLayer.h"
#include "OmbrixLogCapture.h"
#include "OmbrixProcessInfo.h"
#include "SocketTestSupport.h"

using namespace sockettest;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

using ombrix::test::ThreadCount;

// Connects a new socket to a raw loopback listener and waits for OnConnected.
bool NewSocketConnects()
{
    CFd listener = ListenLoopback();
    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = COmbrixSocketFactory::CreateSocket(0);
    spSocket->SetEventsHandler(spSink);
    const bool bStarted = spSocket->Connect(kLoopback, LocalPort(listener.Get()));
    CFd peer = AcceptPeer(listener.Get());
    const bool bConnected = spSink->WaitUntil([](CRecordingSink& s) { return s.m_nConnected == 1; });
    spSocket->Close();
    return bStarted && bConnected;
}

TEST(NetworkLayer, ExactlyFourThreadsStopAndRestart)
{
    COmbrixSocketFactory::CreateSocket(0);
    COmbrixSocketFactory::StopNetworkLayer();
    const std::size_t nStopped = ThreadCount();
    COmbrixSocketFactory::StopNetworkLayer();  // a second stop returns at once
    EXPECT_EQ(ThreadCount(), nStopped);

    COmbrixSocketFactory::StartNetworkLayer();
    EXPECT_EQ(ThreadCount(), nStopped + 4);
    COmbrixSocketFactory::StartNetworkLayer();  // a running layer starts no more
    EXPECT_EQ(ThreadCount(), nStopped + 4);
    EXPECT_TRUE(FourHandlersRunAtOnce());
    EXPECT_TRUE(NewSocketConnects());
}

TEST(NetworkLayer, FirstFactoryCallStartsTheThreads)
{
    // Each test runs in a process of its own: nothing has built the layer
    // yet, and no StartNetworkLayer comes.
    COmbrixSocketFactory::CreateListener();
    EXPECT_TRUE(FourHandlersRunAtOnce());
}

// Stopping joins the I/O threads; a stop that reaches one of them (a
// destructor run from a callback) must refuse, not join itself.
TEST(NetworkLayer, StopOnAnIOThreadIsRefused)
{
    ombrix::CLogCapture capture;
    COmbrixSocketFactory::StartNetworkLayer();
    std::promise<bool> result;
    boost::asio::post(COmbrixAsioLayer::GetInstance().GetIOService(),
                      [&] { result.set_value(COmbrixAsioLayer::GetInstance().Stop()); });
    std::future<bool> future = result.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(capture.Has("COmbrixAsioLayer::Stop - called on an I/O thread, the layer is not stopped.", 3));
    EXPECT_TRUE(FourHandlersRunAtOnce());
}

// A handler that throws once ended its I/O thread for good.
TEST(NetworkLayer, ThrowingHandlerDoesNotEndAnIOThread)
{
    ombrix::CLogCapture capture;
    COmbrixSocketFactory::StartNetworkLayer();
    for (int i = 0; i < 8; ++i) {
        boost::asio::post(COmbrixAsioLayer::GetInstance().GetIOService(), [] { throw std::runtime_error("handler"); });
    }
    ASSERT_TRUE(Eventually([&] { return capture.CountPrefix("Exception caught: {OmbrixAsioLayer:", 3) == 8; }));
    EXPECT_TRUE(FourHandlersRunAtOnce());
    EXPECT_TRUE(NewSocketConnects());
}

// The line of every reported failure, for a sink that handled it, one that
// did not, and none.
TEST(HandleNetworkError, ExactLines)
{
    struct Case {
        const char* name;
        bool bSink;
        bool bResult;
        int nLevel;
        const char* middle;
    };
    for (const Case& c : {Case{"handled", true, true, 1, "] for "}, Case{"not handled", true, false, 3, "] for "},
                          Case{"no sink", false, false, 3, "] get invalid events handler for "}}) {
        ombrix::CLogCapture capture;
        CFd listener = ListenLoopback();
        auto spSink = std::make_shared<CRecordingSink>();
        spSink->m_bErrorResult = c.bResult;
        std::shared_ptr<COmbrixBaseSocket> spSocket = COmbrixSocketFactory::CreateSocket(0);
        spSocket->SetEventsHandler(spSink);
        ASSERT_TRUE(spSocket->Connect(kLoopback, LocalPort(listener.Get())));
        CFd peer = AcceptPeer(listener.Get());
        ASSERT_TRUE(spSink->WaitUntil([](CRecordingSink& s) { return s.m_nConnected == 1; }));
        ASSERT_TRUE(spSink->WaitUntil([](CRecordingSink& s) { return s.m_vBytesNeededCalls.size() == 1; }));
        if (!c.bSink) {
            // The read waits for 11 bytes with the sink asked; gone now.
            spSocket->SetEventsHandler(std::make_shared<CRecordingSink>());
        }
        const std::string description = "TCP socket [local address 127.0.0.1:" + std::to_string(PeerPort(peer.Get())) +
                                        " - remote address 127.0.0.1:" + std::to_string(LocalPort(listener.Get())) +
                                        "]";
        peer.Reset();
        const std::string line = "COmbrixBaseSocket::HandleNetworkError on " + description +
                                 " socket state [eConnected" + c.middle +
                                 "NetworkErrorCategory::eReceiveCompletion and ErrorCode::eEOF [End of file].";
        EXPECT_TRUE(Eventually([&] { return capture.Has(line, c.nLevel); })) << c.name << "\n" << line;
        spSocket->Close();
    }
}

}  // namespace
