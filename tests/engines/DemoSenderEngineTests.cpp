// The demo sender against pupils' viewers on loopback played by the test
// peer: what each viewer receives and rebuilds, the peers it refuses or
// closes, viewers that go away, and the engine's end however it comes; and
// the sender serving the pupil's own demo receiver.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/OmbrixTestSockets.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/engines/COmbrixDemoSenderEngine.h"
#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/screen_peer/OmbrixTileCanvas.h"
#include "tests/engines/ScreenTestSupport.h"

using ombrix::engines::COmbrixDemoSenderEngine;
using ombrix::engines::COmbrixTransportEngine;
using ombrix::engines::COmbrixDemoReceiverEngine;

using namespace ombrix::messages;

using namespace sockettest;
using namespace ombrix::test::screen;
using enginetest::CellOf;
using enginetest::CRecordingHandler;
using enginetest::kJpegTolerance;
using enginetest::MessagePtr;
using enginetest::PixelsOf;
using enginetest::SetPixel;
using enginetest::Show;
using ombrix::platform::logging::CLogCapture;
using ombrix::test::Bytes;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

constexpr std::uint16_t kOwnId = 0x0107;
constexpr std::uint32_t kDemoId = 0x00C0FFEE;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// 320 x 200 in 64-pixel cells: 5 columns, 4 rows.
constexpr std::size_t kCells = 20;
// Lowered for quick tests: the update interval is 100 ms in use.
constexpr std::chrono::milliseconds kTestInterval{20};

using Engine = COmbrixDemoSenderEngine;

const CDemoActivate kScreenGeometry{kScreenWidth, kScreenHeight, 0, 0, 32, 0, 0, kScreenWidth, kScreenHeight};

std::shared_ptr<COmbrixMessageBase> ShowcaseStart()
{
    auto spStart = std::dynamic_pointer_cast<COmbrixMessageShowcaseStart>(
        COmbrixMessageFactory::Create(ombrix::msg::ShowcaseStart));
    spStart->m_nDemoId = kDemoId;
    spStart->m_nSourceMCSId = kOwnId;
    return spStart;
}

// A pupil's demo receiver, as the test peer plays it: it connects, names a
// demo, and rebuilds the desktop from what it receives.
class CViewer {
public:
    static std::unique_ptr<CViewer> Connect(std::uint16_t port, std::uint16_t nId, std::uint32_t nDemo = kDemoId,
                                            const char* from = "127.0.0.1", int nReceiveBuffer = 0)
    {
        auto viewer = std::make_unique<CViewer>();
        viewer->conn = CScreenPeerConnection::Connect(port, from, nReceiveBuffer);
        if (!viewer->conn || !viewer->conn->Send(Build(CConnectRequest{nId, nDemo}))) {
            ADD_FAILURE() << "cannot connect as a viewer";
            return nullptr;
        }
        return viewer;
    }

    // The next update, applied to the canvas.
    bool Next(CDemoFrame& frame)
    {
        if (!NextDemoFrame(*conn, next, frame)) {
            return false;
        }
        for (const CDemoActivate& activate : frame.activates) {
            canvas.Activate(activate);
        }
        for (const CDemoTile& tile : frame.tiles) {
            EXPECT_TRUE(canvas.Paste(tile)) << "cell " << int(tile.nRow) << "," << int(tile.nCol);
        }
        return true;
    }
    // Reads updates until one holds tiles.
    bool NextWithTiles(CDemoFrame& frame)
    {
        do {
            if (!Next(frame)) {
                return false;
            }
        } while (frame.tiles.empty());
        return true;
    }

    std::unique_ptr<CScreenPeerConnection> conn;
    std::size_t next = 0;
    CTileCanvas canvas;
};

