// The remote-control screen source against a teacher on loopback: the
// teacher's two connections, the frame stream it rebuilds, its hook commands,
// its connections breaking, and the engine's end however it comes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/OmbrixTestSockets.h"
#include "session/sockets/COmbrixAsioLayer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/engines/COmbrixRemoteControlEngine.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "tests/engines/EngineTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/screen_peer/OmbrixScreenPeer.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/OmbrixTestLatch.h"
#include "tests/support/screen_peer/OmbrixTileCanvas.h"
#include "tests/engines/ScreenTestSupport.h"

using ombrix::engines::COmbrixRemoteControlEngine;
using ombrix::engines::COmbrixTransportEngine;

using namespace ombrix::messages;

using namespace sockettest;
using namespace ombrix::test::screen;
using enginetest::CellOf;
using enginetest::CRecordingHandler;
using enginetest::kJpegTolerance;
using enginetest::MessagePtr;
using enginetest::SetPixel;
using enginetest::Show;
using ombrix::platform::logging::CLogCapture;

namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new CNetworkLayerEnvironment);

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
// 320 x 200 in 64-pixel cells: 5 columns, 4 rows.
constexpr int kColumns = 5;
constexpr int kRows = 4;

std::uint16_t OnTheWire(std::uint16_t port)
{
    return static_cast<std::uint16_t>((port >> 8) | (port << 8));
}

// One frame as the teacher receives it: the geometry when sent, the tiles,
// and the frame end.
struct CFrameGroup {
    bool bActivate = false;
    CActivate activate;
    std::vector<CTileUpdate> tiles;
};

// Waits for the next frame end after frame index `from`, reads the frame
// before it and moves `from` past it. False on a timeout or a message that
// does not belong in a frame.
bool NextFrame(const CScreenPeerConnection& conn, std::size_t& from, CFrameGroup& group,
               std::chrono::milliseconds deadline = kPeerDeadline)
{
    std::size_t end = 0;
    if (!conn.WaitType(type::FrameEnd, from, end, deadline)) {
        return false;
    }
    const std::vector<CWireFrame> frames = conn.Frames();
    group = CFrameGroup{};
    for (std::size_t i = from; i < end; ++i) {
        CTileUpdate tile;
        if (i == from && Parse(frames[i], group.activate)) {
            group.bActivate = true;
        } else if (Parse(frames[i], tile)) {
            group.tiles.push_back(std::move(tile));
        } else {
            ADD_FAILURE() << "unexpected message of type " << frames[i].nType << " in a frame";
            return false;
        }
    }
    from = end + 1;
    return IsFrameEnd(frames[end]);
}

// The engine's clock, recording the start of each cycle (the engine reads
// it twice a cycle: at the start and at the end) and running an optional
// action on the worker at each start.
class CCycleClock {
public:
    std::chrono::steady_clock::time_point Now()
    {
        const auto now = std::chrono::steady_clock::now();
        std::function<void()> onCycle;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_nCalls++ % 2 == 0) {
                m_vStarts.push_back(now);
                onCycle = m_onCycle;
            }
        }
        m_cv.notify_all();
        if (onCycle) {
            onCycle();
        }
        return now;
    }
    std::vector<std::chrono::steady_clock::time_point> Starts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vStarts;
    }
    bool WaitCycles(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return m_vStarts.size() >= n; });
    }
    // Until the clock was read n times: 2 after the first cycle's end.
    bool WaitReads(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, deadline, [&] { return m_nCalls >= n; });
    }
    void OnCycle(std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onCycle = std::move(action);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_nCalls = 0;
    std::vector<std::chrono::steady_clock::time_point> m_vStarts;
    std::function<void()> m_onCycle;
};

