// The demo receiver against a demo sender on loopback played by the test
// peer: the connect request, the frames it rebuilds (checked against the
// peer's own decode of the same tiles), the cursor, hostile streams and
// floods, the local cursor option, and the engine's end however it comes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/support/OmbrixTestSockets.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/screen_peer/OmbrixTileCanvas.h"
#include "tests/engines/ScreenTestSupport.h"

using ombrix::engines::COmbrixDemoReceiverEngine;
using ombrix::engines::CReceiveBacklog;

using ombrix::sockets::ErrorCode;

using namespace ombrix::messages;

using namespace sockettest;
using namespace ombrix::test::screen;
using enginetest::CellOf;
using enginetest::CRecordingHandler;
using enginetest::MessagePtr;
using enginetest::PixelsOf;
using ombrix::platform::logging::CLogCapture;
using ombrix::test::Bytes;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

constexpr std::uint16_t kOwnId = 0x0107;
constexpr std::uint32_t kDemoId = 0x00C0FFEE;
// For the waits on a flood of tens of thousands of messages and a desktop
// copy or two, and for a held worker while such a flood is built and sent:
// on a loaded machine under a sanitizer these take far longer than a usual
// wait allows.
constexpr std::chrono::milliseconds kFloodDeadline = std::chrono::minutes(2);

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

std::size_t CountOf(const std::vector<MessagePtr>& messages, std::int32_t nType)
{
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(),
                      [nType](const MessagePtr& spMessage) { return spMessage->GetType() == nType; }));
}

bool WaitFrames(CRecordingHandler& handler, std::size_t n)
{
    return handler.WaitUntil([n](const std::vector<MessagePtr>& messages) {
        return CountOf(messages, ombrix::msg::EventUpdateFrame) >= n;
    });
}

// A message the receiver passes up as it stands: it shows how far the worker got.
const Bytes kHandShake = ombrix::test::CWireWriter().U16(0x0203).Frame(80);

// Messages sent in one piece to a receiver whose worker is held, and what its
// backlog charges for them: each its bytes and the item overhead; the latest
// frame end also what its hand-over would copy.
struct CHeldStream {
    Bytes bytes;
    std::uint64_t nCharged = 0;

    void Add(const Bytes& message)
    {
        bytes.insert(bytes.end(), message.begin(), message.end());
        nCharged += message.size() + CReceiveBacklog::kItemOverhead;
    }

    // A message the receiver drops as it arrives: it costs nothing.
    void AddDropped(const Bytes& message) { bytes.insert(bytes.end(), message.begin(), message.end()); }
};

class DemoReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::TestSockets()->CreateSocket(0);  // the I/O threads run from here on
        // The process's task pool starts once and stays: it is no engine's thread.
        ombrix::platform::threads::COmbrixTaskPool::Shared();
        m_before = ombrix::test::ThreadIds();
        m_spScreen = enginetest::UseSyntheticScreen(64, 64);
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spEngine = std::make_shared<Engine>(ombrix::test::TestSockets(), kOwnId, CScreenPeerListener::Address(),
                                              m_sender.Port(), kDemoId);
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetTimeout(10);
    }

    void TearDown() override
    {
        m_release.Set();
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

    // Sends a handshake and waits for it to come up: the worker has handled
    // everything sent before it.
    void Settle(std::chrono::milliseconds deadline = sockettest::kDeadline)
    {
        const std::size_t n = ++m_nHandShakesSent;
        Send(kHandShake);
        ASSERT_TRUE(m_spHandler->WaitUntil(
            [n](const std::vector<MessagePtr>& messages) { return CountOf(messages, ombrix::msg::HandShake) >= n; },
            deadline));
    }

    // Holds the worker in the handler, at a handshake, until m_release is
    // set; then what arrives only piles up. A hold that ran out would let the
    // worker take the pile while the test still counts on it, so it says so.
    // The frames that come up give their pixels back at once, keeping only
    // their sizes: a flood may hand over many of a large desktop.
    void HoldTheWorker()
    {
        m_spHandler->OnEvent([this](const MessagePtr& spMessage) {
            if (spMessage->GetType() == ombrix::msg::HandShake && !m_workerHeld.IsSet()) {
                m_workerHeld.Set();
                EXPECT_TRUE(m_release.Wait(kFloodDeadline)) << "the worker's hold ran out before the test let it go";
            }
            if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(spMessage)) {
                if (std::unique_ptr<IOmbrixImage> pFrame = spFrame->TakeFrame()) {
                    std::lock_guard<std::mutex> lock(m_sizesMutex);
                    m_frameSizes.emplace_back(pFrame->GetWidth(), pFrame->GetHeight());
                }
            }
        });
        ++m_nHandShakesSent;
        Send(kHandShake);
        ASSERT_TRUE(m_workerHeld.Wait());
    }

    // Sends the stream and waits until all of it is queued, with the latest
    // frame end charged nFrameBytes for its hand-over.
    void SendWhileHeld(const CHeldStream& stream, std::uint64_t nFrameBytes,
                       std::chrono::milliseconds deadline = sockettest::kDeadline)
    {
        Send(stream.bytes);
        const std::uint64_t nExpected = stream.nCharged + nFrameBytes;
        ASSERT_TRUE(Eventually([&] { return m_spEngine->GetBacklogBytes() == nExpected; }, deadline))
            << m_spEngine->GetBacklogBytes() << " charged for " << nExpected;
        EXPECT_FALSE(m_conn->IsClosed());
    }

    std::vector<std::pair<int, int>> FrameSizes()
    {
        std::lock_guard<std::mutex> lock(m_sizesMutex);
        return m_frameSizes;
    }

    std::set<int> m_before;
    std::set<int> m_engineThreads;
    std::shared_ptr<enginetest::COmbrixSyntheticScreen> m_spScreen;
    CScreenPeerListener m_sender;
    std::shared_ptr<CRecordingHandler> m_spHandler;
    std::shared_ptr<Engine> m_spEngine;
    std::unique_ptr<CScreenPeerConnection> m_conn;
    ombrix::test::CLatch m_workerHeld;
    ombrix::test::CLatch m_release;
    std::mutex m_sizesMutex;
    std::vector<std::pair<int, int>> m_frameSizes;
    std::size_t m_nHandShakesSent = 0;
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
    // Each frame says what changed since the one before: the first all of it.
    const auto* pFirstChanged = dynamic_cast<const OmbrixChangedFrame*>(first->m_pFrame.get());
    const auto* pSecondChanged = dynamic_cast<const OmbrixChangedFrame*>(pSecond);
    ASSERT_TRUE(pFirstChanged && pSecondChanged);
    EXPECT_TRUE(pFirstChanged->GetChanges().IsAll());
    EXPECT_EQ(pSecondChanged->GetBase(), pFirstChanged->GetSerial());
    EXPECT_EQ(pSecondChanged->GetChanges().Parts(), (std::vector<ombrix::Rect>{{128, 64, 192, 128}}));

    // A frame end that finds the picture as the last frame showed it hands
    // nothing over; a tile placed again, even with the same pixels, is a
    // change, and the frame is one of its own.
    Send(DemoFrameEnd());
    Settle();
    EXPECT_EQ(FramesOf(*m_spHandler).size(), 2u);
    Send(Build(tile));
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

    // Behind each case a good tile changes the picture, at a cell no case
    // aims at, so that a frame comes up: the peer's canvas takes the same.
    const CPixels other = DesktopLikePicture(128, 128, 5);
    std::size_t nGood = 0;
    auto showGoodTile = [&]() -> const IOmbrixImage* {
        const CDemoTile good = TileOf(++nGood % 2 ? other : picture, 1, 1);
        EXPECT_TRUE(canvas.Paste(good));
        Send(Build(good));
        return NextFrame();
    };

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
        const IOmbrixImage* pFrame = showGoodTile();
        ASSERT_TRUE(pFrame);
        EXPECT_EQ(pFrame->GetWidth(), 128);
        EXPECT_EQ(pFrame->GetHeight(), 128);
        EXPECT_TRUE(PixelsOf(*pFrame).bgra == canvas.Frame().bgra);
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
    const std::size_t nBefore = FramesOf(*m_spHandler).size();
    SendPicture(picture, again);
    ASSERT_TRUE(WaitFrames(*m_spHandler, nBefore + 1));
    const IOmbrixImage* pAgain = FramesOf(*m_spHandler)[nBefore]->m_pFrame.get();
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