class DemoSender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::TestSockets()->CreateSocket(0);  // the I/O threads run from here on
        // The process's task pool starts once and stays: it is no engine's thread.
        ombrix::platform::threads::COmbrixTaskPool::Shared();
        m_before = ombrix::test::ThreadIds();
        m_spScreen = enginetest::UseSyntheticScreen(kScreenWidth, kScreenHeight);
        m_picture = DesktopLikePicture(kScreenWidth, kScreenHeight, 1);
        Show(*m_spScreen, m_picture);
        m_nPort = FreePort();
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spEngine = std::make_shared<Engine>(ombrix::test::TestSockets(), kOwnId, m_nPort, kDemoId, m_spShowcaseStart);
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetTimeout(10);
        m_spEngine->SetUpdateInterval(kTestInterval);
    }

    void TearDown() override
    {
        if (m_spEngine) {
            m_spEngine->Stop();
        }
    }

    // Started, listening and confirmed.
    void Start()
    {
        ASSERT_TRUE(m_spEngine->Start());
        ASSERT_TRUE(m_spHandler->WaitCount(1));
        ASSERT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Connected);
    }

    std::unique_ptr<CViewer> Viewer(std::uint16_t nId)
    {
        auto viewer = CViewer::Connect(m_nPort, nId);
        EXPECT_TRUE(viewer);
        return viewer;
    }

    // A viewer's first updates: the geometry of the last capture (none
    // before the first), then an update with the geometry and every cell.
    void ExpectFullSet(CViewer& viewer)
    {
        CDemoFrame frame;
        ASSERT_TRUE(viewer.NextWithTiles(frame));
        ASSERT_FALSE(frame.activates.empty());
        EXPECT_EQ(frame.activates.back(), kScreenGeometry);
        ASSERT_EQ(frame.tiles.size(), kCells);
        for (std::size_t i = 0; i < kCells; ++i) {
            EXPECT_EQ(frame.tiles[i].nRow, static_cast<int>(i / 5));
            EXPECT_EQ(frame.tiles[i].nCol, static_cast<int>(i % 5));
        }
        ExpectCellsOf(m_picture, frame.tiles);
        EXPECT_TRUE(frame.bCursor);
        EXPECT_LT(MeanChannelDifference(viewer.canvas.Frame(), m_picture), kJpegTolerance);
    }

    // Every tile is the picture's cell coded at quality 75, byte for byte.
    void ExpectCellsOf(const CPixels& picture, const std::vector<CDemoTile>& tiles)
    {
        for (const CDemoTile& tile : tiles) {
            EXPECT_EQ(tile.nWidth, 64);
            EXPECT_EQ(tile.nHeight, 64);
            EXPECT_EQ(tile.nDepth, 32);
            EXPECT_TRUE(tile.jpeg == EncodeJpeg(CellOf(picture, tile.nRow, tile.nCol), 75))
                << "cell " << int(tile.nRow) << "," << int(tile.nCol);
        }
    }

    std::size_t Peers() { return m_spEngine->GetTransportObjects(COmbrixTransportEngine::eAccepted).size(); }

    std::set<int> m_before;
    std::shared_ptr<enginetest::COmbrixSyntheticScreen> m_spScreen;
    CPixels m_picture;
    std::uint16_t m_nPort = 0;
    std::shared_ptr<COmbrixMessageBase> m_spShowcaseStart = ShowcaseStart();
    std::shared_ptr<CRecordingHandler> m_spHandler;
    std::shared_ptr<Engine> m_spEngine;
};

TEST_F(DemoSender, ListeningIsConfirmedWithTheShowcaseStart)
{
    CLogCapture log;
    Start();
    auto spConfirm = std::dynamic_pointer_cast<COmbrixEventGlobal>(m_spHandler->Messages()[0]);
    ASSERT_TRUE(spConfirm);
    EXPECT_EQ(spConfirm->nType, 2u);
    EXPECT_EQ(spConfirm->m_spInnerMessage, m_spShowcaseStart);
    EXPECT_TRUE(m_spEngine->Start());
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::Start - current state is Connected", 0));
    EXPECT_EQ(m_spScreen->GetGrabs(), 0u) << "nothing is captured before a viewer comes";
}

TEST_F(DemoSender, ViewersGetTheGeometryAndEveryTileAndANewViewerRefreshesAll)
{
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    // Before the first capture the geometry is empty; the first update
    // brings the real one.
    ASSERT_TRUE(a->Next(frame));
    ASSERT_FALSE(frame.activates.empty());
    EXPECT_EQ(frame.activates[0], (CDemoActivate{0, 0, 0, 0, 32, 0, 0, 0, 0}));
    if (frame.tiles.empty()) {
        ASSERT_TRUE(a->NextWithTiles(frame));
    }
    EXPECT_EQ(frame.activates.back(), kScreenGeometry);
    EXPECT_EQ(frame.tiles.size(), kCells);
    ExpectCellsOf(m_picture, frame.tiles);
    EXPECT_LT(MeanChannelDifference(a->canvas.Frame(), m_picture), kJpegTolerance);

    // A static screen: every update is the cursor and a frame end.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a->Next(frame));
        EXPECT_TRUE(frame.activates.empty());
        EXPECT_TRUE(frame.tiles.empty());
        EXPECT_TRUE(frame.bCursor);
    }

    auto b = Viewer(12);
    ExpectFullSet(*b);
    ExpectFullSet(*a);
    EXPECT_EQ(a->conn->Fault(), "");
    EXPECT_EQ(b->conn->Fault(), "");
}

TEST_F(DemoSender, OneChangedPixelGivesItsTileAndTheCursorIsSentIn16Bits)
{
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    m_spScreen->SetCursorPosition(40000, 7);
    SetPixel(*m_spScreen, 130, 70, 0x01, 0x02, 0x03);
    m_picture.At(130, 70)[0] = 0x01;
    m_picture.At(130, 70)[1] = 0x02;
    m_picture.At(130, 70)[2] = 0x03;
    ASSERT_TRUE(a->NextWithTiles(frame));
    ASSERT_EQ(frame.tiles.size(), 1u);
    EXPECT_EQ(frame.tiles[0].nRow, 1);
    EXPECT_EQ(frame.tiles[0].nCol, 2);
    ExpectCellsOf(m_picture, frame.tiles);
    ASSERT_TRUE(frame.bCursor);
    EXPECT_EQ(frame.cursor.nX, -25536);
    EXPECT_EQ(frame.cursor.nY, 7);
}