class RemoteControl : public ::testing::Test {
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
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spEngine = std::make_shared<COmbrixRemoteControlEngine>(ombrix::test::TestSockets(), 7);
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetTimeout(10);
        m_spEngine->SetAllowedPeer(kLoopback);
        m_spEngine->SetClock([spClock = m_spClock] { return spClock->Now(); });
        m_nPort = FreePort();
    }

    void TearDown() override
    {
        if (m_spEngine) {
            m_spEngine->Stop();
        }
    }

    void Start() { ASSERT_TRUE(m_spEngine->Start(OnTheWire(m_nPort))); }

    std::unique_ptr<CScreenPeerConnection> Connect(const char* from = "127.0.0.1", int nReceiveBuffer = 0)
    {
        auto conn = CScreenPeerConnection::Connect(m_nPort, from, nReceiveBuffer);
        EXPECT_TRUE(conn) << "cannot connect from " << from;
        return conn;
    }

    // The teacher's input connection, then its screen connection, and the
    // first frame on the latter.
    void ConnectTeacher(CFrameGroup& first)
    {
        m_input = Connect();
        m_screen = Connect();
        ASSERT_TRUE(m_input && m_screen);
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, first));
        m_engineThreads = ombrix::test::ThreadsStartedSince(m_before);
    }

    // Every tile is the picture's cell coded at quality 75, byte for byte.
    void ExpectCellsOf(const CPixels& picture, const std::vector<CTileUpdate>& tiles)
    {
        for (const CTileUpdate& tile : tiles) {
            EXPECT_EQ(tile.nWidth, 64);
            EXPECT_EQ(tile.nHeight, 64);
            EXPECT_EQ(tile.nDepth, 32);
            EXPECT_TRUE(tile.jpeg == EncodeJpeg(CellOf(picture, tile.nRow, tile.nCol), 75))
                << "cell " << int(tile.nRow) << "," << int(tile.nCol);
        }
    }

    std::set<int> m_before;
    // The engine's threads (and the peers'), once the teacher is connected.
    std::set<int> m_engineThreads;
    std::shared_ptr<enginetest::COmbrixSyntheticScreen> m_spScreen;
    CPixels m_picture;
    std::shared_ptr<CRecordingHandler> m_spHandler;
    std::shared_ptr<CCycleClock> m_spClock = std::make_shared<CCycleClock>();
    std::shared_ptr<COmbrixRemoteControlEngine> m_spEngine;
    std::uint16_t m_nPort = 0;
    std::unique_ptr<CScreenPeerConnection> m_input;
    std::unique_ptr<CScreenPeerConnection> m_screen;
    std::size_t m_nNext = 0;
};

TEST_F(RemoteControl, TheScreenConnectionGetsTheGeometryAndEveryTileInRowOrder)
{
    Start();
    CFrameGroup first;
    ConnectTeacher(first);
    ASSERT_TRUE(first.bActivate);
    EXPECT_EQ(first.activate, (CActivate{320, 256, 0, 0, 32, 0, 0, kScreenWidth, kScreenHeight}));
    ASSERT_EQ(first.tiles.size(), static_cast<std::size_t>(kRows * kColumns));
    for (int i = 0; i < kRows * kColumns; ++i) {
        EXPECT_EQ(first.tiles[i].nRow, i / kColumns);
        EXPECT_EQ(first.tiles[i].nCol, i % kColumns);
    }
    ExpectCellsOf(m_picture, first.tiles);

    CTileCanvas canvas;
    ASSERT_TRUE(canvas.Activate(first.activate));
    for (const CTileUpdate& tile : first.tiles) {
        EXPECT_TRUE(canvas.Paste(tile));
    }
    const CPixels rebuilt = canvas.Frame();
    EXPECT_EQ(rebuilt.nWidth, kScreenWidth);
    EXPECT_EQ(rebuilt.nHeight, kScreenHeight);
    EXPECT_LT(MeanChannelDifference(rebuilt, m_picture), kJpegTolerance);

    EXPECT_EQ(m_input->BytesReceived(), 0u) << "the first connection is only read from";
    EXPECT_EQ(m_screen->Fault(), "");
}

