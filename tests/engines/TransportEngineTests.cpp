// The transport base of the screen engines and its connection objects, over
// real sockets on loopback with raw peers on the other end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMemoryBuffer.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/OmbrixTestSockets.h"
#include "tests/support/fake_teacher/OmbrixWireBytes.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using ombrix::engines::COmbrixTransportObject;

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixAsioLayer;
using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

using namespace sockettest;
using enginetest::Bytes;
using enginetest::CRecordingHandler;
using enginetest::CTestEngine;
using enginetest::MessagePtr;
using ombrix::platform::logging::CLogCapture;
using ombrix::test::CWireWriter;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

// A listening test engine with its queue running.
std::shared_ptr<CTestEngine> ListeningEngine(std::uint16_t& port)
{
    auto spEngine = std::make_shared<CTestEngine>();
    port = FreePort();
    EXPECT_TRUE(spEngine->StartSendDataEngine(port, true));
    return spEngine;
}

// The most a TCP socket's send buffer may grow to here; 4 MiB where the
// system does not say.
std::uint64_t KernelSendBufferMax()
{
    std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
    std::uint64_t least = 0;
    std::uint64_t initial = 0;
    std::uint64_t most = 0;
    return limits >> least >> initial >> most ? most : std::uint64_t(4) << 20;
}

// A raw peer connected to the engine, once the engine holds its object.
CFd ConnectedPeer(const std::shared_ptr<CTestEngine>& spEngine, std::uint16_t port, std::size_t nObjects = 1)
{
    CFd peer = ConnectLoopback(port);
    EXPECT_GE(peer.Get(), 0);
    EXPECT_TRUE(Eventually([&] { return spEngine->GetTransportObjects(1).size() >= nObjects; }));
    return peer;
}

MessagePtr HookCommand()
{
    return COmbrixMessageFactory::Create(ombrix::msg::RemoteControlHookCommand);
}

// The hook command's bytes as they travel: header, then five u32 of 0.
Bytes HookCommandBytes()
{
    return CWireWriter().U32(0).U32(0).U32(0).U32(0).U32(0).Frame(73);
}

TEST(TransportEngine, BytesNeededFollowTheHeader)
{
    auto spEngine = std::make_shared<CTestEngine>();
    const Bytes headerOnly = CWireWriter().Frame(75);
    const Bytes sized = CWireWriter().FrameWithSize(41, 100);
    struct Case {
        std::uint32_t nHeld;
        const Bytes* pBytes;
        std::uint32_t nNeeded;
    } cases[] = {{0, &headerOnly, 11}, {10, &headerOnly, 1}, {11, &headerOnly, 0}, {11, &sized, 89}};
    for (const Case& c : cases) {
        EXPECT_EQ(spEngine->GetBytesNeeded(c.nHeld, c.pBytes->data()), c.nNeeded) << c.nHeld;
    }
}

// The only I/O layer in the process is the one the engine was given: its
// listener and connections run on it, and the engine keeps it alive after
// the program let go, until the engine itself ends.
TEST(TransportEngine, AnEngineRunsOnTheLayerItIsGiven)
{
    auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    const std::weak_ptr<COmbrixAsioLayer> wpLayer = spSockets->GetLayer();
    auto spEngine = std::make_shared<CTestEngine>(std::move(spSockets), 7);
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(spEngine->StartSendDataEngine(port, true));
    CFd peer = ConnectedPeer(spEngine, port);
    const Bytes message = CWireWriter().Frame(75);
    ASSERT_TRUE(SendAll(peer.Get(), message));
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return e.m_vReceived.size() == 1; }));
    EXPECT_FALSE(wpLayer.expired());
    spEngine->StopSendDataEngine(true);
    spEngine.reset();
    EXPECT_TRUE(Eventually([&] { return wpLayer.expired(); }));
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
}

TEST(TransportEngine, TheStreamIsCutIntoWholeMessages)
{
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd peer = ConnectedPeer(spEngine, port);
    const Bytes a = CWireWriter().Frame(75);
    const Bytes b = HookCommandBytes();
    const Bytes c = CWireWriter().U16(9).Frame(80);
    ASSERT_TRUE(SendAll(peer.Get(), ombrix::test::Concat({a, b, c})));
    // One message in two writes, split inside its header.
    ASSERT_TRUE(SendAll(peer.Get(), Bytes(b.begin(), b.begin() + 6)));
    ASSERT_TRUE(
        Eventually([&] { return spEngine->Snapshot([](CTestEngine& e) { return e.m_vReceived.size(); }) == 3; }));
    ASSERT_TRUE(SendAll(peer.Get(), Bytes(b.begin() + 6, b.end())));
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return e.m_vReceived.size() == 4; }));
    EXPECT_EQ(spEngine->Snapshot([](CTestEngine& e) { return e.m_vReceived; }), (std::vector<Bytes>{a, b, c, b}));
}

