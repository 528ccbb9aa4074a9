#pragma once
// The teacher's screen during a demo: the latest frame the demo receiver
// rebuilt, fitted and centred in the first window, with the teacher's pointer
// drawn at its place. Exclusive, it covers every monitor (only the first
// window shows the frame); otherwise it is one window on the first monitor.
//
// Frames and pointer positions come from the owner's thread at any time,
// even before the windows exist. One lock guards their replacement; a paint
// takes the frame and the position under it and draws after, holding its own
// reference, so a frame is never freed while drawn and the owner's thread
// never waits for a paint (a frame is many megabytes to draw). A frame that
// says what changed since the frame shown before it repaints and shows only
// those parts (a fitted frame the one rectangle around them, widened by what
// the filtering spreads); any other frame repaints the window. A new pointer
// position repaints and shows only where the pointer was and where it is.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include <vector>

#include "display_features/CDisplayFeature.h"
#include "session/messages/IOmbrixImage.h"
#include "platform/desktop/OmbrixArrowCursor.h"
#include "session/messages/OmbrixChangedFrame.h"

namespace ombrix::display_features {

// Where the frame and the pointer go in a window.
struct DemoPlacement {
    ombrix::Rect dest;   // the frame, fitted and centred
    float scale = 0;     // dest width / frame width
    OmbrixRectF cursor;  // the pointer picture, at its own size
};

class CDemoDisplayFeature : public CDisplayFeature {
public:
    static constexpr const char* kWindowClass = "[Ombrix] DISPLAY FEATURE";

    CDemoDisplayFeature(bool exclusive, std::uint32_t iconId);
    ~CDemoDisplayFeature() override;

    // Takes the frame over; false (the previous frame kept) for none.
    bool UpdateFrame(std::unique_ptr<ombrix::messages::IOmbrixImage> frame);
    // The teacher's pointer in frame pixels.
    void UpdateCursorPos(std::int16_t x, std::int16_t y);

    // The placement for a frame of frameWidth x frameHeight in client, the
    // pointer at (x, y) of the frame with its picture cursorSize big and its
    // hot spot at hot.
    static DemoPlacement Place(const ombrix::Rect& client, int frameWidth, int frameHeight, std::int16_t x,
                               std::int16_t y, ombrix::Size cursorSize, ombrix::Point hot);

    // The pointer picture's size once the thread has started (tests).
    ombrix::Size GetCursorSize() const;

    // Where the changed parts of a frame of frameWidth x frameHeight shown
    // over dest lie in the window: each part moved onto dest where the frame
    // shows at its own size, else the one rectangle around them all, scaled,
    // with what the filtering spreads around it; all cut to dest.
    static std::vector<ombrix::Rect> PartsOnWindow(const ombrix::Rect& dest, int frameWidth, int frameHeight,
                                                   const ombrix::messages::COmbrixFrameChanges& changes);

protected:
    bool OnBeforeStart() override;
    ombrix::wstring GetName() const override;
    bool Draw(ombrix::uikit::CHwndRenderTarget* target, const ombrix::Rect& client, std::uint32_t index) override;
    ombrix::Rect OpaqueRect(const ombrix::Rect& client, std::uint32_t index) const override;

private:
    void CreateCursorBitmap();
    // On the feature thread: the paint of the parts that changed and of a
    // pointer that moved.
    void PaintChanges();

    // Shared only with a paint under way: the last of the two frees it.
    std::shared_ptr<const ombrix::messages::IOmbrixImage> m_pFrame;
    std::int16_t m_ptCursorX = 0;
    std::int16_t m_ptCursorY = 0;
    ombrix::Size m_sizeCursor;
    ombrix::Point m_ptHot;
    cairo_surface_t* m_bmpCursor = nullptr;
    std::vector<std::uint32_t> m_vecCursorPixels;  // what m_bmpCursor draws from
    // The parts of the frame changed since the last paint of them, and the
    // number of the frame taken last (0: one that said nothing of changes).
    ombrix::messages::COmbrixFrameChanges m_changes;
    std::uint64_t m_nLastFrame = 0;
    bool m_bChangesPaintAsked = false;  // a PaintChanges waits on the feature thread
    // The frame, the position, the pointer picture, the changes and the flag.
    mutable std::mutex m_csFrame;
    // Feature thread only: where the last paint put the pointer in window 0
    // (what a move must paint over), empty when it drew none.
    ombrix::Rect m_rcPointerShown;
};

}  // namespace ombrix::display_features