TEST_F(RemoteControl, AStaticScreenSendsOnlyFrameEndsAtMostEveryInterval)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
        EXPECT_FALSE(group.bActivate);
        EXPECT_TRUE(group.tiles.empty());
    }
    const auto starts = m_spClock->Starts();
    ASSERT_GE(starts.size(), 5u) << "a cycle for each frame";
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], COmbrixRemoteControlEngine::kFrameInterval) << "cycle " << i;
    }
}

TEST_F(RemoteControl, OneChangedPixelGivesExactlyItsTile)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    SetPixel(*m_spScreen, 130, 70, 0x01, 0x02, 0x03);
    m_picture.At(130, 70)[0] = 0x01;
    m_picture.At(130, 70)[1] = 0x02;
    m_picture.At(130, 70)[2] = 0x03;
    do {
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
    } while (group.tiles.empty());
    EXPECT_FALSE(group.bActivate);
    ASSERT_EQ(group.tiles.size(), 1u);
    EXPECT_EQ(group.tiles[0].nRow, 1);
    EXPECT_EQ(group.tiles[0].nCol, 2);
    ExpectCellsOf(m_picture, group.tiles);
}

// A tile that cannot go out leaves its frame failed, though the tiles after
// it do go out: the failure is told, and the teacher still gets every other
// cell.
TEST_F(RemoteControl, ATileThatFailsLeavesTheFrameFailed)
{
    CLogCapture log;
    m_spEngine->SetTilesHook([bBroken = false](std::vector<std::shared_ptr<IOmbrixTile>>& tiles) mutable {
        if (!tiles.empty() && !bBroken) {
            bBroken = true;
            tiles.insert(tiles.begin(), nullptr);  // serialises to nothing
        }
    });
    Start();
    CFrameGroup first;
    ConnectTeacher(first);
    EXPECT_EQ(first.tiles.size(), static_cast<std::size_t>(kRows * kColumns)) << "the others went out";
    EXPECT_TRUE(log.Has("COmbrixRemoteControlEngine::ProcessTasks - the frame did not go out whole.", 3));
}

TEST_F(RemoteControl, AResizeSendsTheNewGeometryAndEveryTileAgain)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    const CPixels smaller = DesktopLikePicture(200, 100, 2);
    m_spScreen->Resize(200, 100);
    Show(*m_spScreen, smaller);
    do {
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
    } while (!group.bActivate);
    EXPECT_EQ(group.activate, (CActivate{256, 128, 0, 0, 32, 0, 0, 200, 100}));
    EXPECT_EQ(group.tiles.size(), 8u) << "4 x 2 cells";
    // The resize and the drawing are two steps: the new picture is complete
    // at the latest one frame later.
    CTileCanvas canvas;
    ASSERT_TRUE(canvas.Activate(group.activate));
    for (int frame = 0; frame < 3; ++frame) {
        for (const CTileUpdate& tile : group.tiles) {
            EXPECT_TRUE(canvas.Paste(tile));
        }
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
        EXPECT_FALSE(group.bActivate);
    }
    EXPECT_LT(MeanChannelDifference(canvas.Frame(), smaller), kJpegTolerance);
}

TEST_F(RemoteControl, HookCommandsFromEitherConnectionReachTheHandlersUnchanged)
{
    CLogCapture log;
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    const CHookCommand key{1, 0, 0, 0x1E, 0x41};
    const CHookCommand mouse{2, 0x00640032, 0x0001, 0, 0};
    ASSERT_TRUE(m_input->Send(Build(key)));
    ASSERT_TRUE(m_screen->Send(Build(mouse)));
    ASSERT_TRUE(m_spHandler->WaitCount(2));
    std::vector<std::shared_ptr<COmbrixMessageRemoteControlHookCommand>> commands;
    for (const MessagePtr& spMessage : m_spHandler->Messages()) {
        auto spCommand = std::dynamic_pointer_cast<COmbrixMessageRemoteControlHookCommand>(spMessage);
        ASSERT_TRUE(spCommand) << spMessage->GetClassName();
        commands.push_back(spCommand);
    }
    // Each connection keeps its order; the two may interleave either way.
    if (commands[0]->m_eCommandType == 2) {
        std::swap(commands[0], commands[1]);
    }
    EXPECT_EQ(commands[0]->m_eCommandType, 1u);
    EXPECT_EQ(commands[0]->m_nKeyScanCode, 0x1Eu);
    EXPECT_EQ(commands[0]->m_nVirtualKey, 0x41u);
    EXPECT_EQ(commands[1]->m_eCommandType, 2u);
    EXPECT_EQ(commands[1]->m_nMousePos, 0x00640032u);
    EXPECT_EQ(commands[1]->m_nMouseFlags, 1u);

    ASSERT_TRUE(m_input->Send(ombrix::test::CWireWriter().U32(1).Frame(250)));
    EXPECT_TRUE(Eventually(
        [&] { return log.Has("COmbrixRemoteControlEngine::OnReceivedEvent - failed to create message.", 3); }));
    EXPECT_FALSE(m_input->IsClosed()) << "a message that does not parse is dropped, the stream stays in step";
}