TEST(TransportEngine, AnUnframableHeaderClosesTheConnectionWithOneError)
{
    const std::uint32_t kMax = COmbrixTransportObject::kMaxMessageSize;
    Bytes badMagic = CWireWriter().Frame(75);
    badMagic[0] = 'X';
    const struct Case {
        const char* what;
        Bytes header;
    } cases[] = {
        {"size 0", CWireWriter().FrameWithSize(75, 0)},
        {"size below the header", CWireWriter().FrameWithSize(75, 10)},
        {"size above the read buffer", CWireWriter().FrameWithSize(75, kMax + 1)},
        {"bad magic", badMagic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t port = 0;
        auto spEngine = ListeningEngine(port);
        CFd peer = ConnectedPeer(spEngine, port);
        ASSERT_TRUE(SendAll(peer.Get(), c.header));
        EXPECT_TRUE(PeerClosed(peer.Get()));
        ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return !e.m_vErrors.empty(); }));
        auto errors = spEngine->Snapshot([](CTestEngine& e) { return e.m_vErrors; });
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->m_eErrorCategory, NetworkErrorCategory::eReceive);
        EXPECT_EQ(errors[0]->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eMessageSize));
        EXPECT_TRUE(spEngine->Snapshot([](CTestEngine& e) { return e.m_vReceived.empty(); }));
        EXPECT_TRUE(spEngine->GetTransportObjects(1).front()->IsPeerGone());
    }
}

TEST(TransportEngine, AMessageAsLargeAsTheReadBufferStillFrames)
{
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd peer = ConnectedPeer(spEngine, port);
    const Bytes big = CWireWriter().Raw(Bytes(COmbrixTransportObject::kMaxMessageSize - 11, 0x5A)).Frame(41);
    ASSERT_TRUE(SendAll(peer.Get(), big));
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return e.m_vReceived.size() == 1; }));
    EXPECT_EQ(spEngine->Snapshot([](CTestEngine& e) { return e.m_vReceived[0].size(); }), big.size());
    EXPECT_TRUE(spEngine->Snapshot([](CTestEngine& e) { return e.m_vErrors.empty(); }));
}

TEST(TransportEngine, SendDataReachesEveryReadyObjectAndReportsAFailedOne)
{
    CLogCapture log;
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd first = ConnectedPeer(spEngine, port, 1);
    CFd second = ConnectedPeer(spEngine, port, 2);
    auto objects = spEngine->GetTransportObjects(1);
    ASSERT_EQ(objects.size(), 2u);

    EXPECT_TRUE(spEngine->SendData(1, COmbrixMessageFactory::Create(ombrix::msg::RemoteControlFrameEnd)))
        << "new objects are skipped";
    for (const auto& spObject : objects) {
        spObject->m_nState = COmbrixTransportObject::eReady;
    }
    objects.front()->Close();
    EXPECT_FALSE(spEngine->SendData(1, HookCommand()));
    EXPECT_TRUE(log.Has("COmbrixTransportObject::SendData - invalid socket.", 3));
    // The skipped frame end never went out: the hook command comes first.
    EXPECT_EQ(ReceiveBytes(second.Get(), HookCommandBytes().size()), HookCommandBytes());
    EXPECT_TRUE(PeerClosed(first.Get()));

    auto spEmpty = std::make_shared<CTestEngine>();
    EXPECT_TRUE(spEmpty->SendData(1, HookCommand())) << "an empty list";
    EXPECT_FALSE(spEmpty->SendData(2, nullptr));
    EXPECT_TRUE(log.Has("COmbrixTransportEngine::SendDataObject_Send - invalid parameter.", 3));
}

