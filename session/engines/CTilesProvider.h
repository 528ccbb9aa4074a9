#pragma once
// The sending side of the tile stream: captures the screens, composes them
// into one frame, cuts it into fixed-size cells and returns, JPEG-coded, only
// the cells whose pixels differ from those it returned before.
//
// The cells are first compared, row by row, then the changed ones coded,
// each step on as many tasks as its work is worth (a small change on the
// calling thread alone), at most one per hardware thread, each task with its
// own compressor and working image, made once. Where the screen reports what
// is drawn, only the drawn parts are read again and only their cells
// compared. The provider has no lock: its owner makes one call at a time.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "session/messages/IOmbrixTile.h"
#include "session/messages/OmbrixImage.h"
#include "platform/screen/OmbrixScreen.h"

namespace ombrix::screen { class Display; }

namespace ombrix::engines {

// What an owner sends in its activation message.
struct DesktopInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t originX = 0;
    std::uint32_t originY = 0;
    // The grid's size: columns x tile width, rows x tile height.
    std::uint32_t gridWidth = 0;
    std::uint32_t gridHeight = 0;
};

class CTilesProvider {
public:
    CTilesProvider(std::uint16_t nTileWidth, std::uint16_t nTileHeight, std::uint8_t nQuality);
    ~CTilesProvider();
    CTilesProvider(const CTilesProvider&) = delete;
    CTilesProvider& operator=(const CTilesProvider&) = delete;

    // Takes the changed tiles that are coded first, in order, while the rest
    // are still being coded.
    using Slices = std::function<void(std::vector<std::shared_ptr<ombrix::messages::IOmbrixTile>>&&)>;

    // The changed tiles of a new capture of the sources, in row order, within
    // a row in column order; empty when nothing was captured or changed.
    std::vector<std::shared_ptr<ombrix::messages::IOmbrixTile>> GetChangedTiles();
    // The same, of which a change coded on more than one task hands its
    // first tiles to earlySlices as soon as they are coded, each slice on
    // the calling thread and in order; what is returned follows the last
    // slice handed. Those handed are remembered as sent, whatever the
    // taker does with them.
    std::vector<std::shared_ptr<ombrix::messages::IOmbrixTile>> GetChangedTiles(const Slices& earlySlices);
    // The same for a frame composed elsewhere (a raw 32-bit image).
    std::vector<std::shared_ptr<ombrix::messages::IOmbrixTile>> GetChangedTiles(const ombrix::messages::IOmbrixImage& frame);

    // A watch of what is drawn on the captured screen, of its own, for an
    // owner that paces its calls by it; null where drawing is not reported.
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> WatchDamage();
    // The provider's own watch, lent to an owner that paces its calls by it:
    // what the owner takes is handed on to the next capture, which then asks
    // the screen no more (one fetch of the drawn parts a cycle, not two).
    // A capture with nothing taken since the last one takes for itself.
    // Null where drawing is not reported.
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> ShareDamage();

    // The next call returns every cell, without raising the grid flag.
    void ResetCache();
    // Of the last frame; all 0 before the first.
    DesktopInfo GetDesktopInfo() const;
    // A desktop point, such as the pointer, moved to where it shows on the
    // last captured frame: on the monitor that holds it, else from the
    // frame's first monitor. Left as it is when no capture placed one.
    void MapToPicture(std::int32_t& x, std::int32_t& y) const;

    // The sources captured; every current source while none are set.
    void SetSources(const std::vector<std::uint32_t>& vSources);
    // Cells are compared and coded on this many tasks at most, kept to
    // 1..255; one per hardware thread unless set.
    void SetTasks(std::size_t nTasks);

    // True after construction and after any call whose frame differed in
    // size from the one before; false after a call on a frame of the same
    // size. Read by the owner to resend the geometry.
    bool m_bGridChanged = true;

private:
    struct CCoder;
    class CSharedDamage;

    // The drawn parts for this capture: from the shared watch when an owner
    // took them, else from the screen. False when anything may have changed.
    bool TakeDamage(std::vector<ombrix::platform::screen::OmbrixScreenRect>& vDamage);

    // pCandidates (one flag a cell, or null for all): the cells that may
    // differ from what was sent; the others are not compared.
    // pEarlySlices: as in GetChangedTiles, or null.
    std::vector<std::shared_ptr<ombrix::messages::IOmbrixTile>> ComputeTiles(const ombrix::messages::IOmbrixImage& frame,
                                                           const std::vector<std::uint8_t>* pCandidates = nullptr,
                                                           const Slices* pEarlySlices = nullptr);
    // Marks the row's cells of m_vState that differ from what was sent.
    void FindChanges(const ombrix::messages::IOmbrixImage& frame, std::uint32_t nRow);
    std::shared_ptr<ombrix::messages::IOmbrixTile> CodeCell(const ombrix::messages::IOmbrixImage& frame, std::uint32_t nCell, CCoder& worker);
    // The bytes of the frame's lines that the column's cell holds.
    std::size_t SpanOf(std::uint32_t nCol) const;
    // The cells of m_frame's grid that the frame rectangles touch.
    void MarkCandidates(const std::vector<ombrix::platform::screen::OmbrixScreenRect>& vChanged);

    const std::uint16_t m_nTileWidth;
    const std::uint16_t m_nTileHeight;
    const std::uint8_t m_nQuality;

    // The grid of the last frame.
    std::uint32_t m_nColumns = 0;
    std::uint32_t m_nRows = 0;
    std::uint16_t m_nFrameWidth = 0;
    std::uint16_t m_nFrameHeight = 0;
    // The pixels last returned for each cell, in frame layout, and whether a
    // cell holds any (a cell whose coding failed holds none, so it is tried
    // again at the next call).
    std::vector<std::uint8_t> m_vSent;
    std::vector<std::uint8_t> m_vCellSent;
    // For each cell, while a frame is looked at: whether it changed.
    std::vector<std::uint8_t> m_vState;

    ombrix::messages::OmbrixImage m_frame;
    std::unique_ptr<ombrix::screen::Display> m_pDisplay;
    bool m_bAllSources = true;
    std::vector<std::uint32_t> m_vecSources;
    // What is drawn on the screen, asked for once; null where not reported.
    std::shared_ptr<ombrix::platform::screen::IOmbrixDamage> m_spDamage;
    bool m_bDamageAsked = false;
    std::shared_ptr<CSharedDamage> m_spShared;
    // The sources m_frame was captured from; empty when it holds no capture.
    std::vector<std::uint32_t> m_vCaptured;
    std::vector<std::uint8_t> m_vCandidates;
    // One per task, each with its own compressor.
    std::vector<std::unique_ptr<CCoder>> m_vWorkers;
};

}  // namespace ombrix::engines