TEST_F(RemoteControl, ALaterConnectionTakesTheStreamOverFromTheStart)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    auto third = Connect();
    std::size_t next = 0;
    ASSERT_TRUE(NextFrame(*third, next, group));
    EXPECT_TRUE(group.bActivate);
    EXPECT_EQ(group.tiles.size(), static_cast<std::size_t>(kRows * kColumns)) << "a new viewer needs every tile";
    const std::size_t nOnSecond = m_screen->Frames().size();
    ASSERT_TRUE(NextFrame(*third, next, group));
    EXPECT_TRUE(group.tiles.empty());
    EXPECT_EQ(m_screen->Frames().size(), nOnSecond) << "frames go to the latest connection only";
}

TEST_F(RemoteControl, APeerFromAnotherAddressIsClosedAndCountsForNothing)
{
    CLogCapture log;
    Start();
    auto stranger = Connect("127.0.0.2");
    ASSERT_TRUE(stranger);
    EXPECT_TRUE(stranger->WaitClosed());
    EXPECT_EQ(stranger->BytesReceived(), 0u);
    EXPECT_TRUE(
        log.Has("COmbrixRemoteControlEngine::OnAccept - refused a connection from 127.0.0.2, not the teacher.", 2));
    CFrameGroup first;
    ConnectTeacher(first);
    EXPECT_TRUE(first.bActivate);
    EXPECT_EQ(m_input->BytesReceived(), 0u);
}

TEST_F(RemoteControl, WithoutTheTeachersAddressItDoesNotStart)
{
    CLogCapture log;
    m_spEngine->SetAllowedPeer(0);
    EXPECT_FALSE(m_spEngine->Start(OnTheWire(m_nPort)));
    EXPECT_FALSE(CScreenPeerConnection::Connect(m_nPort)) << "nothing listens";
    EXPECT_TRUE(log.Has("COmbrixRemoteControlEngine::Start - no teacher address given, not started.", 3));
}

TEST_F(RemoteControl, AnUnframableHeaderClosesThatConnectionWithOneError)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    ASSERT_TRUE(m_input->Send(ombrix::test::CWireWriter().FrameWithSize(73, 0)));
    EXPECT_TRUE(m_input->WaitClosed());
    ASSERT_TRUE(m_spHandler->WaitCount(1));
    auto errors = m_spHandler->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eRemoteControlEngine);
    EXPECT_EQ(errors[0]->m_eErrorCategory, NetworkErrorCategory::eReceive);
    ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group)) << "the screen connection goes on";
}

