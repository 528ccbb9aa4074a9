// The tile grid: what the provider finds changed and codes, and how the
// joiner rebuilds a desktop from tiles, checked against the test peer's own
// coder and joiner.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "session/engines/CTilesJoiner.h"
#include "session/engines/CTilesProvider.h"
#include "session/messages/OmbrixImage.h"
#include "session/screen/OmbrixComposer.h"
#include "session/screen/OmbrixCyclePacer.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/screen_peer/OmbrixTileCanvas.h"
#include "tests/engines/ScreenTestSupport.h"

using ombrix::screen::COmbrixCyclePacer;
using ombrix::screen::TaskLimit;

using namespace ombrix::engines;

using namespace ombrix::messages;

using namespace ombrix::test;
using namespace ombrix::test::screen;
using enginetest::CellOf;
using enginetest::kJpegTolerance;
using enginetest::PixelsOf;

namespace {

OmbrixImage ImageOf(const CPixels& picture)
{
    OmbrixImage image = OmbrixImage::Create(static_cast<std::uint16_t>(picture.nWidth),
                                            static_cast<std::uint16_t>(picture.nHeight), 32);
    std::memcpy(image.GetBuffer()->GetData(), picture.bgra.data(), picture.bgra.size());
    return image;
}

CTileUpdate UpdateOf(const IOmbrixTile& tile)
{
    const auto spBuffer = tile.GetBuffer();
    return CTileUpdate{tile.GetGridRow(),    tile.GetGridCol(),
                       tile.GetWidth(),      tile.GetHeight(),
                       tile.GetPixelDepth(), Bytes(spBuffer->GetData(), spBuffer->GetData() + spBuffer->GetSize())};
}

// Each tile is its cell of the picture coded at quality 75, byte for byte.
void ExpectCells(const CPixels& picture, const std::vector<std::shared_ptr<IOmbrixTile>>& tiles)
{
    for (const auto& spTile : tiles) {
        EXPECT_EQ(spTile->GetFormat(), eJPEG);
        EXPECT_EQ(spTile->GetWidth(), 64);
        EXPECT_EQ(spTile->GetHeight(), 64);
        EXPECT_EQ(spTile->GetPixelDepth(), 32);
        EXPECT_TRUE(UpdateOf(*spTile).jpeg ==
                    EncodeJpeg(CellOf(picture, spTile->GetGridRow(), spTile->GetGridCol()), 75))
            << "cell " << int(spTile->GetGridRow()) << "," << int(spTile->GetGridCol());
    }
}

// The pool's worker threads, each made to show itself: every worker takes one
// of as many tasks, and none ends before all have arrived, so no worker takes
// two.
std::set<int> WorkersOf(ombrix::platform::threads::COmbrixTaskPool& pool)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<int> workers;
    std::size_t nDone = 0;
    for (std::size_t k = 0; k < pool.Workers(); ++k) {
        pool.Post([&] {
            std::unique_lock<std::mutex> lock(mutex);
            workers.insert(static_cast<int>(::syscall(SYS_gettid)));
            arrived.notify_all();
            arrived.wait(lock, [&] { return workers.size() == pool.Workers(); });
            ++nDone;
            arrived.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait(lock, [&] { return nDone == pool.Workers(); });
    return workers;
}

// Holds every worker of the process's pool on a task of its own while it
// lives, so that a batch run meanwhile runs wholly on its caller: what the
// caller does between the parts of a batch then happens whatever the schedule.
class CHeldPool {
public:
    CHeldPool() : m_spHold(std::make_shared<CHold>(ombrix::platform::threads::COmbrixTaskPool::Shared().Workers()))
    {
        auto& pool = ombrix::platform::threads::COmbrixTaskPool::Shared();
        for (std::size_t k = 0; k < pool.Workers(); ++k) {
            // Each task keeps the hold alive: a worker may still be leaving
            // its wait when the holder is gone.
            pool.Post([spHold = m_spHold] {
                spHold->arrived.CountDown();
                spHold->release.Wait();
            });
        }
        m_spHold->arrived.Wait();
    }
    ~CHeldPool() { m_spHold->release.CountDown(); }
    CHeldPool(const CHeldPool&) = delete;
    CHeldPool& operator=(const CHeldPool&) = delete;

private:
    struct CHold {
        explicit CHold(std::size_t workers) : arrived(workers) {}
        ombrix::platform::threads::COmbrixLatch arrived;
        ombrix::platform::threads::COmbrixLatch release{1};
    };
    std::shared_ptr<CHold> m_spHold;
};

struct CGridCase {
    int width, height, columns, rows;
};

TEST(TilesProvider, TheFirstFrameGivesEveryCellInRowOrderWithZeroPadding)
{
    // Whole cells are coded where they lie in the frame, cells cut by an edge
    // (to one pixel) from a zero-padded copy: the same bytes either way.
    for (const CGridCase& c : {CGridCase{1920, 1080, 30, 17}, CGridCase{100, 70, 2, 2}, CGridCase{193, 128, 4, 2},
                               CGridCase{128, 129, 2, 3}, CGridCase{129, 65, 3, 2}}) {
        SCOPED_TRACE(c.width);
        CTilesProvider provider(64, 64, 75);
        const CPixels picture = DesktopLikePicture(c.width, c.height, 5);
        const auto tiles = provider.GetChangedTiles(ImageOf(picture));
        ASSERT_EQ(tiles.size(), static_cast<std::size_t>(c.columns * c.rows));
        for (int i = 0; i < c.columns * c.rows; ++i) {
            EXPECT_EQ(tiles[i]->GetGridRow(), i / c.columns);
            EXPECT_EQ(tiles[i]->GetGridCol(), i % c.columns);
        }
        ExpectCells(picture, tiles);
        EXPECT_TRUE(provider.m_bGridChanged);
        const DesktopInfo info = provider.GetDesktopInfo();
        EXPECT_EQ(info.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(info.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(info.originX, 0u);
        EXPECT_EQ(info.originY, 0u);
        EXPECT_EQ(info.gridWidth, static_cast<std::uint32_t>(c.columns * 64));
        EXPECT_EQ(info.gridHeight, static_cast<std::uint32_t>(c.rows * 64));

        // What was sent is remembered to the last byte of every line, whatever
        // the frame's line length: the same frame gives nothing, and a change
        // of its first or last byte gives just its cell.
        EXPECT_TRUE(provider.GetChangedTiles(ImageOf(picture)).empty());
        CPixels changed = picture;
        changed.At(0, 0)[0] ^= 0x01;
        changed.At(c.width - 1, c.height - 1)[2] ^= 0x01;
        const auto again = provider.GetChangedTiles(ImageOf(changed));
        ASSERT_EQ(again.size(), c.columns * c.rows == 1 ? 1u : 2u);
        EXPECT_EQ(again.front()->GetGridRow(), 0);
        EXPECT_EQ(again.front()->GetGridCol(), 0);
        EXPECT_EQ(again.back()->GetGridRow(), c.rows - 1);
        EXPECT_EQ(again.back()->GetGridCol(), c.columns - 1);
    }
}

TEST(TilesProvider, OnlyChangedCellsComeAgain)
{
    CTilesProvider provider(64, 64, 75);
    EXPECT_EQ(provider.GetDesktopInfo().gridWidth, 0u) << "nothing before the first frame";
    CPixels picture = DesktopLikePicture(300, 200, 6);
    ASSERT_EQ(provider.GetChangedTiles(ImageOf(picture)).size(), 20u);

    EXPECT_TRUE(provider.GetChangedTiles(ImageOf(picture)).empty()) << "a static frame";
    EXPECT_FALSE(provider.m_bGridChanged);

    picture.At(299, 199)[1] ^= 0xFF;  // the last pixel: the bottom-right edge cell
    picture.At(64, 0)[0] ^= 0x01;     // the first pixel of cell (0, 1)
    auto tiles = provider.GetChangedTiles(ImageOf(picture));
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->GetGridRow(), 0);
    EXPECT_EQ(tiles[0]->GetGridCol(), 1);
    EXPECT_EQ(tiles[1]->GetGridRow(), 3);
    EXPECT_EQ(tiles[1]->GetGridCol(), 4);
    ExpectCells(picture, tiles);

    provider.ResetCache();
    EXPECT_EQ(provider.GetChangedTiles(ImageOf(picture)).size(), 20u);
    EXPECT_FALSE(provider.m_bGridChanged) << "a reset is not a new grid";

    // A frame one pixel narrower keeps the cell count but is a new geometry.
    const CPixels narrower = DesktopLikePicture(299, 200, 6);
    EXPECT_EQ(provider.GetChangedTiles(ImageOf(narrower)).size(), 20u);
    EXPECT_TRUE(provider.m_bGridChanged);
    EXPECT_EQ(provider.GetDesktopInfo().width, 299u);

    const CPixels wider = DesktopLikePicture(400, 200, 6);
    EXPECT_EQ(provider.GetChangedTiles(ImageOf(wider)).size(), 28u);
    EXPECT_TRUE(provider.m_bGridChanged);
    EXPECT_TRUE(provider.GetChangedTiles(ImageOf(wider)).empty());
    EXPECT_FALSE(provider.m_bGridChanged);
}

// Rows spread over any number of tasks, each with its own compressor and
// working picture, give the same tiles, edge cells included.
TEST(TilesProvider, AnyTaskCountGivesTheSameTiles)
{
    CPixels picture = DesktopLikePicture(700, 530, 9);
    std::vector<Bytes> reference;
    for (std::size_t tasks : {1, 2, 3, 9, 300}) {
        SCOPED_TRACE(tasks);
        CTilesProvider provider(64, 64, 75);
        provider.SetTasks(tasks);
        const auto tiles = provider.GetChangedTiles(ImageOf(picture));
        ASSERT_EQ(tiles.size(), 11u * 9u);
        ExpectCells(picture, tiles);
        std::vector<Bytes> coded;
        for (const auto& spTile : tiles) {
            coded.push_back(UpdateOf(*spTile).jpeg);
        }
        if (reference.empty()) {
            reference = coded;
        }
        EXPECT_TRUE(coded == reference);
    }
}

// A change coded on several tasks hands its first tiles on while the rest
// are coded: the slices, then what is returned, are every changed cell once,
// in row order, each the cell's own bytes, whatever the task count; the grid
// is known by the first slice. A change coded on one task goes whole.
TEST(TilesProvider, ALargeChangeIsHandedOnInSlicesThatMakeUpTheWholeChange)
{
    constexpr int kWidth = 1280, kHeight = 720, kColumns = 20, kRows = 12;
    auto spScreen = enginetest::UseSyntheticScreen(kWidth, kHeight);
    for (std::size_t tasks : {1, 2, 4, 9}) {
        SCOPED_TRACE(tasks);
        CTilesProvider provider(64, 64, 75);
        provider.SetTasks(tasks);
        std::size_t nSlices = 0;
        for (int frame = 0; frame < 4; ++frame) {
            SCOPED_TRACE(frame);
            const CPixels picture = DesktopLikePicture(kWidth, kHeight, static_cast<std::uint32_t>(frame));
            enginetest::Show(*spScreen, picture);
            std::vector<std::shared_ptr<IOmbrixTile>> tiles;
            auto rest = provider.GetChangedTiles([&](std::vector<std::shared_ptr<IOmbrixTile>>&& slice) {
                ++nSlices;
                EXPECT_GE(slice.size(), 32u) << "a slice worth its write";
                EXPECT_EQ(provider.GetDesktopInfo().width, static_cast<std::uint32_t>(kWidth));
                EXPECT_EQ(provider.m_bGridChanged, frame == 0);
                tiles.insert(tiles.end(), slice.begin(), slice.end());
            });
            tiles.insert(tiles.end(), rest.begin(), rest.end());
            ASSERT_EQ(tiles.size(), static_cast<std::size_t>(kColumns * kRows));
            for (int i = 0; i < kColumns * kRows; ++i) {
                EXPECT_EQ(tiles[i]->GetGridRow(), i / kColumns);
                EXPECT_EQ(tiles[i]->GetGridCol(), i % kColumns);
            }
            ExpectCells(picture, tiles);
        }

        // Four cells are coded on the calling thread alone, and go whole.
        CPixels picture = DesktopLikePicture(kWidth, kHeight, 3);
        for (int row : {0, 3, 5, 7}) {
            picture.At(10, row * 64 + 10)[0] ^= 0x40;
        }
        enginetest::Show(*spScreen, picture);
        const auto few = provider.GetChangedTiles([&](std::vector<std::shared_ptr<IOmbrixTile>>&&) {
            ADD_FAILURE() << "a small change was sliced";
        });
        EXPECT_EQ(few.size(), 4u);
        ExpectCells(picture, few);

        if (tasks == 1) {
            EXPECT_EQ(nSlices, 0u);
        } else {
            // Whether a free pool's workers leave the caller a run to hand on
            // after is the schedule's choice; with the workers held, the
            // caller codes run after run and must hand on as it goes.
            const CPixels held = DesktopLikePicture(kWidth, kHeight, 4);
            enginetest::Show(*spScreen, held);
            std::size_t nHeldSlices = 0, nSliced = 0, nRest = 0;
            {
                CHeldPool pool;
                nRest = provider
                            .GetChangedTiles([&](std::vector<std::shared_ptr<IOmbrixTile>>&& slice) {
                                ++nHeldSlices;
                                nSliced += slice.size();
                            })
                            .size();
            }
            EXPECT_GT(nHeldSlices, 0u) << "every change went whole";
            EXPECT_EQ(nSliced + nRest, static_cast<std::size_t>(kColumns * kRows));
        }
    }
}

// Rows run on the process's task pool: after the first frame, changing
// frames start no thread.
TEST(TilesProvider, FramesStartNoThreads)
{
    CTilesProvider provider(64, 64, 75);
    provider.SetTasks(TaskLimit());
    EXPECT_EQ(provider.GetChangedTiles(ImageOf(DesktopLikePicture(640, 480, 0))).size(), 10u * 8u);
    const std::set<int> before = ThreadIds();
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_FALSE(provider.GetChangedTiles(ImageOf(DesktopLikePicture(640, 480, frame))).empty());
    }
    EXPECT_TRUE(ThreadsStartedSince(before).empty());
}

// A change of a few cells is compared and coded on the calling thread, even
// spread over several rows: waking the pool's workers for it costs more than
// it saves. A whole new frame is still spread over them.
TEST(TilesProvider, ASmallChangeWakesNoWorker)
{
    CTilesProvider provider(64, 64, 75);
    provider.SetTasks(TaskLimit());
    CPixels picture = DesktopLikePicture(640, 480, 0);
    ASSERT_EQ(provider.GetChangedTiles(ImageOf(picture)).size(), 10u * 8u);
    // Only the pool's workers are watched: the process's other threads (a
    // sanitizer's, the I/O layer's) wake on their own schedule.
    const std::set<int> workers = WorkersOf(ombrix::platform::threads::COmbrixTaskPool::Shared());
    ASSERT_EQ(workers.size(), ombrix::platform::threads::COmbrixTaskPool::Shared().Workers());

    const auto idle = SwitchesOnceWaiting(workers);
    ASSERT_EQ(idle.size(), workers.size());
    for (int row : {0, 3, 5, 7}) {
        picture.At(10, row * 64 + 10)[0] ^= 0x40;
    }
    const auto tiles = provider.GetChangedTiles(ImageOf(picture));
    EXPECT_EQ(tiles.size(), 4u);
    ExpectCells(picture, tiles);
    const auto after = SwitchesOnceWaiting(workers);
    ASSERT_EQ(after.size(), workers.size());
    EXPECT_EQ(ThreadsMoved(idle, after), 0u) << "a worker was woken for four cells";

    if (!workers.empty()) {
        EXPECT_EQ(provider.GetChangedTiles(ImageOf(DesktopLikePicture(640, 480, 1))).size(), 10u * 8u);
        EXPECT_GE(ThreadsMoved(after, SwitchesOnceWaiting(workers)), 1u) << "a whole frame stayed on the caller";
    }
}

// Where the screen reports drawing, a still screen is not read at all and
// only cells under a reported part are compared: a change outside every
// report stays unseen until a report covers it. What is coded is the cell as
// a whole capture shows it.
TEST(TilesProvider, OnlyCellsUnderReportedDrawingAreReadAndCompared)
{
    auto spScreen = enginetest::UseSyntheticScreen(640, 480);
    spScreen->ReportDamage();
    CPixels picture = DesktopLikePicture(640, 480, 3);
    enginetest::Show(*spScreen, picture);
    CTilesProvider provider(64, 64, 75);
    ASSERT_EQ(provider.GetChangedTiles().size(), 10u * 8u);
    const std::uint32_t nGrabs = spScreen->GetGrabs();
    EXPECT_TRUE(provider.GetChangedTiles().empty());
    EXPECT_EQ(spScreen->GetGrabs(), nGrabs) << "a still screen is not read";

    // Cells (0,0) and (2,3) change; only the first is reported.
    auto paint = [&](int left, int top) {
        for (int y = top; y < top + 8; ++y) {
            for (int x = left; x < left + 8; ++x) {
                std::uint8_t* p = picture.At(x, y);
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(0x37 + x);
            }
        }
    };
    paint(4, 4);
    paint(3 * 64 + 4, 2 * 64 + 4);
    spScreen->DrawArea({4, 4, 8, 8}, [&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
        for (int y = 0; y < 480; ++y) {
            std::memcpy(data + y * pitch, picture.At(0, y), 640 * 4);
        }
    });
    auto tiles = provider.GetChangedTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->GetGridRow(), 0);
    EXPECT_EQ(tiles[0]->GetGridCol(), 0);
    ExpectCells(picture, tiles);

    // A report of everything (a whole redraw) compares every cell again.
    enginetest::Show(*spScreen, picture);
    tiles = provider.GetChangedTiles();
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->GetGridRow(), 2);
    EXPECT_EQ(tiles[0]->GetGridCol(), 3);
    ExpectCells(picture, tiles);
}

// The synthetic screen, counting what a capture cycle asks of it: each read
// of the monitors and each take of the drawn parts is a round trip to an X
// server.
class CCountingScreen : public ombrix::platform::screen::IOmbrixScreen {
public:
    explicit CCountingScreen(std::shared_ptr<ombrix::platform::screen::COmbrixSyntheticScreen> spInner)
        : m_spInner(std::move(spInner))
    {
    }
    std::string GetName() const override { return "counting"; }
    ombrix::platform::screen::ScreenResult ReadSources(
        std::vector<ombrix::platform::screen::OmbrixScreenRect>& sources) override
    {
        ++m_nReads;
        return m_spInner->ReadSources(sources);
    }
    ombrix::platform::screen::ScreenResult Grab(
        const ombrix::platform::screen::OmbrixScreenRect& area,
        const std::function<void(const ombrix::platform::screen::OmbrixScreenPixels&)>& read) override
    {
        return m_spInner->Grab(area, read);
    }
    bool GetCursorPosition(std::int32_t& x, std::int32_t& y) override { return m_spInner->GetCursorPosition(x, y); }
    std::int32_t ShowCursor(bool show) override { return m_spInner->ShowCursor(show); }
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> WatchDamage() override
    {
        auto spWatch = m_spInner->WatchDamage();
        return spWatch ? std::make_shared<CCountingWatch>(spWatch, m_nTakes) : nullptr;
    }

