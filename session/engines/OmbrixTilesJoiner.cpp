/*
 * Builds a picture from JPEG tiles and hands it out as frames. The geometry must be set first;
 * tiles are then planned one by one, gathered into groups that share no cell, decoded side by side
 * and settled in order on the calling thread. A frame that shows the whole picture shares its
 * pixels, so a write that finds them still shown moves to a second block first. The members have
 * no lock: calls must not overlap, though a frame may be let go on another thread.
 */
#include "session/engines/CTilesJoiner.h"

#include <algorithm>
#include <cstring>

#include "session/messages/COmbrixMemoryBuffer.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixTaskPool.h"

namespace ombrix::engines {

using namespace ombrix::messages;

// Starts with an empty picture, for which Plan turns down every tile until a geometry is set.
CTilesJoiner::CTilesJoiner()
    : m_spShown(std::make_shared<std::atomic<std::uint32_t>>(0)),
      m_decompressor(ombrix::messages::COmbrixJpegHandle::MakeDecompressor())
{
    m_frame.Reset();
}

CTilesJoiner::~CTilesJoiner() = default;

// A new geometry starts a blank picture and drops all that was known of the old one. Sizes or
// depths that cannot be used are refused before any member changes, so the old picture stays in
// place.
bool CTilesJoiner::SetDesktopGeometry(std::uint16_t nWidth, std::uint16_t nHeight, std::uint32_t nOriginX,
                                      std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip)
{
    try {
        // The origin arrives unsigned but may lie left of or above zero: 4294967295 is read as -1.
        const auto nOriginX32 = static_cast<std::int32_t>(nOriginX);
        const auto nOriginY32 = static_cast<std::int32_t>(nOriginY);
        // The same geometry again must not clear the picture: the sender repeats it to every ready
        // viewer whenever one joins.
        if (nWidth == m_frame.GetWidth() && nHeight == m_frame.GetHeight() && nOriginX32 == m_nOriginX &&
            nOriginY32 == m_nOriginY && nDepth == m_frame.GetPixelDepth() && clip == m_clip && !m_frame.IsEmpty()) {
            return true;
        }
        if (nWidth == 0 || nHeight == 0 || nDepth == 0) {
            return false;
        }
        if (!IsUsable(nWidth, nHeight, nDepth)) {
            OMBRIX_LOG(2, "CTilesJoiner::SetDesktopGeometry - refused a desktop of " << nWidth << " x " << nHeight
                                                                                     << " at depth " << nDepth);
            return false;
        }
        // Rounded up, so that a strip at the edge gets cells of its own: with a cell side of 64, a
        // width of 1366 takes 22 columns, the last one partly filled.
        const std::size_t nColumns = (std::size_t(nWidth) + kCellSide - 1) / kCellSide;
        const std::size_t nRows = (std::size_t(nHeight) + kCellSide - 1) / kCellSide;
        // Allocated before any member is changed; if this throws, the old desktop is still whole.
        std::vector<Cell> vCells(nColumns * nRows);
        m_clip = clip;
        // Frames handed out keep the blocks they show.
        m_frame = OmbrixImage::Create(nWidth, nHeight, static_cast<std::uint8_t>(nDepth));
        m_vCells.swap(vCells);
        m_nCellColumns = nColumns;
        m_nCellRows = nRows;
        m_vGroupCells.assign(nColumns * nRows, 0);
        // A fresh counter for the fresh pixels. Frames of the old desktop go on counting down the
        // old one, and the new picture does not look shown because of them.
        m_spShown = std::make_shared<std::atomic<std::uint32_t>>(0);
        // The spare has the old desktop's pixels, so it goes, along with the notes on what it
        // lacks.
        m_spare = Block{};
        m_vStale.clear();
        m_nStalePixels = 0;
        m_bSpareStale = false;
        m_nOriginX = nOriginX32;
        m_nOriginY = nOriginY32;
        m_nPixelsWritten += std::uint64_t(nWidth) * nHeight;
        m_changes.AddAll();
        return !m_frame.IsEmpty();
    }
    OMBRIX_CATCH_ALL(return false;)
}

// The tile is freed on return, which is early enough: by then its JPEG has been decoded and, where
// needed, copied.
bool CTilesJoiner::AddTile(std::unique_ptr<OmbrixTile> pTile)
{
    return pTile && AddTile(static_cast<const IOmbrixTile&>(*pTile));
}

bool CTilesJoiner::AddTile(const IOmbrixTile& tile)
{
    return AddTiles({&tile}) == 1;
}

// Returns how many tiles were placed; null tiles and those Plan turns down are skipped. Tiles that
// touch no common cell may decode in any order. For A, C and B, with B over A, the group A and C
// runs first and B starts the next one.
std::size_t CTilesJoiner::AddTiles(const std::vector<const IOmbrixTile*>& vTiles)
{
    std::size_t nPlaced = 0;
    std::vector<Placement> vGroup;
    try {
        for (const IOmbrixTile* pTile : vTiles) {
            Placement placement;
            if (pTile == nullptr || !Plan(*pTile, placement)) {
                continue;
            }
            std::size_t nFirstCol = 0, nLastCol = 0, nFirstRow = 0, nLastRow = 0;
            CellSpan(placement, nFirstCol, nLastCol, nFirstRow, nLastRow);
            bool bTouched = false;
            for (std::size_t row = nFirstRow; row <= nLastRow && !bTouched; ++row) {
                for (std::size_t col = nFirstCol; col <= nLastCol && !bTouched; ++col) {
                    bTouched = m_vGroupCells[row * m_nCellColumns + col] != 0;
                }
            }
            // A tile over a part the group writes waits for the group: the
            // later of two writes must win, as one after the other.
            if (bTouched) {
                nPlaced += RunGroup(vGroup);
            }
            // Marked after the group above has run, because RunGroup clears all marks; set
            // earlier, this tile's own would be lost.
            for (std::size_t row = nFirstRow; row <= nLastRow; ++row) {
                for (std::size_t col = nFirstCol; col <= nLastCol; ++col) {
                    m_vGroupCells[row * m_nCellColumns + col] = 1;
                }
            }
            vGroup.push_back(placement);
        }
        nPlaced += RunGroup(vGroup);
    }
    // Marks left behind by an exception would make later tiles seem to overlap a group that no
    // longer exists.
    OMBRIX_CATCH_ALL(std::fill(m_vGroupCells.begin(), m_vGroupCells.end(), 0);)
    return nPlaced;
}

// Works out where a tile goes and how it is to be decoded, without touching the picture. The
// position comes from the size the tile states, the area to write from the size in its JPEG
// header. A tile has to start inside the picture but may reach past its edge.
bool CTilesJoiner::Plan(const IOmbrixTile& tile, Placement& placement)
{
    if (m_frame.IsEmpty()) {
        return false;
    }
    // In 64 bits, so the product cannot overflow: column 3 of tiles 64 wide starts at 192.
    const std::int64_t nX = std::int64_t(tile.GetGridCol()) * tile.GetWidth();
    const std::int64_t nY = std::int64_t(tile.GetGridRow()) * tile.GetHeight();
    const bool bInside = nX >= 0 && nY >= 0 && nX < m_frame.GetWidth() && nY < m_frame.GetHeight();
    const std::shared_ptr<COmbrixMemoryBuffer> spJpeg = tile.GetBuffer();
    std::uint16_t nWidth = 0;
    std::uint16_t nHeight = 0;
    // The decoder reads the frame header again: a look at it spares a whole
    // header read first, wherever the look can tell.
    const bool bPeeked = tile.GetFormat() == eJPEG && tile.GetPixelDepth() == 32 && spJpeg &&
                         ombrix::messages::PeekJpegSize(spJpeg->GetData(), spJpeg->GetSize(), nWidth, nHeight) &&
                         nWidth <= kMaxDirectSide && nHeight <= kMaxDirectSide;
    if ((!bPeeked && !ombrix::messages::ReadJpegSize(m_decompressor.Get(), tile, nWidth, nHeight)) || !bInside) {
        return false;
    }
    // Borrowed, not copied: the tiles given to AddTiles must stay alive and unchanged until it
    // returns.
    placement.pJpeg = spJpeg->GetData();
    placement.nSize = spJpeg->GetSize();
    placement.nX = nX;
    placement.nY = nY;
    placement.nWidth = nWidth;
    placement.nHeight = nHeight;
    // Decoding straight into the picture needs the whole tile to fit. A tile 64 high in row 16
    // spans 1024 to 1088, so on a picture 1080 high it takes the kWhole path.
    if (nWidth <= kMaxDirectSide && nHeight <= kMaxDirectSide && nX + nWidth <= m_frame.GetWidth() &&
        nY + nHeight <= m_frame.GetHeight()) {
        placement.pCell = ExactCell(nX, nY, nWidth, nHeight);
        // A known cell can be made again from its remembered JPEG, so it needs no copy of its
        // pixels; elsewhere they are saved first.
        placement.path = placement.pCell != nullptr && placement.pCell->bKnown ? Path::kKnownCell : Path::kInPlace;
    } else {
        placement.path = Path::kWhole;
    }
    return true;
}

void CTilesJoiner::CellSpan(const Placement& placement, std::size_t& nFirstCol, std::size_t& nLastCol,
                            std::size_t& nFirstRow, std::size_t& nLastRow) const
{
    // Planned tiles start inside the picture.
    const std::int64_t nRight = std::min<std::int64_t>(placement.nX + placement.nWidth, m_frame.GetWidth());
    const std::int64_t nBottom = std::min<std::int64_t>(placement.nY + placement.nHeight, m_frame.GetHeight());
    nFirstCol = static_cast<std::size_t>(placement.nX / kCellSide);
    nFirstRow = static_cast<std::size_t>(placement.nY / kCellSide);
    // The last column is inclusive while nRight is not, hence the - 1: with cells of 64, a tile
    // from 64 to 128 ends in column 127 / 64 = 1, not 2. The maximum keeps a tile without width
    // from ending before it starts.
    nLastCol = static_cast<std::size_t>(std::max<std::int64_t>(nRight - 1, placement.nX) / kCellSide);
    nLastRow = static_cast<std::size_t>(std::max<std::int64_t>(nBottom - 1, placement.nY) / kCellSide);
}

// Decodes the group's tiles at once and then books their results in order. The marks are cleared
// first, so every way out leaves them ready for the next group. If no writable picture can be had,
// the group is dropped and the pixels stay as they are.
std::size_t CTilesJoiner::RunGroup(std::vector<Placement>& vGroup)
{
    if (vGroup.empty()) {
        return 0;
    }
    std::fill(m_vGroupCells.begin(), m_vGroupCells.end(), 0);
    // Has to come before the tasks: it may give the frame another pixel block, and the decodes
    // take their addresses from the frame.
    if (!PrepareWrite()) {
        vGroup.clear();
        return 0;
    }
    const std::size_t nTasks = ombrix::platform::threads::COmbrixTaskPool::TasksFor(
        vGroup.size(), kDecodedTilesPerTask, ombrix::platform::threads::COmbrixTaskPool::HardwareTasks());
    // Each slice has a scratch of its own, so threads share none. They are kept from group to
    // group, which spares allocating them again.
    if (m_vScratch.size() < nTasks) {
        m_vScratch.resize(nTasks);
    }
    // Slice t decodes tiles t, t + nTasks, ..., all on one thread.
    ombrix::platform::threads::COmbrixTaskPool::Shared().RunTasks(
        vGroup.size(), nTasks, [&](std::size_t k) { Decode(vGroup[k], m_vScratch[k % nTasks]); });
    std::size_t nPlaced = 0;
    for (const Placement& placement : vGroup) {
        // Done one by one after all decodes, since it changes the list of changes and the stale
        // regions that all tiles share.
        nPlaced += Settle(placement) ? 1 : 0;
    }
    vGroup.clear();
    return nPlaced;
}

// Touches only the tile's own part of the picture and its own cell's memory:
// tiles of one group decode at once.
void CTilesJoiner::Decode(Placement& placement, Scratch& scratch)
{
    placement.outcome = Outcome::kUndone;
    try {
        switch (placement.path) {
        case Path::kKnownCell:
            placement.outcome = DecodeIntoKnownCell(placement);
            break;
        case Path::kInPlace:
            placement.outcome = DecodeInPlace(placement, scratch) ? Outcome::kPlaced : Outcome::kUndone;
            break;
        case Path::kWhole:
            // Into a picture of its own first: the frame's pixels change
            // only by the cut that is pasted.
            if (OmbrixImage::PrepareRaw(scratch.decoded, placement.nWidth, placement.nHeight, false) &&
                ombrix::messages::DecompressJpegBytes(ombrix::messages::ThreadJpegDecompressor(), placement.pJpeg, placement.nSize,
                                            scratch.decoded.GetBuffer()->GetData(), placement.nWidth,
                                            placement.nHeight, std::uint32_t(placement.nWidth) * 4)) {
                placement.outcome = m_frame.Paste(scratch.decoded, static_cast<std::uint16_t>(placement.nX),
                                                static_cast<std::uint16_t>(placement.nY), 0, 0)
                                        ? Outcome::kPlaced
                                        : Outcome::kUndone;
            }
            break;
        }
    }
    // Every path allocates before it writes: nothing is written yet.
    OMBRIX_CATCH_ALL(placement.outcome = Outcome::kUndone;)
}

// Books what Decode did: which JPEG a cell now shows, what changed for the next frame and what the
// spare block lacks. Returns true for a placed tile alone.
bool CTilesJoiner::Settle(const Placement& placement)
{
    switch (placement.outcome) {
    case Outcome::kPlaced:
        if (placement.pCell != nullptr) {
            Remember(*placement.pCell, placement.pJpeg, placement.nSize);
        } else {
            // These cells now show something their remembered JPEG would not give, so it must no
            // longer be used to put them back.
            ForgetCells(placement.nX, placement.nY, placement.nWidth, placement.nHeight);
        }
        m_nPixelsWritten += std::uint64_t(placement.nWidth) * placement.nHeight;
        m_changes.Add(ombrix::Rect{static_cast<int>(placement.nX), static_cast<int>(placement.nY),
                                   static_cast<int>(std::min<std::int64_t>(placement.nX + placement.nWidth,
                                                                           m_frame.GetWidth())),
                                   static_cast<int>(std::min<std::int64_t>(placement.nY + placement.nHeight,
                                                                           m_frame.GetHeight()))});
        break;
    case Outcome::kSpoiled:
        // Only where the decoder runs out of memory: the cell is then what
        // the failed tile left, and counted as written.
        OMBRIX_LOG(3, "CTilesJoiner::AddTile - a cell could not be put back after a tile failed.");
        // The cell is there: this outcome comes from DecodeIntoKnownCell alone, and that path is
        // chosen for a tile that has one.
        placement.pCell->bKnown = false;
        m_nPixelsWritten += std::uint64_t(kCellSide) * kCellSide;
        m_changes.Add(ombrix::Rect{static_cast<int>(placement.nX), static_cast<int>(placement.nY),
                                   static_cast<int>(placement.nX) + kCellSide,
                                   static_cast<int>(placement.nY) + kCellSide});
        break;
    case Outcome::kUndone:
        break;
    }
    // A failed decode may have written before it was undone.
    MarkWritten(placement.nX, placement.nY, placement.nWidth, placement.nHeight);
    return placement.outcome == Outcome::kPlaced;
}

// Straight into the picture, where the decoder writes fastest; the pixels it
// covers are kept aside first, so that a tile that fails halfway through
// leaves the picture as it was.
bool CTilesJoiner::DecodeInPlace(const Placement& placement, Scratch& scratch)
{
    const std::size_t nStride = std::size_t(m_frame.GetWidth()) * 4;
    const std::size_t nRowBytes = std::size_t(placement.nWidth) * 4;
    // Four bytes to a pixel: in a picture 1920 wide, a tile at x 64 and y 128 starts at byte 128 *
    // 7680 + 64 * 4 = 983296.
    std::uint8_t* pCell = m_frame.GetBuffer()->GetData() + std::size_t(placement.nY) * nStride +
                          std::size_t(placement.nX) * 4;
    scratch.kept.resize(nRowBytes * placement.nHeight);
    for (std::size_t y = 0; y < placement.nHeight; ++y) {
        std::memcpy(scratch.kept.data() + y * nRowBytes, pCell + y * nStride, nRowBytes);
    }
    if (ombrix::messages::DecompressJpegBytes(ombrix::messages::ThreadJpegDecompressor(), placement.pJpeg, placement.nSize, pCell,
                                    placement.nWidth, placement.nHeight, static_cast<std::uint32_t>(nStride))) {
        return true;
    }
    for (std::size_t y = 0; y < placement.nHeight; ++y) {
        std::memcpy(pCell + y * nStride, scratch.kept.data() + y * nRowBytes, nRowBytes);
    }
    return false;
}

// Nothing is kept aside: the cell's pixels can be made again from what the
// cell remembers, should this tile fail halfway through.
CTilesJoiner::Outcome CTilesJoiner::DecodeIntoKnownCell(const Placement& placement)
{
    const std::size_t nStride = std::size_t(m_frame.GetWidth()) * 4;
    std::uint8_t* pAt = m_frame.GetBuffer()->GetData() + std::size_t(placement.nY) * nStride +
                        std::size_t(placement.nX) * 4;
    const tjhandle decompressor = ombrix::messages::ThreadJpegDecompressor();
    if (ombrix::messages::DecompressJpegBytes(decompressor, placement.pJpeg, placement.nSize, pAt, kCellSide, kCellSide,
                                    static_cast<std::uint32_t>(nStride))) {
        return Outcome::kPlaced;
    }
    const Cell& cell = *placement.pCell;
    // A known cell without a JPEG is put back as zero bytes, row by row, because the cell's rows
    // lie a whole picture row apart.
    if (cell.vJpeg.empty()) {
        for (std::size_t y = 0; y < kCellSide; ++y) {
            std::memset(pAt + y * nStride, 0, std::size_t(kCellSide) * 4);
        }
        return Outcome::kUndone;
    }
    // The same bytes, decoded as they were before, give the same pixels.
    return ombrix::messages::DecompressJpegBytes(decompressor, cell.vJpeg.data(), static_cast<std::uint32_t>(cell.vJpeg.size()),
                                       pAt, kCellSide, kCellSide, static_cast<std::uint32_t>(nStride))
               ? Outcome::kUndone
               : Outcome::kSpoiled;
}

// Finds the cell a tile covers exactly, or null. With a cell side of 64, a 64 x 64 tile at x 128
// and y 0 gets cell 2, while one at x 32 gets none, as it lies over two. The pointer holds until
// the next geometry replaces the cells.
CTilesJoiner::Cell* CTilesJoiner::ExactCell(std::int64_t nX, std::int64_t nY, std::uint16_t nWidth,
                                            std::uint16_t nHeight)
{
    if (nWidth != kCellSide || nHeight != kCellSide || nX < 0 || nY < 0 || nX % kCellSide != 0 ||
        nY % kCellSide != 0 || m_nCellColumns == 0) {
        return nullptr;
    }
    const std::size_t nIndex = std::size_t(nY / kCellSide) * m_nCellColumns + std::size_t(nX / kCellSide);
    return nIndex < m_vCells.size() ? &m_vCells[nIndex] : nullptr;
}

void CTilesJoiner::Remember(Cell& cell, const std::uint8_t* pJpeg, std::uint32_t nSize)
{
    if (nSize > kMaxKeptJpeg) {
        // Too large to keep: the pixels are still right, but the next tile here has to save them
        // before it writes.
        cell.bKnown = false;
        return;
    }
    // A cell's copy takes its largest size at once (the bound above holds
    // all the same): copies of every size, freed and made again between the
    // decoder's own per-image blocks on the same thread, left gaps too small
    // for those, and decodes kept taking fresh pages at the heap's end, each
    // a system call and page faults.
    if (cell.vJpeg.capacity() < kMaxKeptJpeg) {
        cell.vJpeg.reserve(kMaxKeptJpeg);
    }
    cell.vJpeg.assign(pJpeg, pJpeg + nSize);
    cell.bKnown = true;
}

// Makes every cell the area touches unknown, even one it only grazes. With a cell side of 64, an
// area from x 32 to 96 takes columns 0 and 1. The area is cut to the picture first, so the loops
// stay within the cells.
void CTilesJoiner::ForgetCells(std::int64_t nX, std::int64_t nY, std::int64_t nWidth, std::int64_t nHeight)
{
    if (m_nCellColumns == 0) {
        return;
    }
    const std::int64_t nLeft = std::clamp<std::int64_t>(nX, 0, m_frame.GetWidth());
    const std::int64_t nTop = std::clamp<std::int64_t>(nY, 0, m_frame.GetHeight());
    const std::int64_t nRight = std::clamp<std::int64_t>(nX + nWidth, nLeft, m_frame.GetWidth());
    const std::int64_t nBottom = std::clamp<std::int64_t>(nY + nHeight, nTop, m_frame.GetHeight());
    for (std::int64_t row = nTop / kCellSide; row * kCellSide < nBottom; ++row) {
        for (std::int64_t col = nLeft / kCellSide; col * kCellSide < nRight; ++col) {
            const std::size_t nIndex = std::size_t(row) * m_nCellColumns + std::size_t(col);
            if (nIndex < m_vCells.size()) {
                m_vCells[nIndex].bKnown = false;
            }
        }
    }
}

// A block without a counter counts as not shown. The load pairs with the release in the deleter
// that GetFrame gives its frames.
bool CTilesJoiner::IsShown(const Block& block)
{
    // Acquire: what a taker read before letting go happened before a write.
    return block.spShown && block.spShown->load(std::memory_order_acquire) != 0;
}

// Makes sure the current pixels may be written. If a frame still shows them, writing moves to
// another block with the same content and the frame keeps what it has. False means there was no
// memory, and then the current block and the spare are as before.
bool CTilesJoiner::PrepareWrite()
{
    if (!IsShown(Current())) {
        return true;
    }
    const std::shared_ptr<COmbrixMemoryBuffer> spPicture = m_frame.GetBuffer();
    const std::uint32_t nBytes = spPicture->GetSize();
    const std::size_t nStride = std::size_t(m_frame.GetWidth()) * 4;
    Block next;
    // The spare can be taken when no frame shows it any more and its size fits; it then lacks no
    // more than was written since it was put aside.
    if (m_spare.spPixels && !IsShown(m_spare) && m_spare.spPixels->GetSize() == nBytes) {
        next = std::move(m_spare);
        const std::uint8_t* pFrom = spPicture->GetData();
        std::uint8_t* pTo = next.spPixels->GetData();
        if (m_bSpareStale) {
            std::memcpy(pTo, pFrom, nBytes);
        } else {
            // Copies just the parts that differ: one region of 64 x 64 is 64 rows of 256 bytes, or
            // 16 KB, against about 8 MB for a whole picture of 1920 x 1080.
            for (const Region& r : m_vStale) {
                for (std::int64_t y = r.y; y < r.y + r.height; ++y) {
                    const std::size_t nOffset = std::size_t(y) * nStride + std::size_t(r.x) * 4;
                    std::memcpy(pTo + nOffset, pFrom + nOffset, std::size_t(r.width) * 4);
                }
            }
        }
    } else {
        // Both blocks are shown (or there is no spare yet): a new one.
        next.spPixels = std::make_shared<COmbrixMemoryBuffer>(nBytes);
        if (next.spPixels->GetCapacity() < nBytes || !next.spPixels->Append(spPicture->GetData(), nBytes)) {
            OMBRIX_LOG(3, "CTilesJoiner::AddTile - no memory for a picture of " << nBytes << " bytes.");
            return false;
        }
        next.spShown = std::make_shared<std::atomic<std::uint32_t>>(0);
    }
    // The block left behind becomes the spare. At this moment both hold the same pixels, so the
    // notes on what it lacks start empty.
    m_spare = Current();
    m_frame.SetBuffer(next.spPixels);
    m_spShown = next.spShown;
    m_vStale.clear();
    m_nStalePixels = 0;
    m_bSpareStale = false;
    return true;
}

// Notes an area the spare block will need when writing moves to it. Without a spare, or once the
// whole of it is due for copying, there is nothing to note.
void CTilesJoiner::MarkWritten(std::int64_t nX, std::int64_t nY, std::int64_t nWidth, std::int64_t nHeight)
{
    if (!m_spare.spPixels || m_bSpareStale) {
        return;
    }
    Region region;
    region.x = std::clamp<std::int64_t>(nX, 0, m_frame.GetWidth());
    region.y = std::clamp<std::int64_t>(nY, 0, m_frame.GetHeight());
    region.width = std::clamp<std::int64_t>(nWidth, 0, m_frame.GetWidth() - region.x);
    region.height = std::clamp<std::int64_t>(nHeight, 0, m_frame.GetHeight() - region.y);
    const std::uint64_t nPicture = std::uint64_t(m_frame.GetWidth()) * m_frame.GetHeight();
    // Areas are added up even where they overlap, which also bounds the list: on a picture of 640
    // x 480, 75 tiles of 64 x 64 reach the limit, even if all fell on one spot.
    m_nStalePixels += std::uint64_t(region.width) * std::uint64_t(region.height);
    if (m_nStalePixels >= nPicture) {
        // As much as the whole picture: it is copied whole.
        m_bSpareStale = true;
        m_vStale.clear();
        return;
    }
    m_vStale.push_back(region);
}

void CTilesJoiner::GetDesktopOrigin(std::int16_t& nX, std::int16_t& nY) const
{
    nX = static_cast<std::int16_t>(m_nOriginX);
    nY = static_cast<std::int16_t>(m_nOriginY);
}

// The other methods count four bytes to a pixel, so no depth but 32 will do. The sides are bounded
// before they are multiplied, and the product is taken in 64 bits.
bool CTilesJoiner::IsUsable(std::uint64_t nWidth, std::uint64_t nHeight, std::uint16_t nDepth)
{
    return nDepth == 32 && nWidth > 0 && nHeight > 0 && nWidth <= ombrix::messages::kMaxPictureSide &&
           nHeight <= ombrix::messages::kMaxPictureSide && nWidth * nHeight * 4 <= ombrix::messages::kMaxPictureBytes;
}

// Gives the part of the picture to show, cut to its bounds. The clip is moved by the origin: a
// left of -1280 with an origin of 1280 starts at column 0. A region wholly outside comes out
// empty.
CTilesJoiner::Region CTilesJoiner::RegionOf(std::int64_t nWidth, std::int64_t nHeight, std::int32_t nOriginX,
                                            std::int32_t nOriginY, ClipRect clip)
{
    Region region;
    region.x = std::clamp<std::int64_t>(std::int64_t(clip.left) + nOriginX, 0, nWidth);
    region.y = std::clamp<std::int64_t>(std::int64_t(clip.top) + nOriginY, 0, nHeight);
    // Equal edges mean no clip in that direction, so the rest of the picture is taken. On a
    // picture 1920 wide with origin 0, a clip from 1800 to 2000 asks for 200 columns and is cut to
    // 120 below.
    region.width = clip.right != clip.left ? std::int64_t(clip.right) - clip.left : nWidth - region.x;
    region.height = clip.bottom != clip.top ? std::int64_t(clip.bottom) - clip.top : nHeight - region.y;
    region.width = std::clamp<std::int64_t>(region.width, 0, nWidth - region.x);
    region.height = std::clamp<std::int64_t>(region.height, 0, nHeight - region.y);
    return region;
}

// Works from its arguments alone, so a geometry can be measured before it is set. When it returns
// false, nBytes is left as it was.
bool CTilesJoiner::FrameBytesOf(std::uint32_t nWidth, std::uint32_t nHeight, std::uint32_t nOriginX,
                                std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip, std::uint64_t& nBytes)
{
    if (!IsUsable(nWidth, nHeight, nDepth)) {
        return false;
    }
    const Region region = RegionOf(nWidth, nHeight, static_cast<std::int32_t>(nOriginX),
                                   static_cast<std::int32_t>(nOriginY), clip);
    nBytes = std::uint64_t(region.width) * std::uint64_t(region.height) * 4;
    return true;
}

std::uint64_t CTilesJoiner::GetFrameBytes() const
{
    const Region region = RegionOf(m_frame.GetWidth(), m_frame.GetHeight(), m_nOriginX, m_nOriginY, m_clip);
    return std::uint64_t(region.width) * std::uint64_t(region.height) * 4;
}

// Decides whether GetFrame can lend the picture's own pixels or has to copy a region. It also
// holds for a picture without size, which GetFrame therefore sorts out first.
bool CTilesJoiner::SharesFrame() const
{
    const Region region = RegionOf(m_frame.GetWidth(), m_frame.GetHeight(), m_nOriginX, m_nOriginY, m_clip);
    return region.x == 0 && region.y == 0 && region.width == m_frame.GetWidth() &&
           region.height == m_frame.GetHeight();
}

// The region lies within the picture, so an equal number of bytes can only mean the whole of it,
// which is lent and costs no copy.
bool CTilesJoiner::CopiedBytesOf(std::uint32_t nWidth, std::uint32_t nHeight, std::uint32_t nOriginX,
                                 std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip, std::uint64_t& nBytes)
{
    if (!FrameBytesOf(nWidth, nHeight, nOriginX, nOriginY, nDepth, clip, nBytes)) {
        return false;
    }
    if (nBytes == std::uint64_t(nWidth) * nHeight * 4) {
        nBytes = 0;  // the whole picture: shared
    }
    return true;
}

// Hands out the visible part with what changed since the last frame. Null means there is nothing
// to show or no memory; the noted changes are then kept, and go with the next frame that succeeds.
std::unique_ptr<OmbrixChangedFrame> CTilesJoiner::GetFrame()
{
    try {
        const Region region = RegionOf(m_frame.GetWidth(), m_frame.GetHeight(), m_nOriginX, m_nOriginY, m_clip);
        if (region.width == 0 || region.height == 0) {
            m_nLastFrame = 0;
            return nullptr;
        }
        auto pFrame = std::make_unique<OmbrixChangedFrame>();
        if (SharesFrame()) {
            // The picture's own pixels, counted as shown until the taker lets
            // go of them (on whatever thread).
            const Block shown = Current();
            // Counted before the pointer is made: if making it throws, shared_ptr calls the
            // deleter, which takes the count back. Relaxed is enough, since the check before a
            // write comes later in the same sequence of calls.
            shown.spShown->fetch_add(1, std::memory_order_relaxed);
            // The deleter frees nothing itself. Its copy of the block keeps the pixels alive, even
            // if the joiner has moved on or is gone, and its release lets a later writer see that
            // the taker has finished reading.
            std::shared_ptr<COmbrixMemoryBuffer> spPixels(
                shown.spPixels.get(), [shown](COmbrixMemoryBuffer*) {
                    shown.spShown->fetch_sub(1, std::memory_order_release);
                });
            pFrame->SetWidth(m_frame.GetWidth());
            pFrame->SetHeight(m_frame.GetHeight());
            pFrame->SetPixelDepth(m_frame.GetPixelDepth());
            pFrame->SetBuffer(std::move(spPixels));
        } else if (!m_frame.CopyRegion(static_cast<std::uint16_t>(region.x), static_cast<std::uint16_t>(region.y),
                                       static_cast<std::uint16_t>(region.width),
                                       static_cast<std::uint16_t>(region.height), *pFrame)) {
            m_nLastFrame = 0;
            return nullptr;
        }
        pFrame->SetChanges(m_nLastFrame,
                           m_changes.Within(ombrix::Rect{static_cast<int>(region.x), static_cast<int>(region.y),
                                                         static_cast<int>(region.x + region.width),
                                                         static_cast<int>(region.y + region.height)}));
        // Cleared once the frame has its changes, so that the next one starts from this frame,
        // whose serial is noted below.
        m_changes.Clear();
        m_nLastFrame = pFrame->GetSerial();
        return pFrame;
    }
    OMBRIX_CATCH_ALL(m_nLastFrame = 0; return nullptr;)
}

}  // namespace ombrix::engines