// A teacher that reads slowly is sent a frame only once the one before has
// left: however long the screen changes meanwhile, the engine holds at most
// one frame unsent, memory stays flat, the teacher is not dropped, and once
// it reads again (through what the sockets' buffers still hold) it gets the
// latest picture.
TEST_F(RemoteControl, ASlowTeacherGetsTheLatestPictureNotABacklog)
{
    // Lowered for a quick test: cycles of 1 ms on a screen of noise that
    // changes every cycle, until it is told to hold still.
    m_spEngine->SetFrameInterval(std::chrono::milliseconds(1));
    Start();
    m_input = Connect();
    m_screen = Connect("127.0.0.1", 16 * 1024);
    CFrameGroup group;
    ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
    CTileCanvas canvas;
    ASSERT_TRUE(group.bActivate && canvas.Activate(group.activate));

    // Held by the clock's action, which may run once more after the test.
    struct CNoise {
        const CPixels pictures[3] = {NoisePicture(kScreenWidth, kScreenHeight, 1),
                                     NoisePicture(kScreenWidth, kScreenHeight, 2),
                                     NoisePicture(kScreenWidth, kScreenHeight, 3)};
        std::atomic<bool> bStill{false};
        unsigned nCycle = 0;  // the worker's
    };
    auto spNoise = std::make_shared<CNoise>();
    const CPixels* noise = spNoise->pictures;
    m_spClock->OnCycle([spNoise, spScreen = m_spScreen] {
        if (!spNoise->bStill) {
            Show(*spScreen, spNoise->pictures[++spNoise->nCycle % 2]);
        }
    });
    m_screen->PauseReading(true);
    CLogCapture log;
    const std::size_t nCycles = m_spClock->Starts().size();
    ASSERT_TRUE(m_spClock->WaitCycles(nCycles + 50));
    const std::size_t nHeld = ombrix::test::LiveHeapBytes();
    ASSERT_TRUE(m_spClock->WaitCycles(nCycles + 350));
    const std::size_t nHeldLater = ombrix::test::LiveHeapBytes();
    EXPECT_LT(nHeldLater, nHeld + 1024 * 1024) << "held " << nHeld << " then " << nHeldLater;
    std::uint64_t nUnsent = 0;
    for (const auto& spObject : m_spEngine->GetTransportObjects(COmbrixTransportEngine::eAccepted)) {
        nUnsent += spObject->GetQueuedSendBytes();
    }
    // A frame of noise: 20 cells of at most about 10 KiB.
    EXPECT_LE(nUnsent, 256u * 1024u) << "at most the frame it could not take";
    EXPECT_TRUE(m_spHandler->Errors().empty()) << "a slow teacher is not dropped";

    // A cycle that started before the noise stops may still draw it.
    spNoise->bStill = true;
    ASSERT_TRUE(m_spClock->WaitCycles(m_spClock->Starts().size() + 2));
    Show(*m_spScreen, noise[2]);
    m_screen->PauseReading(false);
    // The picture as the teacher decodes it: each cell coded as the engine
    // codes it.
    CTileCanvas expected;
    ASSERT_TRUE(expected.Activate(group.activate));
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            ASSERT_TRUE(expected.Paste(CTileUpdate{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64, 64,
                                                   32, EncodeJpeg(CellOf(noise[2], row, col), 75)}));
        }
    }
    std::size_t nFrames = 0;
    while (canvas.Frame().bgra != expected.Frame().bgra) {
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));
        if (group.bActivate) {
            ASSERT_TRUE(canvas.Activate(group.activate));
        }
        for (const CTileUpdate& tile : group.tiles) {
            EXPECT_TRUE(canvas.Paste(tile));
        }
        ++nFrames;
        ASSERT_LT(nFrames, 1000u) << "the picture never came";
    }
    EXPECT_EQ(log.CountPrefix("COmbrixTransportObject"), 0u);
}