    int m_nReads = 0;
    int m_nTakes = 0;

private:
    class CCountingWatch : public ombrix::platform::screen::IOmbrixDamage {
    public:
        CCountingWatch(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> spWatch, int& nTakes)
            : m_spWatch(std::move(spWatch)), m_nTakes(nTakes)
        {
        }
        bool Take(std::vector<ombrix::platform::screen::OmbrixScreenRect>& rects) override
        {
            ++m_nTakes;
            return m_spWatch->Take(rects);
        }
        bool Wait(std::chrono::milliseconds timeout) override { return m_spWatch->Wait(timeout); }
        void Interrupt() override { m_spWatch->Interrupt(); }

    private:
        std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> m_spWatch;
        int& m_nTakes;
    };
    std::shared_ptr<ombrix::platform::screen::COmbrixSyntheticScreen> m_spInner;
};

// A sender's cycle (the pacer looks at the drawing, then the provider
// captures) asks the screen once for the monitors and once for the drawn
// parts, and still sees each change; drawing taken on a cycle that captured
// nothing (no viewer could take an update) is read by the next capture.
TEST(TilesProvider, ACycleReadsTheMonitorsAndTheDrawingOnce)
{
    auto spSynthetic = std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(256, 128);
    spSynthetic->ReportDamage();
    auto spScreen = std::make_shared<CCountingScreen>(spSynthetic);
    ombrix::platform::screen::SetScreen(spScreen);
    CPixels picture = DesktopLikePicture(256, 128, 5);
    enginetest::Show(*spSynthetic, picture);
    CTilesProvider provider(64, 64, 75);
    COmbrixCyclePacer pacer(provider.ShareDamage());

    const auto paintCell = [&](int col) {
        const ombrix::platform::screen::OmbrixScreenRect area{col * 64 + 8, 8, 8, 8};
        for (int y = 8; y < 16; ++y) {
            for (int x = area.x; x < area.x + 8; ++x) {
                std::uint8_t* p = picture.At(x, y);
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(0x40 + col * 0x30 + x);
            }
        }
        spSynthetic->DrawArea(area, [&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
            for (int y = 0; y < 128; ++y) {
                std::memcpy(data + y * pitch, picture.At(0, y), 256 * 4);
            }
        });
    };
    const struct Cycle {
        int paint;  // the column painted before the cycle, -1 for none
        bool capture;
        std::vector<int> columns;  // of the tiles it returns
    } cycles[] = {
        {-1, true, {0, 1, 2, 3, 0, 1, 2, 3}},
        {-1, true, {}},
        {1, true, {1}},
        {2, false, {}},
        {-1, true, {2}},
        {3, true, {3}},
    };
    int nCycle = 0;
    for (const Cycle& cycle : cycles) {
        SCOPED_TRACE(nCycle++);
        if (cycle.paint >= 0) {
            paintCell(cycle.paint);
        }
        spScreen->m_nReads = 0;
        spScreen->m_nTakes = 0;
        pacer.CycleStarted();
        std::vector<int> columns;
        if (cycle.capture) {
            const auto tiles = provider.GetChangedTiles();
            ExpectCells(picture, tiles);
            for (const auto& spTile : tiles) {
                columns.push_back(spTile->GetGridCol());
            }
        }
        EXPECT_EQ(columns, cycle.columns);
        EXPECT_EQ(spScreen->m_nTakes, 1);
        EXPECT_EQ(spScreen->m_nReads, cycle.capture ? 1 : 0);
    }
}

// A cell whose coding fails is neither returned nor remembered as sent, so
// the next call codes it again even on a still screen (a quality past 100
// makes the coder refuse every cell).
TEST(TilesProvider, ACellThatFailsToCodeIsTriedAgain)
{
    const std::string failure = "OmbrixImage::CompressJPEG - tjCompress2 failed with: ";
    const OmbrixImage frame = ImageOf(DesktopLikePicture(100, 70, 4));  // whole and edge cells alike
    CTilesProvider provider(64, 64, 101);
    ombrix::platform::logging::CLogCapture log;
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_TRUE(provider.GetChangedTiles(frame).empty());
        EXPECT_EQ(log.CountPrefix(failure, 3), 4u * call);
    }
}

