// The thumbnail and live-view sender against a teacher on loopback that
// decodes and checks every picture it receives.
#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/OmbrixTestSockets.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/COmbrixThumbnailSenderEngine.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/engines/ScreenTestSupport.h"

using ombrix::engines::COmbrixThumbnailSenderEngine;

using namespace ombrix::messages;

using namespace sockettest;
using namespace ombrix::test::screen;
using enginetest::CRecordingHandler;
using enginetest::MessagePtr;
using enginetest::Show;
using ombrix::platform::logging::CLogCapture;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

constexpr std::uint16_t kMCSId = 0x0107;

using Engine = COmbrixThumbnailSenderEngine;

MessagePtr FrameRequest(std::uint32_t cx, std::uint32_t cy, std::uint16_t quality)
{
    auto spRequest =
        std::dynamic_pointer_cast<COmbrixMessageFrameRequest>(COmbrixMessageFactory::Create(ombrix::msg::FrameRequest));
    spRequest->m_nCx = cx;
    spRequest->m_nCy = cy;
    spRequest->m_nQuality = quality;
    return spRequest;
}

CPixels SolidPicture(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    CPixels picture(width, height);
    for (std::size_t i = 0; i < picture.bgra.size(); i += 4) {
        picture.bgra[i] = b;
        picture.bgra[i + 1] = g;
        picture.bgra[i + 2] = r;
        picture.bgra[i + 3] = 0xFF;
    }
    return picture;
}

class ThumbnailSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::TestSockets()->CreateSocket(0);  // the I/O threads run from here on
        // The process's task pool starts once and stays: it is no engine's thread.
        ombrix::platform::threads::COmbrixTaskPool::Shared();
        m_before = ombrix::test::ThreadIds();
        m_spScreen = enginetest::UseSyntheticScreen(320, 180);
        m_picture = DesktopLikePicture(320, 180, 4);
        Show(*m_spScreen, m_picture);
        m_spHandler = std::make_shared<CRecordingHandler>();
    }

    void TearDown() override
    {
        if (m_spEngine) {
            m_spEngine->Stop();
        }
    }

    void MakeEngine(std::uint16_t port)
    {
        m_spEngine =
            std::make_shared<Engine>(ombrix::test::TestSockets(), kMCSId, CScreenPeerListener::Address(), port);
        m_spEngine->AddEventsHandler(m_spHandler);
    }

    // Starts the engine against the teacher and waits for its first thumbnail.
    void StartAndAccept(CFrameSend& first)
    {
        MakeEngine(m_teacher.Port());
        ASSERT_TRUE(m_spEngine->Start());
        m_conn = m_teacher.Accept();
        ASSERT_TRUE(m_conn);
        ASSERT_TRUE(m_conn->WaitFrames(1));
        ASSERT_TRUE(Parse(m_conn->Frames()[0], first));
        ASSERT_TRUE(
            ombrix::test::WaitUntil([&] { return m_spEngine->GetState() == COmbrixConnectionState::Connected; }));
    }

    // The next frame of this type after the ones already seen.
    CWireFrame NextOfType(std::uint16_t nType)
    {
        std::size_t index = 0;
        EXPECT_TRUE(m_conn->WaitType(nType, m_nSeen, index)) << "no message of type " << nType;
        const auto frames = m_conn->Frames();
        m_nSeen = index + 1;
        return index < frames.size() ? frames[index] : CWireFrame{};
    }

    std::set<int> m_before;
    std::shared_ptr<enginetest::COmbrixSyntheticScreen> m_spScreen;
    CPixels m_picture;
    std::shared_ptr<CRecordingHandler> m_spHandler;
    CScreenPeerListener m_teacher;
    std::shared_ptr<Engine> m_spEngine;
    std::unique_ptr<CScreenPeerConnection> m_conn;
    std::size_t m_nSeen = 1;
};