// A whole new picture of a large screen is coded on several tasks and goes
// out in slices as they are coded: the viewer still gets the geometry first,
// then every cell once, in row order, each the picture's own bytes, then the
// pointer and the frame end; so again for the next whole picture.
TEST_F(DemoSender, ALargeChangeSentInSlicesIsEveryCellOnceInRowOrder)
{
    constexpr int kWidth = 1280, kHeight = 720;
    constexpr std::size_t kColumns = 20, kLargeCells = 20 * 12;
    m_spScreen = enginetest::UseSyntheticScreen(kWidth, kHeight);
    m_picture = DesktopLikePicture(kWidth, kHeight, 1);
    Show(*m_spScreen, m_picture);
    Start();
    auto a = Viewer(11);
    for (unsigned seed = 1; seed <= 2; ++seed) {
        SCOPED_TRACE(seed);
        if (seed > 1) {
            m_picture = DesktopLikePicture(kWidth, kHeight, seed);
            Show(*m_spScreen, m_picture);
        }
        CDemoFrame frame;
        ASSERT_TRUE(a->NextWithTiles(frame));
        if (seed == 1) {
            ASSERT_FALSE(frame.activates.empty());
            EXPECT_EQ(frame.activates.back(), (CDemoActivate{kWidth, kHeight, 0, 0, 32, 0, 0, kWidth, kHeight}));
        }
        ASSERT_EQ(frame.tiles.size(), kLargeCells);
        for (std::size_t i = 0; i < kLargeCells; ++i) {
            EXPECT_EQ(frame.tiles[i].nRow, static_cast<int>(i / kColumns));
            EXPECT_EQ(frame.tiles[i].nCol, static_cast<int>(i % kColumns));
        }
        ExpectCellsOf(m_picture, frame.tiles);
        EXPECT_TRUE(frame.bCursor);
        EXPECT_LT(MeanChannelDifference(a->canvas.Frame(), m_picture), kJpegTolerance);
    }
    EXPECT_EQ(a->conn->Fault(), "");
}

// Updates follow the drawing: a change drawn an interval or more after the
// last capture is sent once done, whenever the cycles before it ran. With an
// hour between updates on the engine's clock, each change here is drawn an
// hour after the one before and goes out though no timer falls due.
TEST_F(DemoSender, AChangeDrawnAnIntervalAfterTheLastCaptureIsSentOnceDone)
{
    m_spScreen->ReportDamage();
    auto spHours = std::make_shared<std::atomic<int>>(0);
    // Time runs as well: a drawing is read once done, a look later.
    m_spEngine->SetClock(
        [spHours] { return std::chrono::steady_clock::now() + std::chrono::hours(spHours->load()); });
    m_spEngine->SetUpdateInterval(std::chrono::hours(1));
    Start();
    auto a = Viewer(11);
    // Only a viewer whose last update has left its send queue gets the next;
    // a viewer reads it before the sender hears that it has gone.
    const auto sent = [&] {
        return Eventually([&] {
            const auto viewers = m_spEngine->GetTransportObjects(COmbrixTransportEngine::eAccepted);
            return viewers.size() == 1 && viewers.front()->GetQueuedSendBytes() == 0;
        });
    };
    ASSERT_TRUE(sent());
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sent());
        ++*spHours;
        SetPixel(*m_spScreen, 10 + 64 * i, 70, 0x01, 0x02, 0x03);
        ASSERT_TRUE(a->NextWithTiles(frame));
        ASSERT_EQ(frame.tiles.size(), 1u);
        EXPECT_EQ(frame.tiles[0].nRow, 1);
        EXPECT_EQ(frame.tiles[0].nCol, i);
    }
}

TEST_F(DemoSender, AResizeSendsTheNewGeometryAndEveryTile)
{
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    const CPixels smaller = DesktopLikePicture(200, 100, 2);
    m_spScreen->Resize(200, 100);
    Show(*m_spScreen, smaller);
    do {
        ASSERT_TRUE(a->Next(frame));
    } while (frame.activates.empty());
    EXPECT_EQ(frame.activates.back(), (CDemoActivate{200, 100, 0, 0, 32, 0, 0, 200, 100}));
    EXPECT_EQ(frame.tiles.size(), 8u) << "4 x 2 cells";
    // The resize and the drawing are two steps: the picture is whole at the
    // latest one update later.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(a->Next(frame));
    }
    EXPECT_LT(MeanChannelDifference(a->canvas.Frame(), smaller), kJpegTolerance);
}

TEST_F(DemoSender, AViewerOfAnotherDemoIsClosedAndTheOthersGoOn)
{
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    auto c = CViewer::Connect(m_nPort, 13, kDemoId + 1);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->conn->WaitClosed());
    EXPECT_EQ(c->conn->BytesReceived(), 0u);
    ASSERT_TRUE(a->Next(frame));
    ASSERT_TRUE(a->Next(frame));
    EXPECT_TRUE(frame.activates.empty()) << "a refused viewer costs the others no refresh";
    EXPECT_FALSE(a->conn->IsClosed());
}

TEST_F(DemoSender, APeerThatSendsAnythingElseFirstGetsNothingAndIsClosedAtItsTimeOut)
{
    CLogCapture log;
    // Lowered for a quick test: the time-out is 10 s in use.
    m_spEngine->SetTimeout(1);
    Start();
    auto a = Viewer(11);
    auto d = CScreenPeerConnection::Connect(m_nPort);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->Send(DemoFrameEnd()));
    ASSERT_TRUE(Eventually(
        [&] { return log.Has("COmbrixDemoSenderEngine::OnReceivedEvent - can handle only connection requests.", 3); }));
    EXPECT_TRUE(d->WaitClosed());
    EXPECT_EQ(d->BytesReceived(), 0u);
    EXPECT_TRUE(
        log.Has("COmbrixDemoSenderEngine::RemoveGonePeers - closed a peer that did not name the demo in time.", 2));
    EXPECT_TRUE(Eventually([&] { return Peers() == 1; }));

    // The viewer is as silent, and stays.
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    ASSERT_TRUE(a->Next(frame));
    EXPECT_FALSE(a->conn->IsClosed());
}