TEST(TilesProvider, FramesWithoutPixelsGiveNothing)
{
    CTilesProvider provider(64, 64, 75);
    EXPECT_TRUE(provider.GetChangedTiles(OmbrixImage()).empty());
    OmbrixImage jpeg(eJPEG);
    jpeg.SetWidth(64);
    jpeg.SetHeight(64);
    EXPECT_TRUE(provider.GetChangedTiles(jpeg).empty());
    CTilesProvider zeroTiles(0, 64, 75);
    EXPECT_TRUE(zeroTiles.GetChangedTiles(ImageOf(DesktopLikePicture(64, 64))).empty());
}

TEST(TilesProvider, CapturesEveryScreenAndSeesOneAdded)
{
    auto spScreen = enginetest::UseSyntheticScreen(256, 64);
    const CPixels desktop = DesktopLikePicture(256, 64, 7);
    enginetest::Show(*spScreen, desktop);
    spScreen->SetMonitors({{0, 0, 128, 64}});
    CTilesProvider provider(64, 64, 75);
    auto tiles = provider.GetChangedTiles();
    EXPECT_EQ(tiles.size(), 2u);
    EXPECT_EQ(provider.GetDesktopInfo().width, 128u);

    spScreen->SetMonitors({{0, 0, 128, 64}, {128, 0, 128, 64}});
    tiles = provider.GetChangedTiles();
    EXPECT_TRUE(provider.m_bGridChanged);
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(provider.GetDesktopInfo().width, 256u);
    ExpectCells(desktop, tiles);
}

