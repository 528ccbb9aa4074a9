// The demo receiver against a demo sender on loopback played by the test
// peer: the connect request, the frames it rebuilds (checked against the
// peer's own decode of the same tiles), the cursor, hostile streams, the
// local cursor option, and the engine's end however it comes.
#include <gtest/gtest.h>

#include <atomic>

#include "COmbrixDemoReceiverEngine.h"
#include "COmbrixEvents.h"
#include "COmbrixMessagesDemo.h"
#include "COmbrixSocketFactory.h"
#include "EngineTestSupport.h"
#include "OmbrixLogCapture.h"
#include "OmbrixMessageTypes.h"
#include "OmbrixProcessInfo.h"
#include "OmbrixScreenPeer.h"
#include "OmbrixTestLatch.h"
#include "OmbrixTileCanvas.h"
#include "ScreenTestSupport.h"

using namespace sockettest;
using namespace ombrix::test::screen;
using enginetest::CellOf;
using enginetest::CRecordingHandler;
using enginetest::MessagePtr;
using enginetest::PixelsOf;
using ombrix::CLogCapture;
using ombrix::test::Bytes;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

constexpr std::uint16_t kOwnId = 0x0107;
constexpr std::uint32_t kDemoId = 0x00C0FFEE;

using Engine = COmbrixDemoReceiverEngine;

// The whole desktop shown, as a demo sender announces it.
CDemoActivate Geometry(std::uint32_t width, std::uint32_t height)
{
    return CDemoActivate{width, height, 0, 0, 32, 0, 0, static_cast<std::int16_t>(width),
                         static_cast<std::int16_t>(height)};
}

CDemoTile TileOf(const CPixels& picture, int row, int col)
{
    return CDemoTile(CTileUpdate{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64, 64, 32,
                                 EncodeJpeg(CellOf(picture, row, col), 75)});
}

// Every cell of the picture, row by row.
std::vector<CDemoTile> TilesOf(const CPixels& picture)
{
    std::vector<CDemoTile> tiles;
    for (int row = 0; row * 64 < picture.nHeight; ++row) {
        for (int col = 0; col * 64 < picture.nWidth; ++col) {
            tiles.push_back(TileOf(picture, row, col));
        }
    }
    return tiles;
}

std::vector<std::shared_ptr<COmbrixEventUpdateFrame>> FramesOf(CRecordingHandler& handler)
{
    std::vector<std::shared_ptr<COmbrixEventUpdateFrame>> frames;
    for (const MessagePtr& spMessage : handler.Messages()) {
        if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
            frames.push_back(spFrame);
        }
    }
    return frames;
}

bool WaitFrames(CRecordingHandler& handler, std::size_t n)
{
    return handler.WaitUntil([n](const std::vector<MessagePtr>& messages) {
        return std::count_if(messages.begin(), messages.end(), [](const MessagePtr& spMessage) {
                   return spMessage->GetType() == ombrix::msg::EventUpdateFrame;
               }) >= static_cast<std::ptrdiff_t>(n);
    });
}

class DemoReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        COmbrixSocketFactory::CreateSocket(0);  // the I/O threads run from here on
        m_before = ombrix::test::ThreadIds();
        m_spScreen = enginetest::UseSyntheticScreen(64, 64);
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spEngine = std::make_shared<Engine>(kOwnId, CScreenPeerListener::Address(), m_sender.Port(), kDemoId);
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetTimeout(10);
    }

    void TearDown() override
    {
        if (m_spEngine) {
            m_spEngine->Stop();
        }
    }

    // Starts the engine and takes its connection; the connect request has
    // arrived and the engine is Connected.
    void Connect()
    {
        ASSERT_TRUE(m_spEngine->Start());
        m_conn = m_sender.Accept();
        ASSERT_TRUE(m_conn);
        std::size_t index = 0;
        ASSERT_TRUE(m_conn->WaitType(type::ConnectRequest, 0, index));
        ASSERT_TRUE(Eventually([&] { return m_spEngine->GetState() == COmbrixConnectionState::Connected; }));
        m_engineThreads = ombrix::test::ThreadsStartedSince(m_before);
    }

    void Send(const Bytes& bytes) { ASSERT_TRUE(m_conn->Send(bytes)); }

    // The geometry, every tile of the picture, a cursor and a frame end; the
    // test peer's canvas takes the same.
    void SendPicture(const CPixels& picture, CTileCanvas& canvas)
    {
        const CDemoActivate geometry = Geometry(picture.nWidth, picture.nHeight);
        ASSERT_TRUE(canvas.Activate(geometry));
        Send(Build(geometry));
        for (const CDemoTile& tile : TilesOf(picture)) {
            ASSERT_TRUE(canvas.Paste(tile));
            Send(Build(tile));
        }
        Send(Build(CDemoMoveCursor{10, 20}));
        Send(DemoFrameEnd());
    }

    // Sends a frame end and answers the frame that comes up for it; none
    // when the event holds no frame.
    const IOmbrixImage* NextFrame()
    {
        const std::size_t n = FramesOf(*m_spHandler).size();
        Send(DemoFrameEnd());
        if (!WaitFrames(*m_spHandler, n + 1)) {
            ADD_FAILURE() << "no frame came up";
            return nullptr;
        }
        return FramesOf(*m_spHandler)[n]->m_pFrame.get();
    }

    std::set<int> m_before;
    std::set<int> m_engineThreads;
    std::shared_ptr<enginetest::COmbrixSyntheticScreen> m_spScreen;
    CScreenPeerListener m_sender;
    std::shared_ptr<CRecordingHandler> m_spHandler;
    std::shared_ptr<Engine> m_spEngine;
    std::unique_ptr<CScreenPeerConnection> m_conn;
};

TEST_F(DemoReceiver, NamesItselfAndTheDemoOnceConnected)
{
    CLogCapture log;
    Connect();
    const std::vector<CWireFrame> frames = m_conn->Frames();
    ASSERT_EQ(frames.size(), 1u) << "the connect request and nothing else";
    CConnectRequest request;
    ASSERT_TRUE(Parse(frames[0], request));
    EXPECT_EQ(request.nSourceId, kOwnId);
    EXPECT_EQ(request.nTargetId, kDemoId);
    EXPECT_EQ(m_conn->Fault(), "");

    EXPECT_TRUE(m_spEngine->Start());
    EXPECT_TRUE(log.Has("COmbrixDemoReceiverEngine::Start - current state is Connected", 0));
}

TEST_F(DemoReceiver, FramesAreTheDesktopTheTestPeerDecodes)
{
    Connect();
    const CPixels picture = DesktopLikePicture(300, 200, 3);
    CTileCanvas canvas;
    SendPicture(picture, canvas);
    ASSERT_TRUE(WaitFrames(*m_spHandler, 1));
    const auto first = FramesOf(*m_spHandler)[0];
    ASSERT_TRUE(first->m_pFrame);
    EXPECT_TRUE(PixelsOf(*first->m_pFrame).bgra == canvas.Frame().bgra) << "byte for byte";
    EXPECT_EQ(first->m_pFrame->GetWidth(), 300);
    EXPECT_EQ(first->m_pFrame->GetHeight(), 200) << "the bottom row's tiles are cut at the desktop's edge";

    // The cursor of the update went up before its frame.
    const std::vector<MessagePtr> messages = m_spHandler->Messages();
    ASSERT_EQ(messages.size(), 2u);
    auto spMove = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(messages[0]);
    ASSERT_TRUE(spMove);
    EXPECT_EQ(spMove->m_nXPosition, 10);
    EXPECT_EQ(spMove->m_nYPosition, 20);

    // One changed tile changes only its cell.
    CPixels changed = picture;
    for (int y = 64; y < 128; ++y) {
        changed.At(130, y)[2] = 0xFF;
    }
    const CDemoTile tile = TileOf(changed, 1, 2);
    ASSERT_TRUE(canvas.Paste(tile));
    Send(Build(tile));
    const IOmbrixImage* pSecond = NextFrame();
    ASSERT_TRUE(pSecond);
    EXPECT_TRUE(PixelsOf(*pSecond).bgra == canvas.Frame().bgra);

    // Two frame ends in a row: two frames with the same pixels, each its own.
    const IOmbrixImage* pThird = NextFrame();
    ASSERT_TRUE(pThird);
    EXPECT_NE(pThird, pSecond);
    EXPECT_NE(pThird->GetBuffer(), pSecond->GetBuffer());
    EXPECT_TRUE(PixelsOf(*pThird).bgra == PixelsOf(*pSecond).bgra);
}