TEST_F(DemoSender, OnlyLoopbackAndPrivateAddressesMayConnect)
{
    // The rule itself is the address helpers' (10/8, 172.16/12, 192.168/16
    // and 127/8); on loopback a peer from outside is played by 127.0.0.2.
    CLogCapture log;
    m_spEngine->SetPeerFilter([](std::uint32_t address) { return address != 0x0200007F; });
    Start();
    auto outsider = CViewer::Connect(m_nPort, 14, kDemoId, "127.0.0.2");
    ASSERT_TRUE(outsider);
    EXPECT_TRUE(outsider->conn->WaitClosed());
    EXPECT_EQ(outsider->conn->BytesReceived(), 0u);
    EXPECT_TRUE(log.Has(
        "COmbrixDemoSenderEngine::OnAccept - refused a connection from 127.0.0.2, not a loopback or private address.",
        2));
    auto a = CViewer::Connect(m_nPort, 11, kDemoId, "127.0.0.3");
    ASSERT_TRUE(a);
    CDemoFrame frame;
    EXPECT_TRUE(a->NextWithTiles(frame));
}

TEST_F(DemoSender, AtMost64PeersMayWaitWithoutNamingTheDemo)
{
    CLogCapture log;
    // Raised, so that all of them wait as long as the test needs.
    m_spEngine->SetIdentifyTimeout(std::chrono::seconds(60));
    Start();
    // Eight addresses with eight peers each.
    const std::string addresses[] = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14",
                                     "127.0.0.15", "127.0.0.16", "127.0.0.17", "127.0.0.18"};
    std::vector<std::unique_ptr<CScreenPeerConnection>> silent;
    for (std::size_t i = 0; i < Engine::kMaxUnidentifiedPeers; ++i) {
        silent.push_back(CScreenPeerConnection::Connect(m_nPort, addresses[i % 8].c_str()));
        ASSERT_TRUE(silent.back());
    }
    ASSERT_TRUE(Eventually([&] { return Peers() == Engine::kMaxUnidentifiedPeers; }));
    auto refused = CScreenPeerConnection::Connect(m_nPort, "127.0.0.19");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->WaitClosed());
    EXPECT_TRUE(log.HasPrefix("COmbrixDemoSenderEngine::OnAccept - refused a connection from 127.0.0.19, 64 peers", 2));
    EXPECT_EQ(Peers(), Engine::kMaxUnidentifiedPeers);

    // One that names the demo makes room.
    ASSERT_TRUE(silent[0]->Send(Build(CConnectRequest{20, kDemoId})));
    ASSERT_TRUE(silent[0]->WaitFrames(1)) << "served";
    auto a = Viewer(11);
    CDemoFrame frame;
    EXPECT_TRUE(a->NextWithTiles(frame));
}

// A peer must name the demo soon, whatever the engine's time-out, and one
// address cannot fill the waiting places: past eight silent peers from it,
// its next one is refused while another address still gets in.
TEST_F(DemoSender, SilentPeersAreFewPerAddressAndClosedWithinTheirTimeToIdentify)
{
    CLogCapture log;
    // Far beyond the test: only the time to name the demo closes them.
    m_spEngine->SetTimeout(600);
    Start();
    std::vector<std::unique_ptr<CScreenPeerConnection>> silent;
    for (std::size_t i = 0; i < Engine::kMaxUnidentifiedPerAddress; ++i) {
        silent.push_back(CScreenPeerConnection::Connect(m_nPort, "127.0.0.21"));
        ASSERT_TRUE(silent.back());
    }
    ASSERT_TRUE(Eventually([&] { return Peers() == Engine::kMaxUnidentifiedPerAddress; }));
    auto refused = CScreenPeerConnection::Connect(m_nPort, "127.0.0.21");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->WaitClosed());
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::OnAccept - refused a connection from 127.0.0.21, 8 peers from "
                        "there have not named the demo yet.",
                        2));
    auto other = CScreenPeerConnection::Connect(m_nPort, "127.0.0.22");
    ASSERT_TRUE(other);

    for (auto& peer : silent) {
        EXPECT_TRUE(peer->WaitClosed());
        EXPECT_EQ(peer->BytesReceived(), 0u);
    }
    EXPECT_TRUE(other->WaitClosed());
    EXPECT_EQ(log.Count("COmbrixDemoSenderEngine::RemoveGonePeers - closed a peer that did not name the demo in "
                        "time.",
                        2),
              Engine::kMaxUnidentifiedPerAddress + 1);
    EXPECT_TRUE(Eventually([&] { return Peers() == 0; }));

    // A viewer that names the demo keeps its place past that time.
    auto a = CViewer::Connect(m_nPort, 11, kDemoId, "127.0.0.21");
    ASSERT_TRUE(a);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    const auto updates = a->conn->FramesSeen(type::DemoFrameEnd);
    ASSERT_TRUE(a->conn->WaitFramesSeen(type::DemoFrameEnd, updates + 150)) << "3 s of updates";
    EXPECT_FALSE(a->conn->IsClosed());
}