TEST(TilesJoiner, TilesRebuildTheDesktopAsTheTeachersJoinerDoes)
{
    const CPixels picture = DesktopLikePicture(300, 200, 8);
    CTilesProvider provider(64, 64, 75);
    const auto tiles = provider.GetChangedTiles(ImageOf(picture));

    CTilesJoiner joiner;
    EXPECT_FALSE(joiner.GetFrame()) << "no geometry yet";
    ASSERT_TRUE(joiner.SetDesktopGeometry(300, 200, 0, 0, 32, ClipRect{}));
    CTileCanvas canvas;
    ASSERT_TRUE(canvas.Activate(CActivate{300, 200, 0, 0, 32, 0, 0, 0, 0}));
    for (const auto& spTile : tiles) {
        const CTileUpdate update = UpdateOf(*spTile);
        auto pTile = std::make_unique<OmbrixTile>(eJPEG);
        pTile->SetGridRow(update.nRow);
        pTile->SetGridCol(update.nCol);
        pTile->SetWidth(update.nWidth);
        pTile->SetHeight(update.nHeight);
        pTile->SetData(update.jpeg.data(), static_cast<std::uint32_t>(update.jpeg.size()));
        EXPECT_TRUE(joiner.AddTile(std::move(pTile)));
        EXPECT_TRUE(canvas.Paste(update));
    }
    const auto pFrame = joiner.GetFrame();
    ASSERT_TRUE(pFrame);
    EXPECT_TRUE(PixelsOf(*pFrame).bgra == canvas.Frame().bgra) << "the same decoder, the same picture";
    EXPECT_LT(MeanChannelDifference(PixelsOf(*pFrame), picture), kJpegTolerance);
}