TEST_F(DemoReceiver, CursorMovesGoUpRelativeToTheDesktopOrigin)
{
    Connect();
    const struct Case {
        std::int32_t originX, originY;
        std::int16_t x, y;
        std::int16_t upX, upY;
    } cases[] = {
        {0, 0, 100, 50, 100, 50},        // before any geometry the origin is 0
        {-1920, 0, 100, 50, 2020, 50},   // a monitor left of the primary
        {0, -30000, 0, 10000, 0, -25536},  // 16-bit arithmetic
    };
    std::size_t nSeen = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        if (i > 0) {
            CDemoActivate geometry = Geometry(128, 64);
            geometry.nOriginX = static_cast<std::uint32_t>(c.originX);
            geometry.nOriginY = static_cast<std::uint32_t>(c.originY);
            Send(Build(geometry));
        }
        Send(Build(CDemoMoveCursor{c.x, c.y}));
        ASSERT_TRUE(m_spHandler->WaitCount(++nSeen));
        auto spMove = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(m_spHandler->Messages().back());
        ASSERT_TRUE(spMove);
        EXPECT_EQ(spMove->m_nXPosition, c.upX) << i;
        EXPECT_EQ(spMove->m_nYPosition, c.upY) << i;
    }
}

TEST_F(DemoReceiver, OtherMessagesGoUpUnchangedAndUnbuildableOnesAreDropped)
{
    CLogCapture log;
    Connect();
    Send(ombrix::test::CWireWriter().U16(0x0203).Frame(80));  // a handshake
    ASSERT_TRUE(m_spHandler->WaitCount(1));
    EXPECT_EQ(m_spHandler->Messages()[0]->GetType(), 80);

    // Local events never come from the wire: their types build nothing.
    Send(ombrix::test::CWireWriter().U8(0).Frame(202));
    Send(ombrix::test::CWireWriter().U32(1).Frame(250));
    EXPECT_TRUE(Eventually([&] {
        return log.Count("COmbrixDemoReceiverEngine::OnReceivedEvent - failed to create message.", 3) == 2;
    }));
    EXPECT_EQ(m_spScreen->GetShowCursorCalls(), 0u);
    EXPECT_FALSE(m_conn->IsClosed()) << "the stream stays in step";
}

