#include "session/engines/CTilesProvider.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "session/screen/OmbrixComposer.h"
#include "session/messages/OmbrixJpeg.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "session/screen/PlatformDisplay.h"

using ombrix::screen::Display;
using ombrix::screen::RunTasks;
using ombrix::screen::TaskLimit;

namespace ombrix::engines {

using namespace ombrix::messages;

namespace {

// Grid positions travel as signed bytes: cells past this never reach a peer.
constexpr std::uint32_t kMaxGridCells = 128;

// Work worth one more task of the pool; less runs on the calling thread. A
// worker woken for a slice costs CPU the caller alone would not spend (the
// wake-up, the switch, its caches cold on another core) and, on an idle
// machine, even time. Coding a changed cell takes some 30 to 60 us: measured
// on a 1920 x 1080 desktop, a change of up to 24 cells spread one task a row
// cost 10 to 35 % more CPU and 15 to 30 % more time than on the caller alone,
// and from about 32 cells on more tasks shorten the call. Comparing a cell
// with what was sent takes some 2 us, so comparing a whole still frame of
// that size (510 cells) earns one helper. A whole new frame is coded on
// every task.
constexpr std::size_t kCodedCellsPerTask = 32;
constexpr std::size_t kComparedCellsPerTask = 256;

// The changed cells of a row are coded in runs of at most this many, and a
// change coded on more than one task is handed on in slices of at least
// this many: the first tiles of a whole new frame leave (and are decoded on
// the other side) while the rest is still being coded, rather than all of
// them after the last. A slice costs its taker a write, and its peer a read.
constexpr std::size_t kRunCells = 8;
constexpr std::size_t kSlicedCells = 32;

// What is known of a cell while a frame is looked at.
constexpr std::uint8_t kUnsettled = 0, kChanged = 1, kUndrawn = 2;

// What was sent is read again only when its cell is next compared, mostly
// long after other frames have gone through the caches: written past them, it
// costs no read of the lines it replaces and evicts nothing still needed
// (with a whole screen changing, a tenth of the coding time otherwise).
void CopyPastTheCache(std::uint8_t* pTo, const std::uint8_t* pFrom, std::size_t nBytes)
{
#if defined(__SSE2__)
    std::size_t nDone = std::min<std::size_t>((16 - reinterpret_cast<std::uintptr_t>(pTo) % 16) % 16, nBytes);
    std::memcpy(pTo, pFrom, nDone);
    for (; nDone + 16 <= nBytes; nDone += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(pTo + nDone),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(pFrom + nDone)));
    }
    std::memcpy(pTo + nDone, pFrom + nDone, nBytes - nDone);
#else
    std::memcpy(pTo, pFrom, nBytes);
#endif
}

// Orders the copies past the cache before the stores that follow, so that
// whoever sees those sees the copies too.
void CopiedPastTheCache()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

std::uint32_t CellsFor(std::uint32_t nPixels, std::uint32_t nCell)
{
    return (nPixels + nCell - 1) / nCell;
}

}  // namespace

// One task's tools, made once: its compressor and the tile-size picture a
// cell cut by the frame's edge is copied into for coding.
struct CTilesProvider::CCoder {
    CCoder(std::uint16_t nWidth, std::uint16_t nHeight)
        : compressor(ombrix::messages::COmbrixJpegHandle::MakeCompressor()), working(OmbrixImage::Create(nWidth, nHeight, 32))
    {
    }
    ombrix::messages::COmbrixJpegHandle compressor;
    OmbrixImage working;
};

CTilesProvider::CTilesProvider(std::uint16_t nTileWidth, std::uint16_t nTileHeight, std::uint8_t nQuality)
    : m_nTileWidth(nTileWidth),
      m_nTileHeight(nTileHeight),
      m_nQuality(nQuality),
      m_pDisplay(std::make_unique<Display>(Display::kCapture | Display::kScaling))
{
    SetTasks(TaskLimit());
}