std::unique_ptr<OmbrixTile> JpegTile(std::int8_t row, std::int8_t col, const Bytes& jpeg)
{
    auto pTile = std::make_unique<OmbrixTile>(eJPEG);
    pTile->SetGridRow(row);
    pTile->SetGridCol(col);
    pTile->SetWidth(64);
    pTile->SetHeight(64);
    pTile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    return pTile;
}

TEST(TilesJoiner, BadTilesLeaveThePictureAlone)
{
    CTilesJoiner joiner;
    EXPECT_FALSE(joiner.AddTile(JpegTile(0, 0, EncodeJpeg(CPixels(64, 64), 75)))) << "no geometry yet";
    ASSERT_TRUE(joiner.SetDesktopGeometry(128, 128, 0, 0, 32, ClipRect{}));
    const Bytes white = EncodeJpeg(DesktopLikePicture(64, 64, 0), 90);
    struct Case {
        const char* what;
        std::unique_ptr<OmbrixTile> pTile;
    } cases[] = {
        {"null", nullptr},
        {"not a JPEG", JpegTile(0, 0, {1, 2, 3, 4})},
        {"cut short", JpegTile(0, 0, Bytes(white.begin(), white.begin() + 30))},
        // Decoded in place: what it wrote before failing is undone.
        {"cut in its data", JpegTile(0, 0, Bytes(white.begin(), white.begin() + static_cast<std::ptrdiff_t>(white.size() / 2)))},
        {"cut in its data at the edge", JpegTile(1, 1, Bytes(white.begin(), white.end() - 40))},
        {"beyond the right edge", JpegTile(0, 2, white)},
        {"beyond the bottom edge", JpegTile(2, 0, white)},
        {"a negative row", JpegTile(-1, 0, white)},
    };
    for (Case& c : cases) {
        EXPECT_FALSE(joiner.AddTile(std::move(c.pTile))) << c.what;
    }
    const auto pFrame = joiner.GetFrame();
    ASSERT_TRUE(pFrame);
    const CPixels frame = PixelsOf(*pFrame);
    EXPECT_TRUE(std::all_of(frame.bgra.begin(), frame.bgra.end(), [](std::uint8_t b) { return b == 0; }));
}

// Tiles land in place, cut at the edges or refused past them, tiles of other
// sizes land across the cells, and a tile that fails halfway through leaves
// every cell as it was, whatever wrote it last: the picture is the test
// peer's, pixel for pixel, after each step.
TEST(TilesJoiner, EveryPlaceATileLandsGivesThePeersPixels)
{
    const struct Step {
        const char* what;
        std::int8_t row, col;
        int side;
        unsigned seed;
        bool cut;  // the image ends halfway through its data
    } steps[] = {
        {"a bad tile on a cell still zero", 0, 0, 64, 1, true},
        {"an inner cell", 0, 0, 64, 1, false},
        {"a bad tile on a cell decoded whole", 0, 0, 64, 2, true},
        {"that cell again", 0, 0, 64, 3, false},
        {"the right edge", 0, 3, 64, 4, false},
        {"the bottom edge", 2, 0, 64, 5, false},
        {"the corner", 2, 3, 64, 6, false},
        {"a bad tile at the corner", 2, 3, 64, 7, true},
        {"past the right edge", 0, 4, 64, 8, false},
        {"past the bottom edge", 3, 0, 64, 9, false},
        {"a small tile inside a cell", 1, 3, 32, 10, false},
        {"a bad tile on a cell a small one wrote into", 0, 1, 64, 11, true},
        {"that cell whole again", 0, 1, 64, 12, false},
        {"a bad tile on it once more", 0, 1, 64, 13, true},
        {"a large tile over four cells", 0, 0, 128, 14, false},
        {"a bad tile on one of them", 1, 1, 64, 15, true},
        {"that one whole again", 1, 1, 64, 16, false},
        {"a bad large tile", 0, 0, 128, 17, true},
        {"a large tile past the edges", 1, 1, 128, 18, false},
        {"a bad tile on a cell it cut into", 1, 2, 64, 19, true},
        {"a bad small tile", 2, 2, 32, 20, true},
    };
    CTilesJoiner joiner;
    ASSERT_TRUE(joiner.SetDesktopGeometry(200, 150, 0, 0, 32, ClipRect{}));
    CTileCanvas canvas;
    ASSERT_TRUE(canvas.Activate(CActivate{200, 150, 0, 0, 32, 0, 0, 0, 0}));
    for (const Step& step : steps) {
        Bytes jpeg = EncodeJpeg(DesktopLikePicture(step.side, step.side, step.seed), 90);
        if (step.cut) {
            jpeg.resize(jpeg.size() / 2);
        }
        const CTileUpdate update{step.row, step.col, static_cast<std::uint16_t>(step.side),
                                 static_cast<std::uint16_t>(step.side), 32, jpeg};
        auto pTile = std::make_unique<OmbrixTile>(eJPEG);
        pTile->SetGridRow(step.row);
        pTile->SetGridCol(step.col);
        pTile->SetWidth(update.nWidth);
        pTile->SetHeight(update.nHeight);
        pTile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        const bool bLands = !step.cut && step.row <= 2 && step.col <= 3;
        EXPECT_EQ(canvas.Paste(update), bLands) << step.what;
        EXPECT_EQ(joiner.AddTile(*pTile), bLands) << step.what;
        const auto pFrame = joiner.GetFrame();
        ASSERT_TRUE(pFrame);
        EXPECT_TRUE(PixelsOf(*pFrame).bgra == canvas.Frame().bgra) << step.what;
    }
}