// Whatever a sender sends, the receiver neither crashes nor lets the
// message change more than it may; the stream goes on behind it.
TEST_F(DemoReceiver, HostileStreamsLeaveThePictureAsItWas)
{
    Connect();
    const CPixels picture = DesktopLikePicture(128, 128, 4);
    CTileCanvas canvas;
    SendPicture(picture, canvas);
    ASSERT_TRUE(WaitFrames(*m_spHandler, 1));
    const Bytes expected = canvas.Frame().bgra;

    const Bytes jpeg = EncodeJpeg(CellOf(picture, 0, 0), 75);
    const Bytes bigJpeg = EncodeJpeg(CPixels(1024, 1024), 10);
    auto tile = [&](int row, int col, const Bytes& bytes, std::uint8_t depth = 32) {
        return Build(CDemoTile(CTileUpdate{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64, 64,
                                           depth, bytes}));
    };
    // A JPEG header claiming a picture far past the limits.
    Bytes hugeHeader = jpeg;
    for (std::size_t i = 0; i + 8 < hugeHeader.size(); ++i) {
        if (hugeHeader[i] == 0xFF && hugeHeader[i + 1] == 0xC0) {  // start of frame: height, then width
            hugeHeader[i + 5] = hugeHeader[i + 6] = hugeHeader[i + 7] = hugeHeader[i + 8] = 0xFF;
            break;
        }
    }
    const struct Case {
        const char* what;
        Bytes message;
    } cases[] = {
        {"a width that 16 bits would wrap to 64", Build(CDemoActivate{0x10000 + 64, 64, 0, 0, 32, 0, 0, 64, 64})},
        {"a side past the limit", Build(CDemoActivate{16385, 64, 0, 0, 32, 0, 0, 64, 64})},
        {"more bytes than a picture may hold", Build(CDemoActivate{16384, 16384, 0, 0, 32, 0, 0, 0, 0})},
        {"the largest sizes", Build(CDemoActivate{0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 32, 0, 0, 0, 0})},
        {"depth 24", Build(CDemoActivate{128, 128, 0, 0, 24, 0, 0, 128, 128})},
        {"depth 0", Build(CDemoActivate{128, 128, 0, 0, 0, 0, 0, 128, 128})},
        {"a zero width", Build(CDemoActivate{0, 128, 0, 0, 32, 0, 0, 0, 128})},
        {"a tile below the grid", tile(2, 0, jpeg)},
        {"a tile right of the grid", tile(0, 2, jpeg)},
        {"a tile far right", tile(0, 127, jpeg)},
        {"a negative row", tile(-1, 0, jpeg)},
        {"a negative column", tile(0, -128, jpeg)},
        {"not a JPEG", tile(0, 0, Bytes{1, 2, 3, 4, 5})},
        {"a JPEG cut short", tile(0, 0, Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)))},
        {"no JPEG bytes", tile(0, 0, Bytes{})},
        {"a huge JPEG picture", tile(0, 0, hugeHeader)},
        {"a tile of another depth", tile(0, 0, jpeg, 24)},
        {"a tile body cut short", ombrix::test::CWireWriter().U8(0).U8(0).U16(64).Frame(type::DemoTile)},
        {"an activation cut short", ombrix::test::CWireWriter().U32(128).Frame(type::DemoActivate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Send(c.message);
        const IOmbrixImage* pFrame = NextFrame();
        ASSERT_TRUE(pFrame);
        EXPECT_EQ(pFrame->GetWidth(), 128);
        EXPECT_EQ(pFrame->GetHeight(), 128);
        EXPECT_TRUE(PixelsOf(*pFrame).bgra == expected);
    }

    // A tile larger than the desktop is placed at its cell and cut at the
    // desktop's edges, as any tile.
    Send(tile(1, 1, bigJpeg));
    const IOmbrixImage* pLarge = NextFrame();
    ASSERT_TRUE(pLarge);
    EXPECT_EQ(pLarge->GetWidth(), 128);
    EXPECT_EQ(pLarge->GetHeight(), 128);

    // A clip outside the desktop hands out nothing; one that reaches past
    // it is cut to what lies inside.
    Send(Build(CDemoActivate{128, 128, 0, 0, 32, 200, 0, 300, 50}));
    const std::size_t n = FramesOf(*m_spHandler).size();
    Send(DemoFrameEnd());
    ASSERT_TRUE(WaitFrames(*m_spHandler, n + 1));
    EXPECT_FALSE(FramesOf(*m_spHandler)[n]->m_pFrame) << "an event without a frame";
    Send(Build(CDemoActivate{128, 128, 0, 0, 32, -50, -50, 100, 400}));
    const IOmbrixImage* pCut = NextFrame();
    ASSERT_TRUE(pCut);
    EXPECT_EQ(pCut->GetWidth(), 128);
    EXPECT_EQ(pCut->GetHeight(), 128);

    // The stream is still in step: a good picture is shown again.
    CTileCanvas again;
    SendPicture(picture, again);
    const IOmbrixImage* pAgain = NextFrame();
    ASSERT_TRUE(pAgain);
    EXPECT_TRUE(PixelsOf(*pAgain).bgra == again.Frame().bgra);
    EXPECT_FALSE(m_conn->IsClosed());
}

TEST_F(DemoReceiver, AFrameBeforeAnyGeometryHoldsNoPicture)
{
    Connect();
    Send(Build(TileOf(DesktopLikePicture(64, 64), 0, 0)));
    Send(DemoFrameEnd());
    ASSERT_TRUE(WaitFrames(*m_spHandler, 1));
    EXPECT_FALSE(FramesOf(*m_spHandler)[0]->m_pFrame);
}