TEST_F(DemoSender, AtMostTheViewerLimitAreServed)
{
    CLogCapture log;
    EXPECT_EQ(Engine::kMaxViewers, 64u);
    m_spEngine->SetMaxViewers(2);
    Start();
    auto a = Viewer(11);
    auto b = Viewer(12);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    ASSERT_TRUE(b->NextWithTiles(frame));
    auto c = CViewer::Connect(m_nPort, 13);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->conn->WaitClosed());
    EXPECT_EQ(c->conn->BytesReceived(), 0u);
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::OnReceivedEvent - refused a viewer, 2 viewers are served already.",
                        2));
    ASSERT_TRUE(a->Next(frame));
    ASSERT_TRUE(a->Next(frame));
    EXPECT_TRUE(frame.activates.empty()) << "a refused viewer costs the others no refresh";

    // A place that comes free is taken again.
    b->conn->Abort();
    EXPECT_TRUE(Eventually([&] { return Peers() == 1; }));
    auto d = Viewer(14);
    EXPECT_TRUE(d->NextWithTiles(frame));
}

// A tile that cannot go out leaves its update failed, though the tiles after
// it do go out: the failure is told, and the update's cursor and frame end
// wait for the next one.
TEST_F(DemoSender, ATileThatFailsLeavesTheUpdateFailed)
{
    CLogCapture log;
    m_spEngine->SetTilesHook([bBroken = false](std::vector<std::shared_ptr<IOmbrixTile>>& tiles) mutable {
        if (!tiles.empty() && !bBroken) {
            bBroken = true;
            tiles.insert(tiles.begin(), nullptr);  // serialises to nothing
        }
    });
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    EXPECT_EQ(frame.tiles.size(), kCells) << "the others went out";
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo tiles.", 3));
    EXPECT_EQ(log.Count("COmbrixDemoSenderEngine::SendDemoUpdate - failed to send demo tiles.", 3), 1u);
}

// The picture puts the monitors side by side from its origin, the primary
// first, whatever their places on the desktop: the pointer is sent where it
// shows on that picture.
TEST_F(DemoSender, ThePointerIsSentWhereItShowsOnThePicture)
{
    // The primary (192 wide) stands right of the other (128 wide).
    m_spScreen->SetMonitors({{128, 0, 192, 200}, {0, 0, 128, 200}});
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    const struct Case {
        std::int32_t x, y;
        std::int16_t nX, nY;
    } cases[] = {
        {130, 7, 2, 7},       // on the primary, near its left edge
        {319, 199, 191, 199}, // the primary's far corner
        {10, 20, 202, 20},    // on the other monitor, which follows the primary
        {40000, 7, -25664, 7} // on none: from the picture's origin (the primary's), in 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        m_spScreen->SetCursorPosition(c.x, c.y);
        // Updates read before it moved may still be on their way.
        for (int n = 0; n < 500; ++n) {
            ASSERT_TRUE(a->Next(frame));
            ASSERT_TRUE(frame.bCursor);
            if (frame.cursor.nX == c.nX && frame.cursor.nY == c.nY) {
                break;
            }
        }
        EXPECT_EQ(frame.cursor.nX, c.nX);
        EXPECT_EQ(frame.cursor.nY, c.nY);
    }
}