// A batch places its tiles as one after the other would: the same pixels, the
// same count of tiles placed and of pixels written, whatever overlaps within
// it (a later tile on a cell wins; one that fails leaves what the earlier
// wrote), and a whole desktop's tiles decode on the task pool.
TEST(TilesJoiner, ABatchGivesThePixelsOfItsTilesOneAfterTheOther)
{
    const struct Tile {
        std::int8_t row, col;
        int side;
        unsigned seed;
        bool cut;
    } overlapping[] = {
        {0, 0, 64, 1, true},    {0, 0, 64, 1, false},  {0, 0, 64, 2, true},   {0, 0, 64, 3, false},
        {0, 3, 64, 4, false},   {2, 3, 64, 6, false},  {2, 3, 64, 7, true},   {0, 4, 64, 8, false},
        {1, 3, 32, 10, false},  {0, 1, 64, 11, true},  {0, 1, 64, 12, false}, {0, 0, 128, 14, false},
        {1, 1, 64, 15, true},   {1, 1, 64, 16, false}, {0, 0, 128, 17, true}, {1, 1, 128, 18, false},
        {1, 2, 64, 19, true},   {2, 2, 32, 20, true},  {3, 30, 64, 21, false}, {16, 29, 64, 22, false},
    };
    std::vector<std::unique_ptr<OmbrixTile>> tiles;
    auto add = [&](std::int8_t row, std::int8_t col, int side, Bytes jpeg) {
        auto pTile = std::make_unique<OmbrixTile>(eJPEG);
        pTile->SetGridRow(row);
        pTile->SetGridCol(col);
        pTile->SetWidth(static_cast<std::uint16_t>(side));
        pTile->SetHeight(static_cast<std::uint16_t>(side));
        pTile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
        tiles.push_back(std::move(pTile));
    };
    // A whole 1920 x 1080 desktop, then the overlapping ones, then its first
    // rows again.
    const CPixels desktop = DesktopLikePicture(1920, 1080, 5);
    for (int row = 0; row * 64 < 1080; ++row) {
        for (int col = 0; col * 64 < 1920; ++col) {
            add(static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64,
                EncodeJpeg(CellOf(desktop, row, col), 75));
        }
    }
    for (const Tile& t : overlapping) {
        Bytes jpeg = EncodeJpeg(DesktopLikePicture(t.side, t.side, t.seed), 90);
        if (t.cut) {
            jpeg.resize(jpeg.size() / 2);
        }
        add(t.row, t.col, t.side, jpeg);
    }
    for (int col = 0; col < 30; ++col) {
        add(0, static_cast<std::int8_t>(col), 64, EncodeJpeg(DesktopLikePicture(64, 64, 40u + col), 75));
    }

    CTilesJoiner one;
    CTilesJoiner batch;
    ASSERT_TRUE(one.SetDesktopGeometry(1920, 1080, 0, 0, 32, ClipRect{}));
    ASSERT_TRUE(batch.SetDesktopGeometry(1920, 1080, 0, 0, 32, ClipRect{}));
    std::size_t nPlaced = 0;
    std::vector<const IOmbrixTile*> vBatch;
    for (const auto& pTile : tiles) {
        nPlaced += one.AddTile(*pTile) ? 1 : 0;
        vBatch.push_back(pTile.get());
    }
    EXPECT_EQ(batch.AddTiles(vBatch), nPlaced);
    EXPECT_EQ(batch.GetPixelsWritten(), one.GetPixelsWritten());
    EXPECT_TRUE(PixelsOf(*batch.GetFrame()).bgra == PixelsOf(*one.GetFrame()).bgra);
}