void CTilesProvider::SetTasks(std::size_t nTasks)
{
    nTasks = std::clamp<std::size_t>(nTasks, 1, 255);
    m_vWorkers.resize(std::min(m_vWorkers.size(), nTasks));
    while (m_vWorkers.size() < nTasks) {
        m_vWorkers.push_back(std::make_unique<CCoder>(m_nTileWidth, m_nTileHeight));
    }
}

CTilesProvider::~CTilesProvider() = default;

void CTilesProvider::SetSources(const std::vector<std::uint32_t>& vSources)
{
    m_vecSources = vSources;
    m_bAllSources = false;
}

// Passes takes on to the provider's watch and keeps what they gave until the
// provider's next capture. Waits look at the screen only: what is kept was
// already seen by the owner.
class CTilesProvider::CSharedDamage : public ombrix::platform::screen::IOmbrixDamage {
public:
    explicit CSharedDamage(std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> spWatch)
        : m_spWatch(std::move(spWatch))
    {
        // Whether the first capture reads everything is the watch's to say.
        std::vector<ombrix::platform::screen::OmbrixScreenRect> vNone;
        m_kept.Take(vNone);
    }

    bool Take(std::vector<ombrix::platform::screen::OmbrixScreenRect>& rects) override
    {
        const bool bReported = m_spWatch->Take(rects);
        if (!bReported) {
            m_kept.AddAll();
        }
        for (const auto& rect : rects) {
            m_kept.Add(rect);
        }
        m_bTaken = true;
        return bReported;
    }

    bool Wait(std::chrono::milliseconds timeout) override { return m_spWatch->Wait(timeout); }
    void Interrupt() override { m_spWatch->Interrupt(); }

    // What the owner took since the last call, for a capture; false when
    // nothing was taken (the capture then takes for itself) and rects empty.
    bool Hand(std::vector<ombrix::platform::screen::OmbrixScreenRect>& rects, bool& bReported)
    {
        rects.clear();
        if (!m_bTaken) {
            return false;
        }
        m_bTaken = false;
        bReported = m_kept.Take(rects);
        return true;
    }

private:
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> m_spWatch;
    ombrix::platform::screen::COmbrixDamageSet m_kept;
    bool m_bTaken = false;
};

bool CTilesProvider::TakeDamage(std::vector<ombrix::platform::screen::OmbrixScreenRect>& vDamage)
{
    vDamage.clear();
    if (!m_bDamageAsked) {
        m_bDamageAsked = true;
        m_spDamage = m_pDisplay->WatchDamage();
    }
    if (!m_spDamage) {
        return false;
    }
    bool bReported = false;
    if (m_spShared && m_spShared->Hand(vDamage, bReported)) {
        return bReported;
    }
    return m_spDamage->Take(vDamage);
}

std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> CTilesProvider::ShareDamage()
{
    if (!m_bDamageAsked) {
        m_bDamageAsked = true;
        m_spDamage = m_pDisplay->WatchDamage();
    }
    if (m_spDamage && !m_spShared) {
        m_spShared = std::make_shared<CSharedDamage>(m_spDamage);
    }
    return m_spShared;
}

std::vector<std::shared_ptr<IOmbrixTile>> CTilesProvider::GetChangedTiles()
{
    return GetChangedTiles(Slices());
}