TEST_F(DemoReceiver, TheDisplayOptionHidesTheCursorAndStopShowsItAgain)
{
    Connect();
    ASSERT_TRUE(m_spEngine->SetDisplayOption(0));
    ASSERT_TRUE(m_spEngine->SetDisplayOption(0));
    ASSERT_TRUE(m_spEngine->SetDisplayOption(2));
    ASSERT_TRUE(Eventually([&] { return m_spScreen->GetCursorCount() < 0; }));
    EXPECT_EQ(m_spScreen->GetShowCursorCalls(), 1u) << "showing a shown cursor calls nothing";
    ASSERT_TRUE(m_spEngine->Stop());
    EXPECT_GE(m_spScreen->GetCursorCount(), 0);
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
    EXPECT_TRUE(m_conn->WaitClosed());

    // Once stopped the queue refuses work: the option is applied at once.
    CLogCapture log;
    EXPECT_TRUE(m_spEngine->SetDisplayOption(1));
    EXPECT_LT(m_spScreen->GetCursorCount(), 0);
    EXPECT_TRUE(log.Has("COmbrixDemoReceiverEngine::SetDisplayOption - failed to queue message.", 3));
    EXPECT_TRUE(m_spEngine->SetDisplayOption(0));
    EXPECT_GE(m_spScreen->GetCursorCount(), 0);

    EXPECT_FALSE(m_spEngine->Start()) << "one start per engine";
    EXPECT_TRUE(log.Has("COmbrixDemoReceiverEngine::Start - failed to queue message.", 3));
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
}

TEST_F(DemoReceiver, ALostSenderRaisesAnErrorAndLeavesTheStateAlone)
{
    Connect();
    m_conn->Abort();
    ASSERT_TRUE(m_spHandler->WaitCount(1));
    const auto errors = m_spHandler->Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eDemoEngine);
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Connected);
}

// A sender far ahead of what the worker has handled would grow the queue
// without end: past the backlog limit it is closed and reported like a lost
// sender, and what was queued before is still handled.
TEST_F(DemoReceiver, ASenderTooFarAheadIsClosedAndReported)
{
    CLogCapture log;
    constexpr std::uint64_t kLimit = 64 * 1024;
    m_spEngine->SetBacklogLimit(kLimit);
    ombrix::test::CLatch workerHeld;
    ombrix::test::CLatch release;
    m_spHandler->OnEvent([&](const MessagePtr& spMessage) {
        if (spMessage->GetType() == ombrix::msg::HandShake && !workerHeld.IsSet()) {
            workerHeld.Set();
            release.Wait();
        }
    });
    Connect();
    const Bytes handshake = ombrix::test::CWireWriter().U16(0x0203).Frame(80);
    Send(handshake);
    ASSERT_TRUE(workerHeld.Wait());

    // The worker is held: nothing is handled while the sender goes on.
    const std::size_t nToPass = kLimit / (handshake.size() + CReceiveBacklog::kItemOverhead) + 8;
    for (std::size_t i = 0; i < nToPass && !m_conn->IsClosed(); ++i) {
        m_conn->Send(handshake);
    }
    EXPECT_TRUE(m_conn->WaitClosed());
    EXPECT_TRUE(Eventually([&] {
        return log.Count("COmbrixDemoReceiverEngine::OnReceivedEvent - the sender is too far ahead of what is shown, "
                         "closing the connection.",
                         3) == 1;
    }));
    release.Set();

    ASSERT_TRUE(m_spHandler->WaitUntil([](const std::vector<MessagePtr>& messages) {
        return std::any_of(messages.begin(), messages.end(), [](const MessagePtr& spMessage) {
            return spMessage->GetType() == ombrix::msg::EventNetworkError;
        });
    }));
    const auto messages = m_spHandler->Messages();
    const auto errors = m_spHandler->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eDemoEngine);
    EXPECT_EQ(errors[0]->m_nErrorCode, static_cast<std::int32_t>(ErrorCode::eNoBufferSpace));
    EXPECT_EQ(messages.back()->GetType(), ombrix::msg::EventNetworkError) << "queued messages are handled first";
    EXPECT_GE(messages.size(), nToPass - 8);
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Connected);
}