TEST(TransportEngine, HandlersAreAllCalledAndTheirAnswersCombined)
{
    auto spEngine = std::make_shared<CTestEngine>();
    const MessagePtr spMessage = HookCommand();
    EXPECT_TRUE(spEngine->NotifyEventsHandlers(spMessage)) << "no handler";

    auto spFirst = std::make_shared<CRecordingHandler>();
    auto spRefusing = std::make_shared<CRecordingHandler>(false);
    auto spGone = std::make_shared<CRecordingHandler>();
    auto spLast = std::make_shared<CRecordingHandler>();
    for (const auto& spHandler : {spFirst, spRefusing, spGone, spLast}) {
        spEngine->AddEventsHandler(spHandler);
    }
    spGone.reset();

    EXPECT_FALSE(spEngine->NotifyEventsHandlers(nullptr));
    EXPECT_TRUE(spFirst->Messages().empty()) << "an empty message calls nobody";

    EXPECT_FALSE(spEngine->NotifyEventsHandlers(spMessage));
    for (const auto& spHandler : {spFirst, spRefusing, spLast}) {
        ASSERT_EQ(spHandler->Messages().size(), 1u);
        EXPECT_EQ(spHandler->Messages()[0], spMessage);
    }
    EXPECT_EQ(spEngine->GetEventsHandlers().size(), 3u) << "the expired handler left the list";
}

TEST(TransportEngine, UnknownObjectTypesAreRefusedWithTheirLines)
{
    CLogCapture log;
    auto spEngine = std::make_shared<CTestEngine>();
    for (std::int32_t nType : {0, 3}) {
        EXPECT_FALSE(spEngine->AddTransportObject(nType, nullptr));
        EXPECT_FALSE(spEngine->FlushTransportObjects(nType));
        EXPECT_FALSE(spEngine->SendData(nType, HookCommand()));
    }
    for (const char* line : {"COmbrixTransportEngine::AddTransportObject - unhandled transport object type.",
                             "COmbrixTransportEngine::FlushTransportObjects - unhandled transport object type.",
                             "COmbrixTransportEngine::SendData - unhandled transport object type."}) {
        EXPECT_EQ(log.Count(line, 3), 2u) << line;
    }
}

TEST(TransportEngine, ASecondListenIsRefusedWhileConnectedOrListening)
{
    CLogCapture log;
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd peer = ConnectedPeer(spEngine, port);
    EXPECT_TRUE(spEngine->IsEngineConnected());
    auto accepted = spEngine->GetTransportObjects(1);
    EXPECT_EQ(accepted.front()->m_nState.load(), COmbrixTransportObject::eNew) << "accepted in any engine state";
    EXPECT_EQ(spEngine->GetState(), COmbrixConnectionState::Disconnected);

    EXPECT_FALSE(spEngine->StartSendDataEngine(FreePort(), false));
    EXPECT_TRUE(log.Has("COmbrixTransportEngine::StartSendDataEngine - engine already connected", 2));

    EXPECT_TRUE(spEngine->FlushTransportObjects(1));
    EXPECT_TRUE(spEngine->GetTransportObjects(1).empty());
    EXPECT_EQ(accepted.front()->m_nState.load(), COmbrixTransportObject::eNew) << "flushing keeps the state";
    EXPECT_FALSE(accepted.front()->GetSocket());
    EXPECT_TRUE(PeerClosed(peer.Get()));
    EXPECT_FALSE(spEngine->StartSendDataEngine(FreePort(), false));
    EXPECT_TRUE(log.Has("COmbrixBaseListenerEngine::StartListening - close listener before starting a new one.", 2));

    EXPECT_TRUE(spEngine->StopSendDataEngine(true));
    EXPECT_LT(ConnectLoopback(port).Get(), 0) << "the port is given back";
}

TEST(TransportEngine, StoppingAnEngineThatNeverListenedLogsNothing)
{
    auto spEngine = std::make_shared<CTestEngine>();
    CLogCapture log;
    EXPECT_TRUE(spEngine->StopSendDataEngine(false));
    EXPECT_TRUE(log.Empty());
}

TEST(TransportEngine, AnOutgoingConnectionIsGreetedWithAHandShake)
{
    CFd listener = ListenLoopback();
    auto spEngine = std::make_shared<CTestEngine>(0x0107);
    ASSERT_TRUE(spEngine->StartReceiveDataEngine(kLoopback, LocalPort(listener.Get())));
    CFd peer = AcceptPeer(listener.Get());
    const Bytes handShake = {0x4F, 0x4D, 0x42, 0x4D, 0x0D, 0x00, 0x00, 0x00, 0x50, 0x00, 0x01, 0x07, 0x01};
    EXPECT_EQ(ReceiveBytes(peer.Get(), handShake.size()), handShake);
    auto outgoing = spEngine->GetTransportObjects(2);
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(outgoing.front()->m_nState.load(), COmbrixTransportObject::eReady);

    EXPECT_TRUE(spEngine->StopReceiveDataEngine());
    EXPECT_TRUE(spEngine->GetTransportObjects(2).empty());
    EXPECT_TRUE(PeerClosed(peer.Get()));
}