std::vector<std::shared_ptr<IOmbrixTile>> CTilesProvider::GetChangedTiles(const Slices& earlySlices)
{
    try {
        // Every source as it is now, so that a monitor that comes or goes
        // shows at once. One read of the monitors serves the list and the
        // capture.
        const Display::Monitors monitors = m_pDisplay->ReadMonitors();
        const std::vector<std::uint32_t> vSources = m_bAllSources ? Display::AllSources(monitors) : m_vecSources;
        // Taken before the read, so that what is drawn meanwhile is read
        // again next time rather than missed.
        std::vector<ombrix::platform::screen::OmbrixScreenRect> vDamage;
        const bool bReported = TakeDamage(vDamage);
        if (bReported && !vSources.empty() && vSources == m_vCaptured && m_frame.GetWidth() == m_nFrameWidth &&
            m_frame.GetHeight() == m_nFrameHeight) {
            std::vector<ombrix::platform::screen::OmbrixScreenRect> vChanged;
            if (m_pDisplay->CaptureDamaged(vSources, monitors, vDamage, m_frame, vChanged)) {
                MarkCandidates(vChanged);
                return ComputeTiles(m_frame, &m_vCandidates, &earlySlices);
            }
        }
        m_vCaptured.clear();
        if (m_pDisplay->CaptureComposed(vSources, monitors, m_frame) == 0) {
            return {};
        }
        m_vCaptured = vSources;
        return ComputeTiles(m_frame, nullptr, &earlySlices);
    }
    OMBRIX_CATCH_ALL(return {};)
}

std::vector<std::shared_ptr<IOmbrixTile>> CTilesProvider::GetChangedTiles(const IOmbrixImage& frame)
{
    m_vCaptured.clear();  // the grid now follows a frame that is not m_frame
    return ComputeTiles(frame);
}

void CTilesProvider::MarkCandidates(const std::vector<ombrix::platform::screen::OmbrixScreenRect>& vChanged)
{
    m_vCandidates.assign(std::size_t(m_nColumns) * m_nRows, 0);
    for (const auto& rect : vChanged) {
        if (rect.width == 0 || rect.height == 0 || rect.x < 0 || rect.y < 0) {
            continue;
        }
        const std::uint32_t nLastCol = std::min<std::uint32_t>(
            m_nColumns - 1, static_cast<std::uint32_t>((std::uint64_t(rect.x) + rect.width - 1) / m_nTileWidth));
        const std::uint32_t nLastRow = std::min<std::uint32_t>(
            m_nRows - 1, static_cast<std::uint32_t>((std::uint64_t(rect.y) + rect.height - 1) / m_nTileHeight));
        for (std::uint32_t nRow = static_cast<std::uint32_t>(rect.y) / m_nTileHeight; nRow <= nLastRow; ++nRow) {
            for (std::uint32_t nCol = static_cast<std::uint32_t>(rect.x) / m_nTileWidth; nCol <= nLastCol; ++nCol) {
                m_vCandidates[std::size_t(nRow) * m_nColumns + nCol] = 1;
            }
        }
    }
}

std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> CTilesProvider::WatchDamage()
{
    return m_pDisplay->WatchDamage();
}

void CTilesProvider::ResetCache()
{
    std::fill(m_vCellSent.begin(), m_vCellSent.end(), 0);
}

void CTilesProvider::MapToPicture(std::int32_t& x, std::int32_t& y) const
{
    m_pDisplay->MapToPicture(x, y);
}

DesktopInfo CTilesProvider::GetDesktopInfo() const
{
    DesktopInfo info;
    info.width = m_nFrameWidth;
    info.height = m_nFrameHeight;
    info.gridWidth = m_nColumns * m_nTileWidth;
    info.gridHeight = m_nRows * m_nTileHeight;
    return info;
}