// A frame says what changed since the frame handed out before it: nothing
// before it (base 0) means everything; then the parts tiles wrote, cut to and
// moved with the part handed out; a frame that could not be handed out
// leaves the next one changed everywhere.
TEST(TilesJoiner, AFrameTellsWhatChangedSinceTheOneBefore)
{
    using ombrix::Rect;
    const Bytes jpeg = EncodeJpeg(DesktopLikePicture(64, 64, 3), 90);
    const Bytes large = EncodeJpeg(DesktopLikePicture(128, 128, 4), 90);
    auto tiles = [](std::vector<std::tuple<std::int8_t, std::int8_t, Bytes>> list) {
        return [list](CTilesJoiner& joiner) {
            for (const auto& [row, col, bytes] : list) {
                auto pTile = std::make_unique<OmbrixTile>(eJPEG);
                pTile->SetGridRow(row);
                pTile->SetGridCol(col);
                pTile->SetWidth(64);
                pTile->SetHeight(64);
                pTile->SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
                joiner.AddTile(*pTile);
            }
        };
    };
    auto geometry = [](ClipRect clip) {
        return [clip](CTilesJoiner& joiner) { joiner.SetDesktopGeometry(200, 150, 0, 0, 32, clip); };
    };
    const struct Step {
        const char* what;
        std::function<void(CTilesJoiner&)> act;
        bool frame;  // a frame is handed out
        bool all;
        std::vector<Rect> parts;
    } steps[] = {
        {"a new geometry", geometry(ClipRect{}), true, true, {}},
        {"two tiles of a row", tiles({{0, 0, jpeg}, {0, 1, jpeg}}), true, false, {{0, 0, 128, 64}}},
        {"nothing", [](CTilesJoiner&) {}, true, false, {}},
        {"a block, row by row", tiles({{1, 0, jpeg}, {1, 1, jpeg}, {2, 0, jpeg}, {2, 1, jpeg}}), true, false,
         {{0, 64, 128, 150}}},
        {"a tile cut at the edge", tiles({{0, 3, jpeg}}), true, false, {{192, 0, 200, 64}}},
        {"one that does not decode", tiles({{0, 2, Bytes{1, 2, 3}}}), true, false, {}},
        {"a large tile past the edges", tiles({{1, 1, large}}), true, false, {{64, 64, 192, 150}}},
        {"two frames' tiles in one", tiles({{0, 0, jpeg}}), false, false, {}},
        {"...", tiles({{0, 2, jpeg}}), true, false, {{0, 0, 64, 64}, {128, 0, 192, 64}}},
        {"a clip: a new geometry", geometry(ClipRect{50, 50, 150, 140}), true, true, {}},
        {"a tile in the clip's part", tiles({{1, 1, jpeg}}), true, false, {{14, 14, 78, 78}}},
        {"a clip outside the picture: no frame", geometry(ClipRect{300, 0, 400, 10}), true, false, {}},
        {"back to the whole desktop", geometry(ClipRect{}), true, true, {}},
    };
    CTilesJoiner joiner;
    std::uint64_t nLast = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(joiner);
        if (!step.frame) {
            continue;
        }
        const auto pFrame = joiner.GetFrame();
        if (std::string(step.what).find("no frame") != std::string::npos) {
            EXPECT_FALSE(pFrame);
            nLast = 0;
            continue;
        }
        ASSERT_TRUE(pFrame);
        EXPECT_EQ(pFrame->GetBase(), step.all ? 0u : nLast);
        EXPECT_EQ(pFrame->GetChanges().IsAll(), step.all);
        EXPECT_EQ(pFrame->GetChanges().Parts(), step.parts);
        nLast = pFrame->GetSerial();
    }
}

TEST(TilesJoiner, GeometryIsKeptWhenRepeatedAndRefusedWhenUnusable)
{
    CTilesJoiner joiner;
    ASSERT_TRUE(joiner.SetDesktopGeometry(128, 64, 0, 0, 32, ClipRect{}));
    ASSERT_TRUE(joiner.AddTile(JpegTile(0, 1, EncodeJpeg(DesktopLikePicture(64, 64, 3), 90))));
    const CPixels before = PixelsOf(*joiner.GetFrame());
    EXPECT_TRUE(joiner.SetDesktopGeometry(128, 64, 0, 0, 32, ClipRect{}));
    EXPECT_TRUE(PixelsOf(*joiner.GetFrame()).bgra == before.bgra) << "the same geometry keeps the pixels";

    for (std::uint16_t depth : {0, 24}) {
        EXPECT_FALSE(joiner.SetDesktopGeometry(64, 64, 0, 0, depth, ClipRect{})) << depth;
    }
    EXPECT_FALSE(joiner.SetDesktopGeometry(20000, 64, 0, 0, 32, ClipRect{}));
    EXPECT_FALSE(joiner.SetDesktopGeometry(0, 64, 0, 0, 32, ClipRect{}));
    EXPECT_TRUE(PixelsOf(*joiner.GetFrame()).bgra == before.bgra) << "a refused geometry changes nothing";

    EXPECT_TRUE(joiner.SetDesktopGeometry(128, 64, 1, 0, 32, ClipRect{}));
    const auto pMoved = joiner.GetFrame();
    ASSERT_TRUE(pMoved);
    EXPECT_EQ(pMoved->GetWidth(), 127) << "the origin moves the part handed out";
}

TEST(TilesJoiner, TheClipAndTheOriginChooseThePartHandedOut)
{
    const struct Case {
        ClipRect clip;
        std::int32_t originX, originY;
        int x, y, width, height;
    } cases[] = {
        {ClipRect{0, 0, 0, 0}, 0, 0, 0, 0, 400, 300},
        {ClipRect{100, 50, 300, 150}, -100, 0, 0, 50, 200, 100},
        {ClipRect{350, 250, 500, 400}, 0, 0, 350, 250, 50, 50},  // cut at the picture's edge
    };
    for (const Case& c : cases) {
        CTilesJoiner joiner;
        ASSERT_TRUE(joiner.SetDesktopGeometry(400, 300, static_cast<std::uint32_t>(c.originX),
                                              static_cast<std::uint32_t>(c.originY), 32, c.clip));
        std::int16_t x = 0;
        std::int16_t y = 0;
        joiner.GetDesktopOrigin(x, y);
        EXPECT_EQ(x, c.originX);
        EXPECT_EQ(y, c.originY);
        const auto pFrame = joiner.GetFrame();
        ASSERT_TRUE(pFrame) << c.clip.left;
        EXPECT_EQ(pFrame->GetWidth(), c.width) << c.clip.left;
        EXPECT_EQ(pFrame->GetHeight(), c.height) << c.clip.left;
        // Weighed before any joiner has it, the frame is as large.
        std::uint64_t nBytes = 0;
        ASSERT_TRUE(CTilesJoiner::FrameBytesOf(400, 300, static_cast<std::uint32_t>(c.originX),
                                               static_cast<std::uint32_t>(c.originY), 32, c.clip, nBytes));
        EXPECT_EQ(nBytes, std::uint64_t(c.width) * c.height * 4) << c.clip.left;
        EXPECT_EQ(joiner.GetFrameBytes(), nBytes) << c.clip.left;
    }
    CTilesJoiner outside;
    ASSERT_TRUE(outside.SetDesktopGeometry(100, 100, 0, 0, 32, ClipRect{200, 0, 300, 50}));
    EXPECT_FALSE(outside.GetFrame()) << "nothing of the clip lies inside";
    std::uint64_t nBytes = 1;
    ASSERT_TRUE(CTilesJoiner::FrameBytesOf(100, 100, 0, 0, 32, ClipRect{200, 0, 300, 50}, nBytes));
    EXPECT_EQ(nBytes, 0u);
}