TEST(TransportEngine, ARefusedConnectIsReportedAndTheObjectWaitsForTheFlush)
{
    auto spEngine = std::make_shared<CTestEngine>();
    ASSERT_TRUE(spEngine->StartReceiveDataEngine(kLoopback, FreePort()));
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return !e.m_vErrors.empty(); }));
    EXPECT_EQ(spEngine->Snapshot([](CTestEngine& e) { return e.m_vErrors[0]->m_eErrorCategory; }),
              NetworkErrorCategory::eConnect);
    EXPECT_EQ(spEngine->GetTransportObjects(2).size(), 1u);
    EXPECT_TRUE(spEngine->StopReceiveDataEngine());
    EXPECT_TRUE(spEngine->GetTransportObjects(2).empty());
}

TEST(TransportEngine, AFailedHandShakeStillLeavesTheObjectReady)
{
    auto spEngine = std::make_shared<CTestEngine>();
    auto spObject = std::make_shared<COmbrixTransportObject>(spEngine, nullptr);
    EXPECT_FALSE(spEngine->SendHandShakeMessage(spObject));
    EXPECT_EQ(spObject->m_nState.load(), COmbrixTransportObject::eReady);
    EXPECT_FALSE(spEngine->SendHandShakeMessage(nullptr));
}

TEST(TransportEngine, RemovingAnObjectClosesItEvenWhenNotListed)
{
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd peer = ConnectedPeer(spEngine, port);
    auto spObject = spEngine->GetTransportObjects(1).front();
    spObject->m_nPeerMCSId = 12;
    EXPECT_TRUE(spEngine->RemoveTransportObject(spObject));
    EXPECT_TRUE(spEngine->GetTransportObjects(1).empty());
    EXPECT_EQ(spObject->m_nPeerMCSId.load(), 0);
    EXPECT_TRUE(PeerClosed(peer.Get()));
    EXPECT_TRUE(spEngine->RemoveTransportObject(spObject)) << "no longer listed";
}

// A peer that stops reading cannot make the pupil hold its messages without
// bound: past 32 MiB unsent it counts as gone.
TEST(TransportEngine, APeerThatStopsReadingIsDroppedPastTheSendQueueLimit)
{
    std::uint16_t port = 0;
    auto spEngine = ListeningEngine(port);
    CFd peer(::socket(AF_INET, SOCK_STREAM, 0));
    const int nWindow = 64 * 1024;
    ::setsockopt(peer.Get(), SOL_SOCKET, SO_RCVBUF, &nWindow, sizeof nWindow);
    const sockaddr_in address = LoopbackAddress(port);
    ASSERT_EQ(::connect(peer.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(Eventually([&] { return spEngine->GetTransportObjects(1).size() == 1; }));
    auto spObject = spEngine->GetTransportObjects(1).front();
    spObject->m_nState = COmbrixTransportObject::eReady;

    auto spFrame =
        std::dynamic_pointer_cast<COmbrixMessageFrameSend>(COmbrixMessageFactory::Create(ombrix::msg::FrameSend));
    const Bytes megabyte(1024 * 1024, 0x33);
    spFrame->m_spFrame = std::make_shared<COmbrixMemoryBuffer>();
    ASSERT_TRUE(spFrame->m_spFrame->Append(megabyte.data(), static_cast<std::uint32_t>(megabyte.size())));
    int nQueued = 0;
    while (nQueued < 100 && spEngine->SendData(1, spFrame)) {
        ++nQueued;
    }
    // 32 MiB queued, plus what the kernel's buffers took off the queue.
    EXPECT_GE(nQueued, 32);
    EXPECT_LT(nQueued, 48);
    EXPECT_TRUE(spObject->IsPeerGone());
    EXPECT_FALSE(spObject->GetSocket()) << "the connection is closed";
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return !e.m_vErrors.empty(); }));
    auto errors = spEngine->Snapshot([](CTestEngine& e) { return e.m_vErrors; });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->m_eErrorCategory, NetworkErrorCategory::eSend);
    EXPECT_EQ(errors[0]->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eNoBufferSpace));
    EXPECT_FALSE(spEngine->SendData(1, spFrame)) << "nothing more is queued for it";
}