TEST_F(ThumbnailSender, TheFirstThumbnailIsTheScreenFittedInto300By170)
{
    const struct Case {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{1920, 1080, 298, 168}, {1280, 1024, 212, 169}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        m_spScreen->Resize(c.width, c.height);
        Show(*m_spScreen, SolidPicture(c.width, c.height, 0x30, 0x80, 0xC0));
        CFrameSend first;
        StartAndAccept(first);
        EXPECT_EQ(first.nMCSId, kMCSId);
        CPixels thumbnail;
        ASSERT_TRUE(DecodeJpeg(first.jpeg, thumbnail));
        EXPECT_EQ(thumbnail.nWidth, c.expectedWidth);
        EXPECT_EQ(thumbnail.nHeight, c.expectedHeight);
        EXPECT_LE(MaxChannelDifference(thumbnail, SolidPicture(c.expectedWidth, c.expectedHeight, 0x30, 0x80, 0xC0)),
                  3);
        EXPECT_TRUE(m_spEngine->Stop());
        EXPECT_TRUE(m_conn->WaitClosed()) << "the teacher sees the end of the stream";
        EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
        EXPECT_EQ(m_conn->Fault(), "");
    }
}

TEST_F(ThumbnailSender, RequestsAreServedAtTheirSizeAndTheLowByteOfTheirQuality)
{
    CLogCapture log;
    CFrameSend frame;
    StartAndAccept(frame);
    // At the screen's own size nothing is rescaled: the thumbnail is the
    // screen coded at the quality's low byte (300 is 44), capped at 100.
    const struct Case {
        std::uint16_t nQuality;
        int nCoded;
    } qualities[] = {{300, 44}, {150, 100}, {70, 70}};
    for (const Case& c : qualities) {
        ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(320, 180, c.nQuality)));
        ASSERT_TRUE(Parse(NextOfType(type::FrameSend), frame));
        EXPECT_TRUE(frame.jpeg == EncodeJpeg(m_picture, c.nCoded)) << "quality " << c.nQuality;
    }

    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(30001, 10, 70)));
    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(10, 30001, 70)));
    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(160, 90, 70)));
    ASSERT_TRUE(Parse(NextOfType(type::FrameSend), frame));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(JpegSize(frame.jpeg, width, height));
    EXPECT_EQ(width, 160) << "the refused requests sent nothing";
    EXPECT_EQ(height, 90);
    EXPECT_TRUE(
        log.Has("COmbrixThumbnailSenderEngine::SendThumbnail - invalid dimensions Width: 30001, Height: 10", 3));
    EXPECT_TRUE(
        log.Has("COmbrixThumbnailSenderEngine::SendThumbnail - invalid dimensions Width: 10, Height: 30001", 3));

    // The largest size is served: a thin screen keeps the picture small (the
    // fit, made twice, gives 27999 x 13).
    m_spScreen->Resize(2000, 1);
    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(30000, 30000, 70)));
    ASSERT_TRUE(Parse(NextOfType(type::FrameSend), frame));
    ASSERT_TRUE(JpegSize(frame.jpeg, width, height));
    EXPECT_GT(width, 20000);
    EXPECT_LE(width, 30000);
    EXPECT_GT(height, 0);
}

TEST_F(ThumbnailSender, ARefusedConnectionIsReportedAndTheEngineStaysConnecting)
{
    CLogCapture log;
    MakeEngine(FreePort());
    ASSERT_TRUE(m_spEngine->Start());
    ASSERT_TRUE(m_spHandler->WaitCount(1));
    auto errors = m_spHandler->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eThumbnailsEngine);
    EXPECT_EQ(errors[0]->m_eErrorCategory, NetworkErrorCategory::eConnect);
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Connecting);

    EXPECT_TRUE(m_spEngine->RequestUpdate(FrameRequest(300, 170, 70)));
    EXPECT_TRUE(
        log.Has("COmbrixThumbnailSenderEngine::RequestUpdate - drop request because current state is Connecting", 0));
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_TRUE(log.Has("COmbrixThumbnailSenderEngine::Stop - current state is Connecting", 0));
}

TEST_F(ThumbnailSender, AStoppedEngineCannotStartAgain)
{
    CLogCapture log;
    CFrameSend first;
    StartAndAccept(first);
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_TRUE(m_spEngine->Stop()) << "a second stop does nothing";
    EXPECT_FALSE(m_spEngine->Start());
    EXPECT_TRUE(log.Has("COmbrixThumbnailSenderEngine::Start - failed to queue message.", 3));
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
}

TEST_F(ThumbnailSender, WhatTheTeacherSendsIsNeverRead)
{
    CFrameSend frame;
    StartAndAccept(frame);
    ASSERT_TRUE(m_conn->Send(ombrix::test::CWireWriter().FrameWithSize(41, 0)));
    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(160, 90, 70)));
    ASSERT_TRUE(Parse(NextOfType(type::FrameSend), frame));
    EXPECT_TRUE(m_spHandler->Errors().empty());
}

