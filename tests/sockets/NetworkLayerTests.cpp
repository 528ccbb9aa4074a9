// The I/O layer: its four threads, stop and restart, and what a handler may
// not do to it; the error line every socket failure writes.
#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/sockets/COmbrixBaseListener.h"
#include "session/sockets/IOmbrixAcceptorEvents.h"
#include "tests/support/OmbrixChildProcess.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixTestSockets.h"
#include "tests/sockets/IOThreadsTestSupport.h"
#include "tests/sockets/SocketTestSupport.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using namespace ombrix::sockets;

using namespace sockettest;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

using ombrix::test::ThreadCount;

// Connects a new socket of the factory to a raw loopback listener and waits
// for OnConnected.
bool NewSocketConnects(COmbrixSocketFactory& factory)
{
    CFd listener = ListenLoopback();
    auto spSink = std::make_shared<CRecordingSink>();
    std::shared_ptr<COmbrixBaseSocket> spSocket = factory.CreateSocket(0);
    if (!spSocket) {
        return false;
    }
    spSocket->SetEventsHandler(spSink);
    const bool bStarted = spSocket->Connect(kLoopback, LocalPort(listener.Get()));
    CFd peer = AcceptPeer(listener.Get());
    const bool bConnected = spSink->WaitUntil([](CRecordingSink& s) { return s.m_nConnected == 1; });
    spSocket->Close();
    return bStarted && bConnected;
}

bool NewSocketConnects()
{
    return NewSocketConnects(*ombrix::test::TestSockets());
}

// A first thread start may bring a runtime's own helper thread (the thread
// sanitizer's) that stays: started here, it is not counted as a layer's.
void StartAFirstThread()
{
    std::thread([] {}).join();
}

std::shared_ptr<COmbrixSocketFactory> NewFactory()
{
    return std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
}

// Closes what it accepts and says that it did.
class CClosingAcceptSink : public IOmbrixAcceptorEvents {
public:
    void OnAccept(const std::shared_ptr<COmbrixBaseSocket>& spSocket) override
    {
        spSocket->Close();
        m_accepted.Set();
    }
    ombrix::test::CLatch m_accepted;
};

// A listener of the factory takes a connection from a raw loopback client.
bool ListenerAccepts(COmbrixSocketFactory& factory)
{
    auto spSink = std::make_shared<CClosingAcceptSink>();
    std::shared_ptr<COmbrixBaseListener> spListener = factory.CreateListener();
    const std::uint16_t nPort = FreePort();
    if (!spListener || !spListener->Start(spSink, nPort, 0)) {
        return false;
    }
    CFd client = ConnectLoopback(nPort);
    const bool bAccepted = client.Get() >= 0 && spSink->m_accepted.Wait();
    spListener->Stop();
    return bAccepted;
}

TEST(NetworkLayer, ExactlyFourThreadsStopAndRestart)
{
    ombrix::test::TestSockets()->CreateSocket(0);
    ombrix::test::TestSockets()->StopNetworkLayer();
    const std::size_t nStopped = ThreadCount();
    ombrix::test::TestSockets()->StopNetworkLayer();  // a second stop returns at once
    EXPECT_EQ(ThreadCount(), nStopped);

    ombrix::test::TestSockets()->StartNetworkLayer();
    EXPECT_EQ(ThreadCount(), nStopped + 4);
    ombrix::test::TestSockets()->StartNetworkLayer();  // a running layer starts no more
    EXPECT_EQ(ThreadCount(), nStopped + 4);
    EXPECT_TRUE(FourHandlersRunAtOnce());
    EXPECT_TRUE(NewSocketConnects());
}

TEST(NetworkLayer, FirstFactoryCallStartsTheThreads)
{
    // Each test runs in a process of its own: nothing has built the layer
    // yet, and no StartNetworkLayer comes.
    ombrix::test::TestSockets()->CreateListener();
    EXPECT_TRUE(FourHandlersRunAtOnce());
}