std::vector<std::shared_ptr<IOmbrixTile>> CTilesProvider::ComputeTiles(const IOmbrixImage& frame,
                                                                       const std::vector<std::uint8_t>* pCandidates,
                                                                       const Slices* pEarlySlices)
{
    try {
        const std::uint16_t nWidth = frame.GetWidth();
        const std::uint16_t nHeight = frame.GetHeight();
        if (m_nTileWidth == 0 || m_nTileHeight == 0 || nWidth == 0 || nHeight == 0) {
            return {};
        }
        const std::shared_ptr<COmbrixMemoryBuffer> spPixels = frame.GetBuffer();
        if (frame.GetFormat() != eRaw || frame.GetPixelDepth() != 32 || !spPixels ||
            spPixels->GetSize() < std::uint64_t(nWidth) * nHeight * 4) {
            OMBRIX_LOG(3, "CTilesProvider::GetChangedTiles - the frame holds no 32-bit pixels.");
            return {};
        }
        // A frame of another size starts a new grid, even when the number of
        // cells happens to stay: the receiver needs the new geometry.
        m_bGridChanged = false;
        if (nWidth != m_nFrameWidth || nHeight != m_nFrameHeight) {
            m_nFrameWidth = nWidth;
            m_nFrameHeight = nHeight;
            m_nColumns = CellsFor(nWidth, m_nTileWidth);
            m_nRows = CellsFor(nHeight, m_nTileHeight);
            m_vSent.assign(std::size_t(nWidth) * nHeight * 4, 0);
            m_vCellSent.assign(std::size_t(m_nColumns) * m_nRows, 0);
            m_bGridChanged = true;
        }
        if (m_bGridChanged || (pCandidates != nullptr && pCandidates->size() != m_vCellSent.size())) {
            pCandidates = nullptr;  // a new grid is compared whole
        }

        const std::uint32_t nRows = std::min(m_nRows, kMaxGridCells);
        const std::uint32_t nColumns = std::min(m_nColumns, kMaxGridCells);
        // First which cells changed, then only those are coded: each step
        // takes as many tasks as its own work is worth. Only the rows with a
        // cell to compare or never sent are looked at.
        m_vState.assign(m_vCellSent.size(), kUnsettled);
        std::vector<std::uint32_t> vRows;
        std::size_t nCompared = 0;
        for (std::uint32_t nRow = 0; nRow < nRows; ++nRow) {
            const std::size_t nFirst = std::size_t(nRow) * m_nColumns;
            bool bLook = false;
            for (std::size_t nCell = nFirst; nCell < nFirst + nColumns; ++nCell) {
                if (m_vCellSent[nCell] == 0) {
                    m_vState[nCell] = kChanged;
                    bLook = true;
                } else if (pCandidates != nullptr && (*pCandidates)[nCell] == 0) {
                    m_vState[nCell] = kUndrawn;
                } else {
                    ++nCompared;
                    bLook = true;
                }
            }
            if (bLook) {
                vRows.push_back(nRow);
            }
        }
        const std::size_t nCompareTasks = ombrix::platform::threads::COmbrixTaskPool::TasksFor(
            nCompared, kComparedCellsPerTask, std::min<std::size_t>(vRows.size(), m_vWorkers.size()));
        RunTasks(vRows.size(), nCompareTasks, [&](std::size_t k) { FindChanges(frame, vRows[k]); });

        // The changed cells in order, cut into runs of at most kRunCells
        // cells of one row: the units of the coding.
        std::vector<std::uint32_t> vChanged;
        std::vector<std::size_t> vRunStarts;
        for (std::uint32_t nRow : vRows) {
            const std::size_t nFirst = std::size_t(nRow) * m_nColumns;
            std::size_t nRun = 0;
            for (std::size_t nCell = nFirst; nCell < nFirst + nColumns; ++nCell) {
                if (m_vState[nCell] == kChanged) {
                    if (nRun++ % kRunCells == 0) {
                        vRunStarts.push_back(vChanged.size());
                    }
                    vChanged.push_back(static_cast<std::uint32_t>(nCell));
                }
            }
        }
        vRunStarts.push_back(vChanged.size());
        // Each task takes the next run not taken, coding it on its own
        // worker, so the runs come done nearly in order however late a task
        // starts; the calling thread, between its own runs, hands on those
        // done from the top.
        const std::size_t nRuns = vRunStarts.size() - 1;
        const std::size_t nTasks = ombrix::platform::threads::COmbrixTaskPool::TasksFor(
            vChanged.size(), kCodedCellsPerTask, std::min<std::size_t>(nRuns, m_vWorkers.size()));
        std::vector<std::shared_ptr<IOmbrixTile>> vCoded(vChanged.size());
        const std::unique_ptr<std::atomic<bool>[]> pDone(new std::atomic<bool>[nRuns]);
        for (std::size_t k = 0; k < nRuns; ++k) {
            pDone[k].store(false, std::memory_order_relaxed);
        }
        std::atomic<std::size_t> nNextRun{0};
        const bool bEarly = pEarlySlices != nullptr && *pEarlySlices && nTasks > 1;
        const std::thread::id caller = std::this_thread::get_id();
        std::size_t nHanded = 0;  // runs handed on
        const auto handDone = [&] {
            std::size_t nRun = nHanded;
            while (nRun < nRuns && pDone[nRun].load(std::memory_order_acquire)) {
                ++nRun;
            }
            if (vRunStarts[nRun] - vRunStarts[nHanded] < kSlicedCells) {
                return;
            }
            std::vector<std::shared_ptr<IOmbrixTile>> vSlice;
            vSlice.reserve(vRunStarts[nRun] - vRunStarts[nHanded]);
            for (std::size_t i = vRunStarts[nHanded]; i < vRunStarts[nRun]; ++i) {
                if (vCoded[i]) {
                    vSlice.push_back(std::move(vCoded[i]));
                }
            }
            nHanded = nRun;
            (*pEarlySlices)(std::move(vSlice));
        };
        try {
            RunTasks(nTasks, nTasks, [&](std::size_t t) {
                for (std::size_t k = nNextRun.fetch_add(1); k < nRuns; k = nNextRun.fetch_add(1)) {
                    for (std::size_t i = vRunStarts[k]; i < vRunStarts[k + 1]; ++i) {
                        vCoded[i] = CodeCell(frame, vChanged[i], *m_vWorkers[t]);
                    }
                    pDone[k].store(true, std::memory_order_release);
                    if (bEarly && std::this_thread::get_id() == caller) {
                        handDone();
                    }
                }
            });
        } catch (...) {
            // Nothing coded goes out but what was handed on: none of the
            // rest may stay remembered as sent.
            for (std::size_t i = vRunStarts[nHanded]; i < vChanged.size(); ++i) {
                m_vCellSent[vChanged[i]] = 0;
            }
            throw;
        }
        // A cell whose coding failed is left out.
        vCoded.erase(vCoded.begin(), vCoded.begin() + static_cast<std::ptrdiff_t>(vRunStarts[nHanded]));
        vCoded.erase(std::remove(vCoded.begin(), vCoded.end(), nullptr), vCoded.end());
        return vCoded;
    }
    OMBRIX_CATCH_ALL(return {};)
}