TEST(ThumbnailSenderLiveView, SettingsGiveQualityAndInterval)
{
    const struct Case {
        std::uint32_t nCompression, nMaxFps;
        std::uint16_t nQuality;
        std::uint32_t nIntervalMs;
    } cases[] = {{3, 0, 60, 100}, {70, 4, 70, 250}, {6, 10, 6, 100}, {0, 1001, 0, 0}, {5, 1, 100, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(Engine::LiveViewQuality(c.nCompression), c.nQuality) << c.nCompression;
        EXPECT_EQ(Engine::LiveViewInterval(c.nMaxFps), c.nIntervalMs) << c.nMaxFps;
    }
}

TEST_F(ThumbnailSender, LiveViewSendsTheWholeScreenAtTheAskedRateAndQuality)
{
    const struct Case {
        std::uint32_t nCompression, nMaxFps;
        int nQuality;
        std::chrono::milliseconds interval;
    } cases[] = {{70, 4, 70, std::chrono::milliseconds(250)}, {3, 0, 60, std::chrono::milliseconds(100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCompression);
        CLogCapture log;
        CFrameSend first;
        m_nSeen = 1;
        StartAndAccept(first);
        const auto enabled = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_spEngine->EnableLiveView(c.nCompression, c.nMaxFps));
        ASSERT_TRUE(m_spEngine->EnableLiveView(90, 30));
        std::vector<CWireFrame> frames;
        for (int i = 0; i < 5; ++i) {
            frames.push_back(NextOfType(type::LiveViewFrameSend));
        }
        EXPECT_TRUE(log.Has("COmbrixThumbnailSenderEngine::ProcessMemoryStorage - LiveView already started.", 0));
        for (const CWireFrame& f : frames) {
            CLiveViewFrame frame;
            ASSERT_TRUE(Parse(f, frame));
            EXPECT_EQ(frame.nWidth, 320u);
            EXPECT_EQ(frame.nHeight, 180u);
            EXPECT_EQ(frame.nMCSId, kMCSId);
            EXPECT_TRUE(frame.jpeg == EncodeJpeg(m_picture, c.nQuality)) << "the first setting stays";
        }
        // The first frame goes at once, each next one a whole interval after
        // the one before it was due: the fifth cannot arrive sooner than four
        // intervals after the start. (The first one's arrival is no measure:
        // its capture, the first, takes a while longer, by a varying amount.)
        EXPECT_GE(frames.back().arrival - enabled, 4 * c.interval);

        m_spEngine->DisableLiveView();
        ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(160, 90, 70)));
        NextOfType(type::FrameSend);
        ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(160, 90, 70)));
        const std::size_t nAfterFirst = m_nSeen;
        NextOfType(type::FrameSend);
        EXPECT_EQ(m_nSeen, nAfterFirst + 1) << "no live-view frame after it was turned off";
        m_spEngine->DisableLiveView();
        EXPECT_TRUE(Eventually([&] {
            return log.Has("COmbrixThumbnailSenderEngine::ProcessMemoryStorage - LiveView already stopped.", 0);
        }));
        EXPECT_TRUE(m_spEngine->Stop());
        EXPECT_TRUE(m_conn->WaitClosed());
    }
}

TEST_F(ThumbnailSender, StopDuringLiveViewEndsTheTimerAndTheStream)
{
    CFrameSend first;
    StartAndAccept(first);
    ASSERT_TRUE(m_spEngine->EnableLiveView(50, 0));
    NextOfType(type::LiveViewFrameSend);
    const std::set<int> threads = ombrix::test::ThreadsStartedSince(m_before);
    EXPECT_GE(threads.size(), 2u) << "the worker and the teacher's reader; live view runs on a timer";
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_TRUE(m_conn->WaitClosed());
    m_conn.reset();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(threads)) << "no worker left";
}