// A sender may send frame ends far faster than they are shown. A frame end
// hands a frame over only when the picture changed since the last one and,
// with a later one queued, a desktop's worth of tiles came in between: a flood
// costs a frame or two, not one each. A frame of the whole desktop shares the
// joiner's pixels: even the latest frame end costs only its bytes.
TEST_F(DemoReceiver, AFloodOfFrameEndsAfterALargeDesktopHandsOverAFrameOrTwo)
{
    constexpr std::uint32_t kSide = 4096;
    constexpr int kChangedFrames = 1000;
    constexpr int kBareFrameEnds = 20000;
    Connect();
    HoldTheWorker();

    const Bytes jpeg = EncodeJpeg(DesktopLikePicture(64, 64, 6), 75);
    CHeldStream stream;
    stream.Add(Build(Geometry(kSide, kSide)));
    for (int i = 0; i < kChangedFrames; ++i) {
        stream.Add(Build(CDemoTile(CTileUpdate{0, static_cast<std::int8_t>(i % 64), 64, 64, 32, jpeg})));
        stream.Add(DemoFrameEnd());
    }
    for (int i = 0; i < kBareFrameEnds; ++i) {
        stream.AddDropped(DemoFrameEnd());
    }
    SendWhileHeld(stream, 0, kFloodDeadline);

    m_release.Set();
    Settle(kFloodDeadline);
    // The first frame end's (a new desktop is a desktop's worth) and the latest's.
    const std::vector<std::pair<int, int>> frames = FrameSizes();
    EXPECT_GE(frames.size(), 1u);
    EXPECT_LE(frames.size(), 2u);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(),
                            [](const auto& size) { return size == std::make_pair(4096, 4096); }));
    EXPECT_EQ(m_spEngine->GetBacklogBytes(), 0u);

    // The picture as the frame showed it: more frame ends hand nothing over.
    Bytes bare;
    for (int i = 0; i < 1000; ++i) {
        const Bytes frameEnd = DemoFrameEnd();
        bare.insert(bare.end(), frameEnd.begin(), frameEnd.end());
    }
    Send(bare);
    Settle();
    EXPECT_EQ(FrameSizes().size(), frames.size());
    EXPECT_FALSE(m_conn->IsClosed());
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
}

// Every desktop the joiner takes is shown, up to 8192 x 8192, though the
// backlog's limit (128 MiB) is below the largest: its frame shares the
// joiner's pixels. A part cut out of a desktop is copied, and its frame end
// charged for the copy (at most half the limit). Each desktop comes with
// 2 MB of tiles queued ahead of its frame end, as a sender's first update.
TEST_F(DemoReceiver, EveryDesktopTheJoinerTakesIsShown)
{
    constexpr std::uint64_t kLimit = CReceiveBacklog::kDefaultLimit;
    const struct Case {
        std::uint32_t width, height;
        std::int16_t clipRight, clipBottom;
    } cases[] = {
        {3840, 2160, 3840, 2160},
        {7680, 4320, 7680, 4320},
        {8192, 8192, 8192, 8192},
        {8192, 8192, 8192, 8000},  // copied: 262 MB, charged 64 MiB
    };
    Connect();
    HoldTheWorker();
    const Bytes jpeg = EncodeJpeg(DesktopLikePicture(64, 64, 9), 75);
    const std::size_t nTiles = 2 * 1024 * 1024 / jpeg.size();
    CHeldStream stream;
    for (const Case& c : cases) {
        stream.Add(Build(CDemoActivate{c.width, c.height, 0, 0, 32, 0, 0, c.clipRight, c.clipBottom}));
        for (std::size_t i = 0; i < nTiles; ++i) {
            stream.Add(Build(CDemoTile(
                CTileUpdate{static_cast<std::int8_t>(i / 60), static_cast<std::int8_t>(i % 60), 64, 64, 32, jpeg})));
        }
        stream.Add(DemoFrameEnd());
    }
    SendWhileHeld(stream, kLimit / 2, kFloodDeadline);
    m_release.Set();
    Settle(kFloodDeadline);
    const std::vector<std::pair<int, int>> expected = {{3840, 2160}, {7680, 4320}, {8192, 8192}, {8192, 8000}};
    EXPECT_EQ(FrameSizes(), expected);
    EXPECT_FALSE(m_conn->IsClosed());
    EXPECT_EQ(m_spEngine->GetBacklogBytes(), 0u);
}

// A sender that stays ahead of the worker always has a later frame end
// queued; it is still shown, a frame for each desktop's worth of tiles.
TEST_F(DemoReceiver, ASenderThatStaysAheadIsStillShown)
{
    Connect();
    HoldTheWorker();
    const CPixels picture = DesktopLikePicture(256, 128, 8);  // 8 cells
    const std::vector<CDemoTile> tiles = TilesOf(picture);
    CHeldStream stream;
    stream.Add(Build(Geometry(256, 128)));
    // Three whole desktops, then 16 single tiles, each with its frame end.
    for (int i = 0; i < 3; ++i) {
        for (const CDemoTile& tile : tiles) {
            stream.Add(Build(tile));
        }
        stream.Add(DemoFrameEnd());
    }
    for (int i = 0; i < 16; ++i) {
        stream.Add(Build(tiles[static_cast<std::size_t>(i) % tiles.size()]));
        stream.Add(DemoFrameEnd());
    }
    SendWhileHeld(stream, 0);
    m_release.Set();
    Settle();
    // One for each whole desktop, one after each 8 single tiles.
    EXPECT_EQ(FrameSizes().size(), 5u);
}