// Stopping joins the I/O threads; a stop that reaches one of them (a
// destructor run from a callback) must refuse, not join itself.
TEST(NetworkLayer, StopOnAnIOThreadIsRefused)
{
    ombrix::platform::logging::CLogCapture capture;
    ombrix::test::TestSockets()->StartNetworkLayer();
    std::promise<bool> result;
    boost::asio::post(ombrix::test::TestSockets()->GetLayer()->GetIOService(),
                      [&] { result.set_value(ombrix::test::TestSockets()->GetLayer()->Stop()); });
    std::future<bool> future = result.get_future();
    ASSERT_EQ(future.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_TRUE(capture.Has("COmbrixAsioLayer::Stop - called on an I/O thread, the layer is not stopped.", 3));
    EXPECT_TRUE(FourHandlersRunAtOnce());
}

// Nothing else in this process makes a layer: a factory on a layer of its own
// is all its sockets and listeners need.
TEST(NetworkLayer, AFactoryOnItsOwnLayerNeedsNoOther)
{
    StartAFirstThread();
    const std::size_t nBefore = ThreadCount();
    const std::shared_ptr<COmbrixSocketFactory> spFactory = NewFactory();
    EXPECT_EQ(ThreadCount(), nBefore + 4);
    EXPECT_TRUE(NewSocketConnects(*spFactory));
    EXPECT_TRUE(ListenerAccepts(*spFactory));
    EXPECT_TRUE(FourHandlersRunAtOnce(spFactory->GetLayer()->GetIOService()));
}

// Each layer has its own threads and its own stop: stopping, restarting or
// ending one leaves the other running, and each knows only its own threads.
TEST(NetworkLayer, TwoLayersInOneProcessDoNotInterfere)
{
    StartAFirstThread();
    using ombrix::test::ThreadIds;
    using ombrix::test::ThreadsStartedSince;
    using ombrix::test::WaitThreadsEnded;
    const auto allRun = [](const std::set<int>& threads) {
        const std::set<int> now = ThreadIds();
        return std::all_of(threads.begin(), threads.end(), [&](int id) { return now.count(id) != 0; });
    };
    std::set<int> before = ThreadIds();
    std::shared_ptr<COmbrixSocketFactory> spFirst = NewFactory();
    std::set<int> first = ThreadsStartedSince(before);
    before = ThreadIds();
    const std::shared_ptr<COmbrixSocketFactory> spSecond = NewFactory();
    const std::set<int> second = ThreadsStartedSince(before);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);

    std::promise<std::pair<bool, bool>> onFirst;
    boost::asio::post(spFirst->GetLayer()->GetIOService(), [&] {
        onFirst.set_value({spFirst->GetLayer()->IsIOThread(), spSecond->GetLayer()->IsIOThread()});
    });
    std::future<std::pair<bool, bool>> seen = onFirst.get_future();
    ASSERT_EQ(seen.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(seen.get(), std::make_pair(true, false));
    EXPECT_FALSE(spFirst->GetLayer()->IsIOThread());

    spFirst->StopNetworkLayer();
    EXPECT_TRUE(WaitThreadsEnded(first));
    EXPECT_TRUE(allRun(second));
    EXPECT_TRUE(spFirst->GetLayer()->GetIOService().stopped());
    EXPECT_FALSE(spSecond->GetLayer()->GetIOService().stopped());
    EXPECT_TRUE(NewSocketConnects(*spSecond));
    EXPECT_TRUE(FourHandlersRunAtOnce(spSecond->GetLayer()->GetIOService()));

    before = ThreadIds();
    spFirst->StartNetworkLayer();
    first = ThreadsStartedSince(before);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_TRUE(NewSocketConnects(*spFirst));
    spFirst.reset();
    EXPECT_TRUE(WaitThreadsEnded(first));
    EXPECT_TRUE(allRun(second));
    EXPECT_TRUE(NewSocketConnects(*spSecond));
}

// A layer whose last holder lets go inside one of its own handlers cannot
// join its threads there: they go to the thread retirer, which joins them
// once they have left the service.
TEST(NetworkLayer, ALayerEndedOnItsOwnThreadIsJoinedByTheRetirer)
{
    StartAFirstThread();
    const std::set<int> before = ombrix::test::ThreadIds();
    std::shared_ptr<COmbrixSocketFactory> spFactory = NewFactory();
    const std::set<int> ioThreads = ombrix::test::ThreadsStartedSince(before);
    ASSERT_EQ(ioThreads.size(), COmbrixAsioLayer::kWorkerThreads);
    ombrix::test::CLatch released;
    boost::asio::io_context& ioService = spFactory->GetLayer()->GetIOService();
    boost::asio::post(ioService, [spLast = std::move(spFactory), &released]() mutable {
        spLast.reset();
        released.Set();
    });
    ASSERT_TRUE(released.Wait());
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(ioThreads));
}

// The program's exit while threads are still handed to the retirer, each
// case in a program of its own: its sanitizer fails it on a thread never
// joined or a retirer used after its end. A static owner made before the
// retirer's first use once ended after the retirer, and the shared layer,
// let go inside a handler of its own, ended on its I/O thread after the
// retirer's end. The second is a race, so the program runs a few times.
TEST(NetworkLayerAtExit, ThreadsHandedOverWhileTheProgramExitsAreJoined)
{
    const struct {
        const char* scenario;
        int runs;
    } cases[] = {{"owner-made-first", 1}, {"layer-held-by-a-handler", 10}};
    for (const auto& c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            std::string output;
            const int status = ombrix::test::RunProgram({OMBRIX_THREADS_AT_EXIT_PROBE, c.scenario}, &output);
            ASSERT_EQ(status, 0) << c.scenario << ", run " << run << ":\n" << output;
        }
    }
}

// A handler that throws once ended its I/O thread for good.
TEST(NetworkLayer, ThrowingHandlerDoesNotEndAnIOThread)
{
    ombrix::platform::logging::CLogCapture capture;
    ombrix::test::TestSockets()->StartNetworkLayer();
    for (int i = 0; i < 8; ++i) {
        boost::asio::post(ombrix::test::TestSockets()->GetLayer()->GetIOService(),
                          [] { throw std::runtime_error("handler"); });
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
        ombrix::platform::logging::CLogCapture capture;
        CFd listener = ListenLoopback();
        auto spSink = std::make_shared<CRecordingSink>();
        spSink->m_bErrorResult = c.bResult;
        std::shared_ptr<COmbrixBaseSocket> spSocket = ombrix::test::TestSockets()->CreateSocket(0);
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