// A teacher that stops reading during live view is dropped once it has taken
// no frame for the stall limit; from then on nothing is captured, coded or logged for it: live view
// ends, frame requests capture nothing and a new live view does not start.
TEST_F(ThumbnailSender, NothingIsProducedForATeacherThatIsGone)
{
    MakeEngine(m_teacher.Port());
    // Lowered for a quick test: the limit is 30 s in use.
    m_spEngine->SetStallLimit(std::chrono::milliseconds(500));
    ASSERT_TRUE(m_spEngine->Start());
    m_conn = m_teacher.Accept();
    ASSERT_TRUE(m_conn);
    ASSERT_TRUE(m_conn->WaitFrames(1));
    ASSERT_TRUE(ombrix::test::WaitUntil([&] { return m_spEngine->GetState() == COmbrixConnectionState::Connected; }));
    m_conn->PauseReading(true);
    const CPixels noise = NoisePicture(320, 180, 5);
    Show(*m_spScreen, noise);
    ASSERT_TRUE(m_spEngine->EnableLiveView(100, 1000));
    ASSERT_TRUE(m_spHandler->WaitUntil(
        [](const std::vector<MessagePtr>& v) {
            return std::any_of(v.begin(), v.end(),
                               [](const MessagePtr& m) { return m->GetType() == ombrix::msg::EventNetworkError; });
        },
        std::chrono::seconds(60)));
    const auto errors = m_spHandler->Errors();
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eThumbnailsEngine);

    // The worker has handled the error once it passes up what is pushed after it.
    auto passedUp = [&](std::uint32_t nMarker) {
        auto spMarker = COmbrixMessageFactory::Create(nMarker);
        EXPECT_TRUE(m_spEngine->Push(spMarker));
        return m_spHandler->WaitUntil([&](const std::vector<MessagePtr>& v) {
            return std::find(v.begin(), v.end(), spMarker) != v.end();
        });
    };
    ASSERT_TRUE(passedUp(ombrix::msg::ConnectRequest));
    const std::set<int> engineThreads = ombrix::test::ThreadsStartedSince(m_before);
    CLogCapture log;
    const std::uint32_t nGrabs = m_spScreen->GetGrabs();
    ASSERT_TRUE(m_spEngine->RequestUpdate(FrameRequest(160, 90, 70)));
    ASSERT_TRUE(m_spEngine->EnableLiveView(50, 10));
    ASSERT_TRUE(passedUp(ombrix::msg::ConnectRequest));
    EXPECT_EQ(m_spScreen->GetGrabs(), nGrabs) << "nothing captured";
    EXPECT_EQ(log.CountPrefix("COmbrixTransportObject::SendData"), 0u);
    EXPECT_EQ(log.CountPrefix("COmbrixThumbnailSenderEngine::OnProcessMessage"), 0u);
    EXPECT_TRUE(log.Has("COmbrixThumbnailSenderEngine::ProcessMemoryStorage - the teacher's connection is gone, "
                        "LiveView not started.",
                        2));
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Connected) << "session control decides the rest";
    EXPECT_TRUE(m_spEngine->Stop());
    m_conn->PauseReading(false);
    EXPECT_TRUE(m_conn->WaitClosed());
    m_conn.reset();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(engineThreads));
}

// The engine goes with its last reference wherever that is dropped, and
// leaves no thread and no connection behind.
TEST_F(ThumbnailSender, ReleasedWithoutStopDuringLiveView)
{
    CFrameSend first;
    StartAndAccept(first);
    ASSERT_TRUE(m_spEngine->EnableLiveView(50, 0));
    NextOfType(type::LiveViewFrameSend);
    const std::set<int> threads = ombrix::test::ThreadsStartedSince(m_before);
    EXPECT_GE(threads.size(), 2u);
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    m_spEngine.reset();
    EXPECT_TRUE(WaitExpired(wpEngine));
    EXPECT_TRUE(m_conn->WaitClosed());
    m_conn.reset();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(threads));
}

TEST_F(ThumbnailSender, ReleasedOnItsOwnWorkerByAHandler)
{
    MakeEngine(FreePort());
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    // The handler drops the owner's reference once the test let go of its own.
    std::mutex mutex;
    std::shared_ptr<Engine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch started;
    ombrix::test::CLatch dropped;
    std::atomic<bool> bOnWorker{false};
    m_spHandler->OnEvent([&](const MessagePtr&) {
        started.Wait();
        std::shared_ptr<Engine> spDropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            spDropped.swap(spOwner);
        }
        bOnWorker = spDropped && spDropped->IsWorkerThread();
        spDropped.reset();
        dropped.Set();
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(spOwner->Start());
    }
    const std::set<int> threads = ombrix::test::ThreadsStartedSince(m_before);
    EXPECT_FALSE(threads.empty()) << "the worker";
    started.Set();
    EXPECT_TRUE(dropped.Wait());
    EXPECT_TRUE(WaitExpired(wpEngine));
    EXPECT_TRUE(bOnWorker) << "the connect error goes up from the worker";
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(threads));
}

}  // namespace