// Settles the row's unsettled cells against what was last sent for them,
// straight in the frame: a line equal across the whole frame settles every
// cell at once (a still screen costs one compare a line); only a line that
// differs is looked at cell by cell.
void CTilesProvider::FindChanges(const IOmbrixImage& frame, std::uint32_t nRow)
{
    const std::size_t nStride = std::size_t(m_nFrameWidth) * 4;
    const std::uint8_t* pFrame = frame.GetBuffer()->GetData();
    const std::uint32_t nTop = nRow * m_nTileHeight;
    const std::uint32_t nCellHeight = std::min<std::uint32_t>(m_nTileHeight, m_nFrameHeight - nTop);
    const std::uint32_t nColumns = std::min(m_nColumns, kMaxGridCells);
    std::uint8_t* pState = m_vState.data() + std::size_t(nRow) * m_nColumns;
    std::uint32_t nUnsettled = 0;
    for (std::uint32_t nCol = 0; nCol < nColumns; ++nCol) {
        nUnsettled += pState[nCol] == kUnsettled ? 1 : 0;
    }
    for (std::uint32_t y = 0; nUnsettled != 0 && y < nCellHeight; ++y) {
        const std::size_t nLine = (std::size_t(nTop) + y) * nStride;
        if (std::memcmp(pFrame + nLine, m_vSent.data() + nLine, nStride) == 0) {
            continue;
        }
        for (std::uint32_t nCol = 0; nCol < nColumns; ++nCol) {
            const std::size_t nOffset = nLine + std::size_t(nCol) * m_nTileWidth * 4;
            if (pState[nCol] == kUnsettled &&
                std::memcmp(pFrame + nOffset, m_vSent.data() + nOffset, SpanOf(nCol)) != 0) {
                pState[nCol] = kChanged;
                --nUnsettled;
            }
        }
    }
}