// A write that outlasts the send time-out is slow, not lost: the time-out is
// reported up, the connection stays, and every byte still arrives once the
// peer reads again. Only the send-queue limit judges a peer that does not read.
TEST(TransportEngine, ASendTimeOutIsReportedAndTheConnectionGoesOn)
{
    auto spEngine = std::make_shared<CTestEngine>();
    spEngine->SetTimeout(1);  // seconds; handed to the accepted socket
    const std::uint16_t port = FreePort();
    ASSERT_TRUE(spEngine->StartSendDataEngine(port, true));
    CFd peer(::socket(AF_INET, SOCK_STREAM, 0));
    const int nWindow = 64 * 1024;
    ::setsockopt(peer.Get(), SOL_SOCKET, SO_RCVBUF, &nWindow, sizeof nWindow);
    const sockaddr_in address = LoopbackAddress(port);
    ASSERT_EQ(::connect(peer.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(Eventually([&] { return spEngine->GetTransportObjects(1).size() == 1; }));
    auto spObject = spEngine->GetTransportObjects(1).front();
    spObject->m_nState = COmbrixTransportObject::eReady;

    // More than the kernel's largest send buffer can take in 1 MiB frames
    // (it may take all of four), far less than the limit.
    const int nFrames = int(KernelSendBufferMax() >> 20) + 4;
    ASSERT_LT(std::uint64_t(nFrames) << 20, COmbrixTransportObject::kDefaultSendQueueLimit);
    auto spFrame =
        std::dynamic_pointer_cast<COmbrixMessageFrameSend>(COmbrixMessageFactory::Create(ombrix::msg::FrameSend));
    const Bytes megabyte(1024 * 1024, 0x33);
    spFrame->m_spFrame = std::make_shared<COmbrixMemoryBuffer>();
    ASSERT_TRUE(spFrame->m_spFrame->Append(megabyte.data(), static_cast<std::uint32_t>(megabyte.size())));
    std::uint32_t nMessage = 0;
    {
        COmbrixMemStorage storage;
        ASSERT_TRUE(spFrame->Serialize(storage));
        ASSERT_TRUE(storage.GetSize(nMessage));
    }
    for (int i = 0; i < nFrames; ++i) {
        ASSERT_TRUE(spEngine->SendData(1, spFrame));
    }
    // The peer is silent too: its receive time-out may come first.
    ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) {
        return std::any_of(e.m_vErrors.begin(), e.m_vErrors.end(), [](const auto& spError) {
            return spError->m_eErrorCategory == NetworkErrorCategory::eSendTimedOut;
        });
    }));
    EXPECT_FALSE(spObject->IsPeerGone());
    EXPECT_TRUE(spObject->GetSocket()) << "the connection stays";

    std::uint64_t nRead = 0;
    std::vector<std::uint8_t> buffer(256 * 1024);
    const std::uint64_t nSent = std::uint64_t(nFrames) * nMessage;
    while (nRead < nSent && WaitReadable(peer.Get())) {
        const ssize_t n = ::recv(peer.Get(), buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            break;
        }
        nRead += static_cast<std::uint64_t>(n);
    }
    EXPECT_EQ(nRead, nSent) << "every byte arrives";
    EXPECT_TRUE(spEngine->SendData(1, spFrame)) << "and the peer is still served";
}

TEST(TransportObject, SendingNeedsAConnectedSocket)
{
    CLogCapture log;
    auto spEngine = std::make_shared<CTestEngine>();
    // An outgoing socket that has not connected yet.
    auto spUnconnected =
        std::make_shared<COmbrixTransportObject>(spEngine, ombrix::test::TestSockets()->CreateSocket(0));
    EXPECT_FALSE(spUnconnected->SendData(HookCommand()));
    EXPECT_FALSE(spUnconnected->SendData(nullptr));
    EXPECT_TRUE(log.Has("COmbrixTransportObject::SendData - invalid data.", 3));

    std::uint16_t port = 0;
    auto spListening = ListeningEngine(port);
    CFd peer = ConnectedPeer(spListening, port);
    auto spObject = spListening->GetTransportObjects(1).front();
    EXPECT_TRUE(spObject->SendData(HookCommand()));
    spObject->Close();
    EXPECT_FALSE(spObject->SendData(HookCommand()));
    EXPECT_EQ(log.Count("COmbrixTransportObject::SendData - invalid socket.", 3), 2u);
}