// A viewer that is gone, by a reset or by no longer reading, is reported and
// no longer sent to: memory stays flat however long the screen changes, and a
// new connection is served in full.
TEST_F(RemoteControl, AViewerThatIsGoneCostsNoMemory)
{
    const struct Case {
        const char* what;
        bool bAbort;
    } cases[] = {{"reset", true}, {"stops reading", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lowered for a quick test: 300 cycles of 1 ms stand for 30 s of
        // 100 ms cycles; half a second for the 30 s the peer may take no
        // frame; and a screen of noise that changes every cycle.
        m_spEngine = std::make_shared<COmbrixRemoteControlEngine>(ombrix::test::TestSockets(), 7);
        m_spHandler = std::make_shared<CRecordingHandler>();
        m_spClock = std::make_shared<CCycleClock>();
        m_spEngine->AddEventsHandler(m_spHandler);
        m_spEngine->SetAllowedPeer(kLoopback);
        m_spEngine->SetClock([spClock = m_spClock] { return spClock->Now(); });
        m_spEngine->SetFrameInterval(std::chrono::milliseconds(1));
        m_spEngine->SetStallLimit(std::chrono::milliseconds(500));
        m_nPort = FreePort();
        m_nNext = 0;
        Start();
        m_input = Connect();
        m_screen = Connect("127.0.0.1", 64 * 1024);
        CFrameGroup group;
        ASSERT_TRUE(NextFrame(*m_screen, m_nNext, group));

        const CPixels noise[2] = {NoisePicture(kScreenWidth, kScreenHeight, 1),
                                  NoisePicture(kScreenWidth, kScreenHeight, 2)};
        unsigned nCycle = 0;
        m_spClock->OnCycle([&] { Show(*m_spScreen, noise[++nCycle % 2]); });
        if (c.bAbort) {
            m_screen->Abort();
        } else {
            m_screen->PauseReading(true);
        }
        ASSERT_TRUE(m_spHandler->WaitCount(1, std::chrono::seconds(30)));
        auto errors = m_spHandler->Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0]->m_eErrorSource, NetworkErrorSource::eRemoteControlEngine);

        const std::size_t nCycles = m_spClock->Starts().size();
        ASSERT_TRUE(m_spClock->WaitCycles(nCycles + 5));
        CLogCapture log;
        const std::size_t nHeld = ombrix::test::LiveHeapBytes();
        ASSERT_TRUE(m_spClock->WaitCycles(nCycles + 305));
        const std::size_t nHeldLater = ombrix::test::LiveHeapBytes();
        EXPECT_LT(nHeldLater, nHeld + 1024 * 1024) << "held " << nHeld << " then " << nHeldLater;
        EXPECT_EQ(log.CountPrefix("COmbrixTransportObject::SendData"), 0u) << "nothing is sent to it any more";

        m_spClock->OnCycle(nullptr);
        auto fresh = Connect();
        std::size_t next = 0;
        ASSERT_TRUE(NextFrame(*fresh, next, group));
        EXPECT_TRUE(group.bActivate);
        EXPECT_EQ(group.tiles.size(), static_cast<std::size_t>(kRows * kColumns));
        m_spEngine->Stop();
        m_screen.reset();
    }
}

TEST_F(RemoteControl, StopClosesTheTeachersConnectionsAndASecondStartIsRefused)
{
    Start();
    EXPECT_FALSE(m_spEngine->Start(OnTheWire(FreePort())));
    CFrameGroup group;
    ConnectTeacher(group);
    EXPECT_TRUE(m_spEngine->Stop());
    EXPECT_TRUE(m_input->WaitClosed());
    EXPECT_TRUE(m_screen->WaitClosed());
    EXPECT_FALSE(CScreenPeerConnection::Connect(m_nPort)) << "the port is given back";
    EXPECT_EQ(m_spEngine->GetState(), COmbrixConnectionState::Disconnected);
}

// The engine goes with its last reference wherever that is dropped, and
// leaves no thread, no connection and no port behind.
class RemoteControlLifetime : public RemoteControl {
protected:
    void ExpectEverythingGivenBack(const std::weak_ptr<COmbrixRemoteControlEngine>& wpEngine)
    {
        EXPECT_TRUE(WaitExpired(wpEngine));
        EXPECT_TRUE(m_input->WaitClosed());
        EXPECT_TRUE(m_screen->WaitClosed());
        // The reference is gone as the destructor starts: its end comes a little later.
        EXPECT_TRUE(Eventually([&] { return !CScreenPeerConnection::Connect(m_nPort); })) << "the port is free";
        m_input.reset();
        m_screen.reset();
        EXPECT_FALSE(m_engineThreads.empty());
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded(m_engineThreads));
    }
};