TEST_F(DemoReceiver, AConnectionThatNeverCompletesKeepsItConnectingAndStopIsIgnored)
{
    CLogCapture log;
    auto spEngine = std::make_shared<Engine>(kOwnId, CScreenPeerListener::Address(), FreePort(), kDemoId);
    auto spHandler = std::make_shared<CRecordingHandler>();
    spEngine->AddEventsHandler(spHandler);
    ASSERT_TRUE(spEngine->Start());
    ASSERT_TRUE(spHandler->WaitCount(1));
    const auto errors = spHandler->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eDemoEngine);
    EXPECT_EQ(errors[0]->m_eErrorCategory, NetworkErrorCategory::eConnect);
    EXPECT_EQ(spEngine->GetState(), COmbrixConnectionState::Connecting);
    EXPECT_TRUE(spEngine->Stop());
    EXPECT_TRUE(log.Has("COmbrixDemoReceiverEngine::Stop - current state is Connecting", 0));
    std::weak_ptr<Engine> wpEngine = spEngine;
    const std::set<int> threads = ombrix::test::ThreadsStartedSince(m_before);
    spEngine.reset();
    EXPECT_TRUE(WaitExpired(wpEngine));
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(threads));
}

// The engine goes with its last reference wherever that is dropped: its
// connection is closed, the cursor its option hid is shown again and no
// thread is left behind.
class DemoReceiverLifetime : public DemoReceiver {
protected:
    void HideTheCursor()
    {
        ASSERT_TRUE(m_spEngine->SetDisplayOption(1));
        ASSERT_TRUE(Eventually([&] { return m_spScreen->GetCursorCount() < 0; }));
    }
    void ExpectEverythingGivenBack(const std::weak_ptr<Engine>& wpEngine)
    {
        EXPECT_TRUE(WaitExpired(wpEngine));
        EXPECT_TRUE(m_conn->WaitClosed());
        // The reference is gone as the destructor starts: its end comes a little later.
        EXPECT_TRUE(Eventually([&] { return m_spScreen->GetCursorCount() >= 0; })) << "the cursor is shown again";
        m_conn.reset();
        EXPECT_FALSE(m_engineThreads.empty());
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded(m_engineThreads));
    }
};

TEST_F(DemoReceiverLifetime, ReleasedWithoutStop)
{
    Connect();
    HideTheCursor();
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    m_spEngine.reset();
    ExpectEverythingGivenBack(wpEngine);
}

TEST_F(DemoReceiverLifetime, ReleasedOnItsOwnWorkerByAHandler)
{
    Connect();
    HideTheCursor();
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    std::shared_ptr<Engine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch dropped;
    m_spHandler->OnEvent([&](const MessagePtr&) {
        if (spOwner) {
            spOwner.reset();  // on the worker, which passes the cursor up
            dropped.Set();
        }
    });
    Send(Build(CDemoMoveCursor{1, 2}));
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack(wpEngine);
}

TEST_F(DemoReceiverLifetime, ReleasedWhileTilesArrive)
{
    Connect();
    HideTheCursor();
    std::atomic<bool> bSending{true};
    const CPixels picture = DesktopLikePicture(256, 128, 9);
    std::thread sender([&] {
        const std::vector<CDemoTile> tiles = TilesOf(picture);
        m_conn->Send(Build(Geometry(256, 128)));
        for (std::size_t i = 0; bSending; ++i) {
            if (!m_conn->Send(Build(tiles[i % tiles.size()])) || !m_conn->Send(DemoFrameEnd())) {
                break;
            }
        }
    });
    ASSERT_TRUE(WaitFrames(*m_spHandler, 5));
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    m_spEngine.reset();
    EXPECT_TRUE(WaitExpired(wpEngine));
    bSending = false;
    sender.join();
    ExpectEverythingGivenBack(wpEngine);
}

}  // namespace