TEST(TransportObject, AnErrorNamesThePeerOnlyOnceItIdentifiedItself)
{
    for (std::uint16_t nPeer : {0, 42}) {
        std::uint16_t port = 0;
        auto spEngine = ListeningEngine(port);
        CFd peer = ConnectedPeer(spEngine, port);
        auto spObject = spEngine->GetTransportObjects(1).front();
        spObject->m_nPeerMCSId = nPeer;
        linger hard{1, 0};  // the close resets the connection
        ::setsockopt(peer.Get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        peer.Reset();
        ASSERT_TRUE(spEngine->WaitUntil([](CTestEngine& e) { return !e.m_vErrors.empty(); }));
        auto spError = spEngine->Snapshot([](CTestEngine& e) { return e.m_vErrors[0]; });
        EXPECT_EQ(spError->m_nGeneratorUserId, nPeer);
        EXPECT_EQ(spError->m_eErrorSource, static_cast<NetworkErrorSource>(0)) << "the engine stamps its source";
        EXPECT_TRUE(spObject->IsPeerGone());
    }
}

// Everything an engine holds goes with its last reference, wherever it is
// dropped: the port, the peers' connections and every thread.
class TransportEngineLifetime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::TestSockets()->CreateSocket(0);  // the I/O threads run from here on
        const std::set<int> before = ombrix::test::ThreadIds();
        m_spEngine = ListeningEngine(m_nPort);
        m_peer = ConnectedPeer(m_spEngine, m_nPort);
        m_wpEngine = m_spEngine;
        m_engineThreads = ombrix::test::ThreadsStartedSince(before);
        EXPECT_FALSE(m_engineThreads.empty()) << "the worker runs";
    }

    void ExpectEverythingGivenBack()
    {
        EXPECT_TRUE(WaitExpired(m_wpEngine));
        EXPECT_TRUE(PeerClosed(m_peer.Get()));
        // The reference is gone as the destructor starts: its end comes a little later.
        EXPECT_TRUE(Eventually([&] { return ConnectLoopback(m_nPort).Get() < 0; })) << "the port is free";
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded(m_engineThreads));
    }

    std::set<int> m_engineThreads;
    std::uint16_t m_nPort = 0;
    std::shared_ptr<CTestEngine> m_spEngine;
    std::weak_ptr<CTestEngine> m_wpEngine;
    CFd m_peer;
};

TEST_F(TransportEngineLifetime, ReleasedWithoutStop)
{
    m_spEngine.reset();
    ExpectEverythingGivenBack();
}

TEST_F(TransportEngineLifetime, ReleasedOnItsOwnWorker)
{
    std::atomic<bool> bOnWorker{false};
    std::shared_ptr<CTestEngine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch pushed;
    ombrix::test::CLatch dropped;
    spOwner->OnProcess([&](const MessagePtr&) {
        pushed.Wait();
        bOnWorker = spOwner->IsWorkerThread();
        spOwner.reset();
        dropped.Set();
    });
    ASSERT_TRUE(spOwner->Push(HookCommand()));
    pushed.Set();
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack();
    EXPECT_TRUE(bOnWorker);
}

TEST_F(TransportEngineLifetime, ReleasedOnAnIOThread)
{
    std::atomic<bool> bOnIOThread{false};
    std::shared_ptr<CTestEngine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch dropped;
    spOwner->OnReceived([&](const std::shared_ptr<COmbrixTransportObject>&) {
        bOnIOThread = ombrix::test::TestSockets()->GetLayer()->IsIOThread();
        spOwner.reset();
        dropped.Set();
    });
    ASSERT_TRUE(SendAll(m_peer.Get(), HookCommandBytes()));
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack();
    EXPECT_TRUE(bOnIOThread);
}

TEST_F(TransportEngineLifetime, StoppedThenReleased)
{
    EXPECT_TRUE(m_spEngine->StopSendDataEngine(true));
    EXPECT_FALSE(m_spEngine->Push(HookCommand())) << "a stopped queue refuses work";
    m_spEngine.reset();
    ExpectEverythingGivenBack();
}

}  // namespace
