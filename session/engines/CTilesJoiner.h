#pragma once
// The receiving side of the tile stream: decodes tiles into a picture of the
// sender's desktop at their grid cells, and hands out the clipped part of it
// on request, owned by the taker, with the parts that changed since the frame
// handed out before it. Used from one thread; a batch of tiles decodes on the
// task pool.
//
// A frame of the whole picture is not copied: it shows the picture's own
// pixels, which the taker only reads. While any such frame is held the
// joiner writes into a second block, brought up to date from the first by
// the parts written since they last parted; the whole picture is copied only
// when a taker still holds both blocks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "session/messages/OmbrixChangedFrame.h"
#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixJpeg.h"

namespace ombrix::engines {

struct ClipRect {
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;

    bool operator==(const ClipRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class CTilesJoiner {
public:
    CTilesJoiner();
    ~CTilesJoiner();
    CTilesJoiner(const CTilesJoiner&) = delete;
    CTilesJoiner& operator=(const CTilesJoiner&) = delete;

    // The same geometry again keeps the picture; a new one starts a zero
    // picture. Refused: a zero size, a side or a size in bytes above the
    // picture limits, a depth other than 32.
    bool SetDesktopGeometry(std::uint16_t nWidth, std::uint16_t nHeight, std::uint32_t nOriginX, std::uint32_t nOriginY,
                            std::uint16_t nDepth, ClipRect clip);
    // Decodes the tile and places it at (column x its width, row x its
    // height), cut at the picture's edges. False, with the picture unchanged,
    // for a tile that does not decode or lies outside the picture. The tile
    // is only read, during the call.
    bool AddTile(const ombrix::messages::IOmbrixTile& tile);
    bool AddTile(std::unique_ptr<ombrix::messages::OmbrixTile> pTile);
    // Places the tiles as AddTile one after the other would, with the same
    // pixels: tiles whose cells no earlier tile of the batch touches decode
    // side by side on the process's task pool, a small batch on the caller
    // alone. Answers how many were placed. The tiles are only read.
    std::size_t AddTiles(const std::vector<const ombrix::messages::IOmbrixTile*>& vTiles);
    // The low 16 bits of the origin.
    void GetDesktopOrigin(std::int16_t& nX, std::int16_t& nY) const;
    // The clip rectangle's part of the picture, moved by the origin and kept
    // inside the picture (the whole picture for an empty rectangle); null
    // before any geometry or when nothing of it lies inside. Its pixels stay
    // as they are for as long as the taker holds it, from any thread, and
    // are only read. Its changes hold against the frame handed out before
    // it (the first after a new geometry, or after none could be handed
    // out, changed everywhere).
    std::unique_ptr<ombrix::messages::OmbrixChangedFrame> GetFrame();
    // Whether GetFrame shares the picture's pixels rather than copying them:
    // the whole picture is shown.
    bool SharesFrame() const;
    // The pixels written since the joiner was made: a new geometry counts its
    // whole picture, a placed tile its decoded size. Equal counts mean equal
    // pixels; the difference weighs the decoding done in between.
    std::uint64_t GetPixelsWritten() const { return m_nPixelsWritten; }
    // The bytes of the frame GetFrame would hand out now.
    std::uint64_t GetFrameBytes() const;

    // The bytes of the frame GetFrame hands out once this geometry is set,
    // for whoever has to weigh a frame before the joiner has one; false for
    // a geometry SetDesktopGeometry refuses. The sizes are taken whole, as
    // they travel.
    static bool FrameBytesOf(std::uint32_t nWidth, std::uint32_t nHeight, std::uint32_t nOriginX,
                             std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip, std::uint64_t& nBytes);
    // The bytes GetFrame copies under this geometry: none where the frame
    // shares the picture, the frame's own where it is a part of it. False
    // for a geometry SetDesktopGeometry refuses.
    static bool CopiedBytesOf(std::uint32_t nWidth, std::uint32_t nHeight, std::uint32_t nOriginX,
                              std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip, std::uint64_t& nBytes);

private:
    struct Region {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    static bool IsUsable(std::uint64_t nWidth, std::uint64_t nHeight, std::uint16_t nDepth);
    static Region RegionOf(std::int64_t nWidth, std::int64_t nHeight, std::int32_t nOriginX, std::int32_t nOriginY,
                           ClipRect clip);

    // Tiles up to this size that lie wholly inside the picture are decoded
    // in place.
    static constexpr std::uint16_t kMaxDirectSide = 256;
    // A slice of a batch's decoding on the task pool earns its wake-up from
    // this many tiles on.
    static constexpr std::size_t kDecodedTilesPerTask = 32;

    // What a cell of the grid senders code in holds, where a tile that fails
    // to decode there can put it back from: the picture's first zeros, or the
    // JPEG image last decoded exactly into it. A cell anything else wrote
    // into is not known, and a tile decoded there keeps the pixels it covers
    // aside first.
    static constexpr std::uint16_t kCellSide = 64;
    // Images larger than this are not kept (the cell is then not known): what
    // the cells keep stays below a quarter of the picture.
    static constexpr std::uint32_t kMaxKeptJpeg = kCellSide * kCellSide;
    struct Cell {
        bool bKnown = true;
        std::vector<std::uint8_t> vJpeg;
    };
    // The cell a tile of this size at this place fills exactly, or null.
    Cell* ExactCell(std::int64_t nX, std::int64_t nY, std::uint16_t nWidth, std::uint16_t nHeight);
    static void Remember(Cell& cell, const std::uint8_t* pJpeg, std::uint32_t nSize);
    // The cells a write other than a whole cell's touched are no longer known.
    void ForgetCells(std::int64_t nX, std::int64_t nY, std::int64_t nWidth, std::int64_t nHeight);

    // A tile of a batch: where it goes and how it is decoded there, worked
    // out on the caller; then decoded, perhaps on a pool thread, touching
    // only its own part of the picture and its own cell; then settled on the
    // caller, in the batch's order.
    enum class Path : std::uint8_t {
        kKnownCell,  // straight into a cell that can be made again on failure
        kInPlace,    // straight into the picture, the pixels it covers kept aside
        kWhole,      // decoded whole (it reaches past the picture), then cut
    };
    enum class Outcome : std::uint8_t {
        kPlaced,
        kUndone,   // failed, the picture as it was
        kSpoiled,  // failed, and its cell could not be made again
    };
    struct Placement {
        const std::uint8_t* pJpeg = nullptr;
        std::uint32_t nSize = 0;
        std::int64_t nX = 0;
        std::int64_t nY = 0;
        std::uint16_t nWidth = 0;
        std::uint16_t nHeight = 0;
        Path path = Path::kInPlace;
        Cell* pCell = nullptr;
        Outcome outcome = Outcome::kUndone;
    };
    // What one slice of the decoding works in.
    struct Scratch {
        ombrix::messages::OmbrixImage decoded;
        std::vector<std::uint8_t> kept;
    };
    // False for a tile that does not decode or lies outside the picture.
    bool Plan(const ombrix::messages::IOmbrixTile& tile, Placement& placement);
    // Decodes the group on the task pool and settles it; each tile's cells
    // are touched by no other tile of the group.
    std::size_t RunGroup(std::vector<Placement>& vGroup);
    void Decode(Placement& placement, Scratch& scratch);
    bool DecodeInPlace(const Placement& placement, Scratch& scratch);
    Outcome DecodeIntoKnownCell(const Placement& placement);
    bool Settle(const Placement& placement);
    // The cells of the grid the part touches, cut to the picture.
    void CellSpan(const Placement& placement, std::size_t& nFirstCol, std::size_t& nLastCol, std::size_t& nFirstRow,
                  std::size_t& nLastRow) const;

    // A block of the picture's pixels, and how many frames handed out show
    // it (lowered by the takers' threads as they let go).
    struct Block {
        std::shared_ptr<ombrix::messages::COmbrixMemoryBuffer> spPixels;
        std::shared_ptr<std::atomic<std::uint32_t>> spShown;
    };
    static bool IsShown(const Block& block);
    // Before a write: the picture moves to a block no frame shows. False
    // when no block can be had.
    bool PrepareWrite();
    // After a write: the spare block lacks the region.
    void MarkWritten(std::int64_t nX, std::int64_t nY, std::int64_t nWidth, std::int64_t nHeight);
    // The picture's block as it stands (m_frame's pixels).
    Block Current() const { return Block{m_frame.GetBuffer(), m_spShown}; }

    ombrix::messages::OmbrixImage m_frame;
    std::shared_ptr<std::atomic<std::uint32_t>> m_spShown;
    // The other block: the picture but for the stale regions, or all of it.
    Block m_spare;
    std::vector<Region> m_vStale;
    std::uint64_t m_nStalePixels = 0;
    bool m_bSpareStale = false;
    ombrix::messages::COmbrixJpegHandle m_decompressor;
    ClipRect m_clip;
    std::int32_t m_nOriginX = 0;
    std::int32_t m_nOriginY = 0;
    std::uint64_t m_nPixelsWritten = 0;
    // The parts written since the last frame handed out, and that frame's
    // number (0: none to count from).
    ombrix::messages::COmbrixFrameChanges m_changes;
    std::uint64_t m_nLastFrame = 0;
    // One for each slice of a batch's decoding; blocks reused.
    std::vector<Scratch> m_vScratch;
    std::vector<Cell> m_vCells;
    std::size_t m_nCellColumns = 0;
    std::size_t m_nCellRows = 0;
    // The cells a group of the batch has touched so far.
    std::vector<std::uint8_t> m_vGroupCells;
};

}  // namespace ombrix::engines