// Viewers that stop reading are passed over: they hold at most the one
// update they could not take, are not closed, and cost no memory however
// long the screen changes; the viewer that reads is served as before. Once
// one reads again, it gets the latest picture.
TEST_F(DemoSender, ASlowViewerIsPassedOverAndThenGetsTheLatestPicture)
{
    // A screen of noise that changes with every update, until it is told to
    // show the last picture. Held by the hook: the worker may run one more
    // update after the test.
    struct CNoise {
        std::vector<CPixels> pictures;
        std::atomic<bool> bStill{false};
    };
    auto spNoise = std::make_shared<CNoise>();
    for (unsigned nSeed = 1; nSeed <= 3; ++nSeed) {
        spNoise->pictures.push_back(NoisePicture(kScreenWidth, kScreenHeight, nSeed));
    }
    m_spEngine->SetTilesHook(
        [spNoise, spScreen = m_spScreen, nUpdates = 0u](std::vector<std::shared_ptr<IOmbrixTile>>&) mutable {
            if (!spNoise->bStill) {
                Show(*spScreen, spNoise->pictures[++nUpdates % 2]);
            }
        });
    // The slow viewers read nothing for the whole test, some 10 s of 350
    // updates under a sanitizer: their sends must not time out meanwhile.
    m_spEngine->SetTimeout(120);
    Start();
    auto fast = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(fast->NextWithTiles(frame));
    ASSERT_TRUE(fast->NextWithTiles(frame));
    std::uint64_t nFullUpdate = 0;
    for (const CDemoTile& tile : frame.tiles) {
        nFullUpdate += 22 + tile.jpeg.size();
    }
    EXPECT_EQ(frame.tiles.size(), kCells);
    fast->conn->KeepFrames(false);

    CLogCapture log;
    constexpr std::size_t kSlow = 8;
    std::vector<std::unique_ptr<CViewer>> slow;
    for (std::size_t i = 0; i < kSlow; ++i) {
        const std::string from = "127.0.0." + std::to_string(30 + i);
        slow.push_back(
            CViewer::Connect(m_nPort, static_cast<std::uint16_t>(100 + i), kDemoId, from.c_str(), 16 * 1024));
        ASSERT_TRUE(slow.back());
        slow.back()->conn->PauseReading(true);
    }
    const auto updates = [&] { return fast->conn->FramesSeen(type::DemoFrameEnd); };
    ASSERT_TRUE(fast->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 50, std::chrono::seconds(60)));
    const std::size_t nHeld = ombrix::test::LiveHeapBytes();
    ASSERT_TRUE(fast->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 300, std::chrono::seconds(120)));
    const std::size_t nHeldLater = ombrix::test::LiveHeapBytes();
    EXPECT_LT(nHeldLater, nHeld + 1024 * 1024) << "held " << nHeld << " then " << nHeldLater;
    EXPECT_EQ(Peers(), kSlow + 1) << "nobody was closed";
    for (const auto& spObject : m_spEngine->GetTransportObjects(COmbrixTransportEngine::eAccepted)) {
        EXPECT_LE(spObject->GetQueuedSendBytes(), 2 * nFullUpdate) << "at most the update it could not take";
    }
    EXPECT_EQ(log.CountPrefix("COmbrixDemoSenderEngine::SendDemoUpdate"), 0u);
    EXPECT_EQ(log.CountPrefix("COmbrixTransportObject::SendData"), 0u);
    EXPECT_TRUE(m_spHandler->Errors().empty());

    // The screen stops on a picture none of them was sent yet; once a slow
    // viewer reads again, what it was sent before catches up with it, and the
    // very next update shows that picture.
    // An update that started before the noise stops may still draw it.
    spNoise->bStill = true;
    ASSERT_TRUE(fast->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 2));
    Show(*m_spScreen, spNoise->pictures[2]);
    ASSERT_TRUE(fast->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 3));
    for (auto& viewer : slow) {
        viewer->conn->PauseReading(false);
    }
    // What the sockets' buffers still hold comes first, then the latest
    // picture: never the pictures in between.
    for (auto& viewer : slow) {
        std::size_t nUpdates = 0;
        while (MeanChannelDifference(viewer->canvas.Frame(), spNoise->pictures[2]) >= kJpegTolerance) {
            ASSERT_TRUE(viewer->Next(frame));
            ASSERT_LT(++nUpdates, 1000u) << "the picture never came";
        }
        EXPECT_EQ(viewer->conn->Fault(), "");
    }
}

TEST_F(DemoSender, GrabbingSourcesChooseTheMonitorsSent)
{
    m_spScreen->SetMonitors({{0, 0, 128, 200}, {128, 0, 192, 200}});
    Start();
    auto spSources = std::dynamic_pointer_cast<COmbrixEventMemoryStorage>(
        COmbrixMessageFactory::Create(ombrix::msg::EventMemoryStorage));
    spSources->WriteUInt32(1);
    spSources->WriteUInt32(1);
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    EXPECT_EQ(frame.activates.back().nWidth, static_cast<std::uint32_t>(kScreenWidth));
    ASSERT_TRUE(m_spEngine->Push(spSources));
    do {
        ASSERT_TRUE(a->Next(frame));
    } while (frame.activates.empty());
    EXPECT_EQ(frame.activates.back(), (CDemoActivate{192, 200, 0, 0, 32, 0, 0, 192, 200})) << "the second one only";
}

// A viewer that is gone, by a reset or by taking no update for the stall limit, is closed,
// removed and reported; the other viewer goes on, and memory stays flat
// however long the screen changes.
TEST_F(DemoSender, AViewerThatIsGoneIsRemovedAndCostsNoMemory)
{
    const struct Case {
        const char* what;
        bool bAbort;
    } cases[] = {{"reset", true}, {"stops reading", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lowered for a quick test: updates every millisecond, about 300 of
        // them standing for 30 s of 100 ms updates; half a second for the
        // 30 s a viewer may take no update; and a screen of noise that
        // changes every update.
        m_spEngine = std::make_shared<Engine>(ombrix::test::TestSockets(), kOwnId, m_nPort = FreePort(), kDemoId,
                                              m_spShowcaseStart);
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetUpdateInterval(std::chrono::milliseconds(1));
        m_spEngine->SetStallLimit(std::chrono::milliseconds(500));
        Start();
        auto a = CViewer::Connect(m_nPort, 11, kDemoId, "127.0.0.1", 64 * 1024);
        ASSERT_TRUE(a);
        CDemoFrame frame;
        ASSERT_TRUE(a->NextWithTiles(frame));
        auto b = Viewer(12);
        ASSERT_TRUE(b->NextWithTiles(frame));
        b->conn->KeepFrames(false);

        // The screen changes with every update B receives.
        const CPixels noise[2] = {NoisePicture(kScreenWidth, kScreenHeight, 1),
                                  NoisePicture(kScreenWidth, kScreenHeight, 2)};
        std::atomic<bool> bDrawing{true};
        std::thread drawer([&] {
            for (unsigned n = 0; bDrawing; ++n) {
                b->conn->WaitFramesSeen(b->conn->FramesSeen() + 1, std::chrono::milliseconds(100));
                Show(*m_spScreen, noise[n % 2]);
            }
        });
        if (c.bAbort) {
            a->conn->Abort();
        } else {
            a->conn->PauseReading(true);
        }
        ASSERT_TRUE(m_spHandler->WaitUntil(
            [](const std::vector<MessagePtr>& v) {
                return std::any_of(v.begin(), v.end(), [](const MessagePtr& m) {
                    return m->GetType() == ombrix::msg::EventNetworkError;
                });
            },
            std::chrono::seconds(30)));
        auto errors = m_spHandler->Errors();
        EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eDemoEngine);
        EXPECT_EQ(errors[0]->m_nGeneratorUserId, 11) << "the error names the viewer";
        EXPECT_TRUE(Eventually([&] { return Peers() == 1; })) << "removed";
        if (!c.bAbort) {
            a->conn->PauseReading(false);
            EXPECT_TRUE(a->conn->WaitClosed()) << "and closed";
        }

        const auto updates = [&] { return b->conn->FramesSeen(type::DemoFrameEnd); };
        ASSERT_TRUE(b->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 10, std::chrono::seconds(30)));
        CLogCapture log;
        const std::size_t nHeld = ombrix::test::LiveHeapBytes();
        ASSERT_TRUE(b->conn->WaitFramesSeen(type::DemoFrameEnd, updates() + 300, std::chrono::seconds(60)));
        const std::size_t nHeldLater = ombrix::test::LiveHeapBytes();
        EXPECT_LT(nHeldLater, nHeld + 1024 * 1024) << "held " << nHeld << " then " << nHeldLater;
        EXPECT_EQ(log.CountPrefix("COmbrixTransportObject::SendData"), 0u) << "nothing is sent to it any more";
        EXPECT_EQ(log.CountPrefix("COmbrixDemoSenderEngine::SendDemoUpdate"), 0u) << "B lost no update";
        bDrawing = false;
        drawer.join();
        EXPECT_TRUE(m_spEngine->Stop());
    }
}