TEST(TilesJoiner, AGeometryItRefusesWeighsNothing)
{
    const struct Case {
        const char* what;
        std::uint32_t width, height;
        std::uint16_t depth;
    } cases[] = {
        {"a zero width", 0, 64, 32},
        {"depth 24", 64, 64, 24},
        {"a side past the limit", 16385, 64, 32},
        {"a width that 16 bits would wrap to 64", 0x10000 + 64, 64, 32},
        {"more bytes than a picture may hold", 16384, 16384, 32},
        {"the largest sizes", 0xFFFFFFFF, 0xFFFFFFFF, 32},
    };
    for (const Case& c : cases) {
        std::uint64_t nBytes = 7;
        EXPECT_FALSE(CTilesJoiner::FrameBytesOf(c.width, c.height, 0, 0, c.depth, ClipRect{}, nBytes)) << c.what;
        EXPECT_EQ(nBytes, 7u) << c.what;
    }
}

// A frame shows the picture's own pixels: tiles that land while takers hold
// frames, one or two at a time, change none of them, and the picture the
// joiner goes on with is the one every tile made, whichever block it is in.
TEST(TilesJoiner, FramesHandedOutKeepTheirPixelsWhileLaterTilesLand)
{
    enum Act { kTile, kTake, kLetGo };
    const struct Step {
        Act act;
        std::int8_t row, col;  // a tile's cell; for frames, row is the holder
        std::uint32_t seed;
    } steps[] = {
        {kTile, 0, 0, 1}, {kTake, 0, 0, 0},
        {kTile, 0, 1, 2},  // into a new block, the shown one kept
        {kTake, 1, 0, 0}, {kLetGo, 0, 0, 0},
        {kTile, 1, 0, 3},  // back into the first block, brought up to date
        {kTile, 1, 1, 4}, {kTake, 0, 0, 0},
        {kTile, 0, 0, 5},  // both blocks shown: a third
        {kTile, 1, 2, 6},  // a tile cut at the picture's edge
        {kTile, 0, 1, 0},  // one that does not decode
        {kLetGo, 1, 0, 0}, {kTake, 1, 0, 0}, {kLetGo, 0, 0, 0},
        {kTile, 0, 2, 7}, {kTile, 1, 1, 8}, {kTake, 0, 0, 0},
    };
    auto jpegOf = [](std::uint32_t seed) {
        return seed == 0 ? Bytes{1, 2, 3} : EncodeJpeg(DesktopLikePicture(64, 64, seed), 90);
    };
    CTilesJoiner joiner;
    CTilesJoiner reference;
    ASSERT_TRUE(joiner.SetDesktopGeometry(150, 128, 0, 0, 32, ClipRect{}));
    ASSERT_TRUE(reference.SetDesktopGeometry(150, 128, 0, 0, 32, ClipRect{}));
    std::unique_ptr<IOmbrixImage> held[2];
    std::vector<std::uint8_t> shown[2];
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        if (step.act == kTile) {
            EXPECT_EQ(joiner.AddTile(JpegTile(step.row, step.col, jpegOf(step.seed))),
                      reference.AddTile(JpegTile(step.row, step.col, jpegOf(step.seed))))
                << i;
        } else if (step.act == kTake) {
            held[step.row] = joiner.GetFrame();
            ASSERT_TRUE(held[step.row]) << i;
            shown[step.row] = PixelsOf(*held[step.row]).bgra;
        } else {
            held[step.row].reset();
        }
        for (int h = 0; h < 2; ++h) {
            if (held[h]) {
                EXPECT_TRUE(PixelsOf(*held[h]).bgra == shown[h]) << "step " << i << ", frame " << h;
            }
        }
        const auto pNow = joiner.GetFrame();
        const auto pExpected = reference.GetFrame();
        ASSERT_TRUE(pNow && pExpected);
        EXPECT_TRUE(PixelsOf(*pNow).bgra == PixelsOf(*pExpected).bgra) << "step " << i;
    }
}

// Equal counts of pixels written mean equal pixels: what changes the picture
// counts what it decoded, what leaves it alone counts nothing.
TEST(TilesJoiner, ThePixelsWrittenCountEveryChangeToThePicture)
{
    const Bytes jpeg = EncodeJpeg(DesktopLikePicture(64, 64, 3), 90);
    const Bytes large = EncodeJpeg(DesktopLikePicture(128, 128, 4), 90);
    auto tile = [](std::int8_t row, std::int8_t col, const Bytes& bytes) {
        return [row, col, bytes](CTilesJoiner& joiner) { joiner.AddTile(JpegTile(row, col, bytes)); };
    };
    auto geometry = [](std::uint16_t width, std::uint16_t depth, ClipRect clip = ClipRect{}) {
        return [=](CTilesJoiner& joiner) { joiner.SetDesktopGeometry(width, 64, 0, 0, depth, clip); };
    };
    const struct Step {
        const char* what;
        std::function<void(CTilesJoiner&)> act;
        std::uint64_t nWritten;
    } steps[] = {
        {"a tile before any geometry", tile(0, 0, jpeg), 0},
        {"a geometry", geometry(128, 32), 128 * 64},
        {"the same geometry", geometry(128, 32), 0},
        {"a refused geometry", geometry(128, 24), 0},
        {"a placed tile", tile(0, 1, jpeg), 64 * 64},
        {"the same tile again", tile(0, 1, jpeg), 64 * 64},
        {"a tile that does not decode", tile(0, 0, Bytes{1, 2, 3}), 0},
        {"a tile outside the picture", tile(0, 2, jpeg), 0},
        {"a tile cut at the picture's edge", tile(0, 1, large), 128 * 128},
        {"another clip", geometry(128, 32, ClipRect{0, 0, 64, 64}), 128 * 64},
    };
    CTilesJoiner joiner;
    for (const Step& step : steps) {
        const std::uint64_t nBefore = joiner.GetPixelsWritten();
        step.act(joiner);
        EXPECT_EQ(joiner.GetPixelsWritten() - nBefore, step.nWritten) << step.what;
    }
    EXPECT_EQ(joiner.GetFrameBytes(), 64u * 64 * 4) << "the clip's part";
}

}  // namespace