TEST_F(RemoteControlLifetime, ReleasedWithoutStop)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    std::weak_ptr<COmbrixRemoteControlEngine> wpEngine = m_spEngine;
    m_spEngine.reset();
    ExpectEverythingGivenBack(wpEngine);
}

TEST_F(RemoteControlLifetime, ReleasedOnItsOwnWorker)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    std::weak_ptr<COmbrixRemoteControlEngine> wpEngine = m_spEngine;
    std::atomic<bool> bReleased{false};
    std::shared_ptr<COmbrixRemoteControlEngine> spOwner;
    spOwner.swap(m_spEngine);
    ombrix::test::CLatch dropped;
    m_spClock->OnCycle([&] {
        if (!bReleased.exchange(true)) {
            spOwner.reset();  // inside a cycle, on the worker
            dropped.Set();
        }
    });
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack(wpEngine);
    EXPECT_TRUE(bReleased);
}

TEST_F(RemoteControlLifetime, ReleasedOnAnIOThreadByAHandler)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    std::weak_ptr<COmbrixRemoteControlEngine> wpEngine = m_spEngine;
    std::shared_ptr<COmbrixRemoteControlEngine> spOwner;
    spOwner.swap(m_spEngine);
    std::atomic<bool> bOnIOThread{false};
    ombrix::test::CLatch dropped;
    m_spHandler->OnEvent([&](const MessagePtr&) {
        if (spOwner) {
            bOnIOThread = ombrix::test::TestSockets()->GetLayer()->IsIOThread();
            spOwner.reset();
            dropped.Set();
        }
    });
    ASSERT_TRUE(m_input->Send(Build(CHookCommand{1, 0, 0, 0x1E, 0x41})));
    EXPECT_TRUE(dropped.Wait());
    ExpectEverythingGivenBack(wpEngine);
    EXPECT_TRUE(bOnIOThread);
}

TEST_F(RemoteControlLifetime, HookCommandsArrivingDuringStop)
{
    Start();
    CFrameGroup group;
    ConnectTeacher(group);
    std::atomic<bool> bSending{true};
    std::thread sender([&] {
        const ombrix::test::Bytes command = Build(CHookCommand{1, 0, 0, 0x1E, 0x41});
        while (bSending && m_input->Send(command)) {
        }
    });
    ASSERT_TRUE(m_spHandler->WaitCount(10));
    EXPECT_TRUE(m_spEngine->Stop());
    bSending = false;
    sender.join();
    std::weak_ptr<COmbrixRemoteControlEngine> wpEngine = m_spEngine;
    m_spEngine.reset();
    ExpectEverythingGivenBack(wpEngine);
}

}  // namespace

// Drawing after a still cycle starts the next cycle at once: with cycles an
// hour apart, the second one starts only because something was drawn.
TEST_F(RemoteControl, DrawingAfterAStillCycleStartsTheNextCycleAtOnce)
{
    m_spScreen->ReportDamage();
    m_spEngine = std::make_shared<COmbrixRemoteControlEngine>(ombrix::test::TestSockets(),
                                                              7);  // it watches the drawing from here on
    m_spEngine->AddEventsHandler(m_spHandler);
    m_spEngine->SetAllowedPeer(kLoopback);
    m_spEngine->SetClock([spClock = m_spClock] { return spClock->Now(); });
    m_spEngine->SetFrameInterval(std::chrono::hours(1));
    Start();
    CFrameGroup first;
    ConnectTeacher(first);
    ASSERT_TRUE(m_spClock->WaitReads(2)) << "the first cycle ends and waits";
    EXPECT_EQ(m_spClock->Starts().size(), 1u);
    SetPixel(*m_spScreen, 5, 5, 1, 2, 3);
    CFrameGroup second;
    ASSERT_TRUE(NextFrame(*m_screen, m_nNext, second));
    EXPECT_EQ(m_spClock->Starts().size(), 2u);
    ASSERT_EQ(second.tiles.size(), 1u);
    EXPECT_EQ(second.tiles[0].nRow, 0);
    EXPECT_EQ(second.tiles[0].nCol, 0);
}