TEST_F(DemoSender, StopClosesTheViewersFreesThePortAndASecondStartIsRefused)
{
    CLogCapture log;
    Start();
    auto a = Viewer(11);
    CDemoFrame frame;
    ASSERT_TRUE(a->NextWithTiles(frame));
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
    EXPECT_TRUE(a->conn->WaitClosed());
    EXPECT_FALSE(CScreenPeerConnection::Connect(m_nPort)) << "the port is given back";
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::Stop - current state is Disconnected", 0));
    EXPECT_FALSE(m_spEngine->Start());
    EXPECT_TRUE(log.Has("COmbrixDemoSenderEngine::Start - failed to queue message.", 3));
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
}

TEST_F(DemoSender, APortInUseEndsTheStartWithoutAConfirmation)
{
    CLogCapture log;
    CFd taken(::socket(AF_INET, SOCK_STREAM, 0));
    // As the reservation that keeps the port is only bound, a listener that
    // allows reuse may take it; once listening, it keeps the engine out.
    const int on = 1;
    ASSERT_EQ(::setsockopt(taken.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    sockaddr_in address = LoopbackAddress(m_nPort);
    ASSERT_EQ(::bind(taken.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken.Get(), 1), 0);
    ASSERT_TRUE(m_spEngine->Start());
    EXPECT_TRUE(Eventually([&] { return m_spEngine->GetState() == COmbrixConnectionState::Disconnected; }));
    // Logged just after the state is set.
    EXPECT_TRUE(
        Eventually([&] { return log.Has("COmbrixDemoSenderEngine::InternalStart - failed to start engine.", 3); }));
    EXPECT_TRUE(m_spHandler->Messages().empty()) << "no confirmation";
}

// The pupil's own demo receiver against the sender: frames of a changing
// 1920 x 1080 screen come up whole. However far behind the receiver falls on
// a loaded machine, once the sender has sent a change and gone quiet the
// receiver's latest frame comes to show it, and stays.
TEST_F(DemoSender, ServesTheDemoReceiverAFullHdScreenThatChanges)
{
    m_spScreen = enginetest::UseSyntheticScreen(1920, 1080);
    CPixels screen = DesktopLikePicture(1920, 1080, 3);
    Show(*m_spScreen, screen);
    m_spEngine->SetUpdateInterval(Engine::kUpdateInterval);
    Start();
    // Only the latest frame is kept: 10 whole desktops a second add up.
    auto spReceived = std::make_shared<CRecordingHandler>();
    spReceived->OnEvent([pReceived = spReceived.get()](const MessagePtr& spMessage) {
        if (spMessage->GetType() == ombrix::msg::EventUpdateFrame) {
            pReceived->Clear();
        }
    });
    auto spReceiver = std::make_shared<COmbrixDemoReceiverEngine>(ombrix::test::TestSockets(), 12,
                                                                  CScreenPeerListener::Address(), m_nPort, kDemoId);
    spReceiver->AddEventsHandler(spReceived);
    spReceiver->SetTimeout(10);
    ASSERT_TRUE(spReceiver->Start());
    // A viewer of the test peer's beside it tells when the sender has gone
    // quiet: its picture shows the change and an update brings no tile. At
    // 10 updates a second, a minute's worth is the bound.
    std::unique_ptr<CViewer> watcher = Viewer(13);
    ASSERT_TRUE(watcher);
    // The picture is compared only when an update changed it: a whole
    // desktop compared at every update of the pointer alone would leave the
    // watcher ever further behind the sender on a loaded machine.
    auto senderQuietAfter = [&watcher](const Bytes& pixels) {
        CDemoFrame update;
        bool bShows = watcher->canvas.Frame().bgra == pixels;
        for (int n = 0; n < 600; ++n) {
            if (!watcher->Next(update)) {
                return false;
            }
            if (!update.tiles.empty() || !update.activates.empty()) {
                bShows = watcher->canvas.Frame().bgra == pixels;
            } else if (bShows) {
                return true;
            }
        }
        return false;
    };

    // About 1 % of the screen changes between updates: a 144 x 144 square
    // that moves. The receiver's frame soon shows it, byte for byte as the
    // test peer decodes the screen's cells.
    auto lastFrameIs = [](const std::vector<MessagePtr>& messages, const Bytes& expected) {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (auto spFrame = std::dynamic_pointer_cast<COmbrixEventUpdateFrame>(*it)) {
                const IOmbrixImage* pFrame = spFrame->m_pFrame.get();
                return pFrame && pFrame->GetWidth() == 1920 && pFrame->GetHeight() == 1080 &&
                       std::memcmp(pFrame->GetBuffer()->GetData(), expected.data(), expected.size()) == 0;
            }
        }
        return false;
    };
    CTileCanvas expected;
    ASSERT_TRUE(expected.Activate(CDemoActivate{1920, 1080, 0, 0, 32, 0, 0, 1920, 1080}));
    auto expectCells = [&](int row0, int col0, int row1, int col1) {
        for (int row = row0; row <= row1; ++row) {
            for (int col = col0; col <= col1; ++col) {
                ASSERT_TRUE(expected.Paste(CTileUpdate{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col),
                                                       64, 64, 32, EncodeJpeg(CellOf(screen, row, col), 75)}));
            }
        }
    };
    expectCells(0, 0, 16, 29);
    for (int step = 0; step < 3; ++step) {
        const int x0 = 100 + step * 200;
        for (int y = 300; y < 444; ++y) {
            for (int x = x0; x < x0 + 144; ++x) {
                std::uint8_t* p = screen.At(x, y);
                p[0] = static_cast<std::uint8_t>(step * 40);
                p[1] = 0x20;
                p[2] = 0xE0;
            }
        }
        Show(*m_spScreen, screen);
        expectCells(300 / 64, x0 / 64, 443 / 64, (x0 + 143) / 64);
        const Bytes pixels = expected.Frame().bgra;
        ASSERT_TRUE(senderQuietAfter(pixels)) << "step " << step;
        // Under sanitizers on a busy machine the receiver may still be
        // working through what it was sent: the deadline is generous.
        EXPECT_TRUE(spReceived->WaitUntil(
            [&](const std::vector<MessagePtr>& messages) { return lastFrameIs(messages, pixels); },
            std::chrono::seconds(60)))
            << "step " << step;
    }
    EXPECT_TRUE(spReceiver->Stop());
}