// Senders repeat the pointer and the frame end with every update: the
// repeats are neither charged nor queued, yet a moved pointer still goes up,
// in its place among the updates, and a frame end after a tile still shows
// it, even with a bare one right behind it.
TEST_F(DemoReceiver, RepeatedPointersAndFrameEndsAreDroppedAsTheyArrive)
{
    Connect();
    const CPixels picture = DesktopLikePicture(256, 128, 8);
    CTileCanvas canvas;
    SendPicture(picture, canvas);  // the pointer at 10, 20
    ASSERT_TRUE(WaitFrames(*m_spHandler, 1));
    HoldTheWorker();
    const std::size_t nBefore = m_spHandler->Messages().size();

    CPixels changed = picture;
    for (int y = 0; y < 64; ++y) {
        changed.At(70, y)[1] = 0xFF;
    }
    const CDemoTile tile = TileOf(changed, 0, 1);
    ASSERT_TRUE(canvas.Paste(tile));
    CHeldStream stream;
    // An update without tiles, the pointer where it was.
    stream.AddDropped(Build(CDemoMoveCursor{10, 20}));
    stream.AddDropped(DemoFrameEnd());
    // The pointer moved, nothing else.
    stream.Add(Build(CDemoMoveCursor{11, 20}));
    stream.AddDropped(DemoFrameEnd());
    // A changed cell, then a bare update.
    stream.Add(Build(tile));
    stream.AddDropped(Build(CDemoMoveCursor{11, 20}));
    stream.Add(DemoFrameEnd());
    stream.AddDropped(Build(CDemoMoveCursor{11, 20}));
    stream.AddDropped(DemoFrameEnd());
    SendWhileHeld(stream, 0);
    m_release.Set();
    Settle();

    const std::vector<MessagePtr> messages = m_spHandler->Messages();
    std::vector<std::int32_t> types;
    for (std::size_t i = nBefore; i < messages.size(); ++i) {
        types.push_back(messages[i]->GetType());
    }
    // The hold's handshake is recorded once let go.
    ASSERT_EQ(types, (std::vector<std::int32_t>{ombrix::msg::HandShake, ombrix::msg::DemoMoveCursor,
                                                ombrix::msg::EventUpdateFrame, ombrix::msg::HandShake}));
    auto spMove = std::dynamic_pointer_cast<COmbrixMessageDemoMoveCursor>(messages[nBefore + 1]);
    ASSERT_TRUE(spMove);
    EXPECT_EQ(spMove->m_nXPosition, 11);
    EXPECT_EQ(spMove->m_nYPosition, 20);
    EXPECT_EQ(FrameSizes(), (std::vector<std::pair<int, int>>{{256, 128}}));
    EXPECT_EQ(m_spEngine->GetBacklogBytes(), 0u);
    EXPECT_FALSE(m_conn->IsClosed());
}

// However far a sender got ahead, a stop waits only for the item the worker
// is on: what is queued behind it goes unhandled and is given back.
TEST_F(DemoReceiver, AStopLeavesWhatIsQueuedUnhandled)
{
    Connect();
    HoldTheWorker();
    const Bytes jpeg = EncodeJpeg(DesktopLikePicture(64, 64, 7), 75);
    CHeldStream stream;
    stream.Add(Build(Geometry(1024, 1024)));
    for (int i = 0; i < 500; ++i) {
        stream.Add(Build(CDemoTile(
            CTileUpdate{static_cast<std::int8_t>(i / 16 % 16), static_cast<std::int8_t>(i % 16), 64, 64, 32, jpeg})));
        stream.Add(kHandShake);
        stream.Add(DemoFrameEnd());
    }
    SendWhileHeld(stream, 0);

    bool bStopped = false;
    std::thread stopper([&] { bStopped = m_spEngine->Stop(); });
    // The queue is dropped while the worker is still held.
    EXPECT_TRUE(Eventually([&] { return m_spEngine->IsStopped(); }));
    m_release.Set();
    stopper.join();
    EXPECT_TRUE(bStopped);
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
    EXPECT_EQ(CountOf(m_spHandler->Messages(), ombrix::msg::HandShake), 1u) << "only the one the worker was held at";
    EXPECT_TRUE(FrameSizes().empty());
    EXPECT_EQ(m_spEngine->GetBacklogBytes(), 0u);
    EXPECT_TRUE(m_conn->WaitClosed());
}

TEST_F(DemoReceiver, AConnectionThatNeverCompletesKeepsItConnectingAndStopIsIgnored)
{
    CLogCapture log;
    auto spEngine = std::make_shared<Engine>(ombrix::test::TestSockets(), kOwnId, CScreenPeerListener::Address(),
                                             FreePort(), kDemoId);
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