std::size_t CTilesProvider::SpanOf(std::uint32_t nCol) const
{
    return std::size_t(std::min<std::uint32_t>(m_nTileWidth, m_nFrameWidth - nCol * m_nTileWidth)) * 4;
}

// Codes the cell and remembers its pixels as sent; null, with the cell
// remembered as never sent, when the coding fails.
std::shared_ptr<IOmbrixTile> CTilesProvider::CodeCell(const IOmbrixImage& frame, std::uint32_t nCell,
                                                      CCoder& worker)
{
    const std::uint32_t nRow = nCell / m_nColumns;
    const std::uint32_t nCol = nCell % m_nColumns;
    const std::size_t nStride = std::size_t(m_nFrameWidth) * 4;
    const std::uint8_t* pFrame = frame.GetBuffer()->GetData();
    const std::uint32_t nTop = nRow * m_nTileHeight;
    const std::uint32_t nCellHeight = std::min<std::uint32_t>(m_nTileHeight, m_nFrameHeight - nTop);
    const std::size_t nWorkingStride = std::size_t(m_nTileWidth) * 4;
    const std::size_t nSpan = SpanOf(nCol);
    const std::size_t nOffset = nTop * nStride + std::size_t(nCol) * m_nTileWidth * 4;

    auto spTile = std::make_shared<OmbrixTile>(eJPEG);
    bool bCoded = false;
    if (nSpan == nWorkingStride && nCellHeight == m_nTileHeight) {
        // A whole cell is coded where it lies in the frame.
        bCoded = ombrix::messages::CompressJpegPixels(worker.compressor.Get(), pFrame + nOffset, m_nTileWidth, m_nTileHeight,
                                            static_cast<std::uint32_t>(nStride), m_nQuality, *spTile);
    } else {
        // A cell cut by the frame's edge is a whole tile, zero outside it.
        std::uint8_t* pWorking = worker.working.GetBuffer()->GetData();
        for (std::uint32_t y = 0; y < m_nTileHeight; ++y) {
            std::uint8_t* pLine = pWorking + y * nWorkingStride;
            const std::size_t nCopied = y < nCellHeight ? nSpan : 0;
            if (nCopied != 0) {
                std::memcpy(pLine, pFrame + nOffset + y * nStride, nCopied);
            }
            if (nCopied < nWorkingStride) {
                std::memset(pLine + nCopied, 0, nWorkingStride - nCopied);
            }
        }
        bCoded = worker.working.CompressJPEG(worker.compressor.Get(), m_nQuality, *spTile);
    }
    if (!bCoded) {
        // Neither sent nor remembered: the next call tries the cell again.
        m_vCellSent[nCell] = 0;
        return nullptr;
    }
    spTile->SetGridRow(static_cast<std::int8_t>(nRow));
    spTile->SetGridCol(static_cast<std::int8_t>(nCol));
    for (std::uint32_t y = 0; y < nCellHeight; ++y) {
        CopyPastTheCache(m_vSent.data() + nOffset + y * nStride, pFrame + nOffset + y * nStride, nSpan);
    }
    CopiedPastTheCache();
    m_vCellSent[nCell] = 1;
    return spTile;
}

}  // namespace ombrix::engines