// The engine goes with its last reference wherever that is dropped, and
// leaves no thread (the update thread included), no connection and no port
// behind.
class DemoSenderLifetime : public DemoSender {
protected:
    void ServeAViewer()
    {
        Start();
        m_viewer = Viewer(11);
        CDemoFrame frame;
        ASSERT_TRUE(m_viewer->NextWithTiles(frame));
        m_engineThreads = ombrix::test::ThreadsStartedSince(m_before);
    }
    void ExpectEverythingGivenBack(const std::weak_ptr<Engine>& wpEngine)
    {
        EXPECT_TRUE(WaitExpired(wpEngine));
        EXPECT_TRUE(m_viewer->conn->WaitClosed());
        EXPECT_TRUE(Eventually([&] { return !CScreenPeerConnection::Connect(m_nPort); })) << "the port is free";
        m_viewer.reset();
        EXPECT_FALSE(m_engineThreads.empty());
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded(m_engineThreads));
    }

    std::set<int> m_engineThreads;
    std::unique_ptr<CViewer> m_viewer;
};

TEST_F(DemoSenderLifetime, ReleasedWithoutStop)
{
    ServeAViewer();
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    m_spEngine.reset();
    ExpectEverythingGivenBack(wpEngine);
}

TEST_F(DemoSenderLifetime, ReleasedOnItsOwnWorkerByAHandler)
{
    ServeAViewer();
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    std::shared_ptr<Engine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch dropped;
    m_spHandler->OnEvent([&](const MessagePtr&) {
        if (spOwner) {
            spOwner.reset();  // on the worker, which passes the error up
            dropped.Set();
        }
    });
    auto other = CScreenPeerConnection::Connect(m_nPort);
    ASSERT_TRUE(other);
    other->Abort();
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack(wpEngine);
}

TEST_F(DemoSenderLifetime, ReleasedWhileViewersComeAndGo)
{
    ServeAViewer();
    std::atomic<bool> bRunning{true};
    std::thread churn([&] {
        for (std::uint16_t id = 100; bRunning; ++id) {
            auto viewer = CScreenPeerConnection::Connect(m_nPort);
            if (!viewer || !viewer->Send(Build(CConnectRequest{id, kDemoId}))) {
                break;
            }
            viewer->WaitFrames(1, std::chrono::milliseconds(200));
            viewer->Abort();
        }
    });
    ASSERT_TRUE(m_spHandler->WaitCount(4));
    std::weak_ptr<Engine> wpEngine = m_spEngine;
    m_spEngine.reset();
    EXPECT_TRUE(WaitExpired(wpEngine));
    bRunning = false;
    churn.join();
    ExpectEverythingGivenBack(wpEngine);
}

}  // namespace
