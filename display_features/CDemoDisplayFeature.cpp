#include "CDemoDisplayFeature.h"

#include <algorithm>
#include <cmath>

#include "OmbrixFeatureDrawing.h"
#include "OmbrixLog.h"
#include "OmbrixWindow.h"

using ombrix::Rect;

CDemoDisplayFeature::CDemoDisplayFeature(bool exclusive, std::uint32_t iconId)
    : CDisplayFeature(exclusive, kWindowClass, iconId)
{
}

CDemoDisplayFeature::~CDemoDisplayFeature()
{
    End(ombrix::kInfinite);
    if (m_bmpCursor) {
        cairo_surface_destroy(m_bmpCursor);
    }
}

ombrix::wstring CDemoDisplayFeature::GetName() const
{
    return u"Ombrix Demo";
}

bool CDemoDisplayFeature::UpdateFrame(std::unique_ptr<IOmbrixImage> frame)
{
    try {
        if (!frame) {
            return false;
        }
        std::shared_ptr<const IOmbrixImage> old;
        {
            std::lock_guard<std::mutex> lock(m_csFrame);
            old = std::move(m_pFrame);
            m_pFrame = std::move(frame);
            // Only the first window shows the frame: the others need no paint for it.
            InvalidateWindow(0);
        }
        // The old frame goes outside the lock: the feature thread need not wait for its free.
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

void CDemoDisplayFeature::UpdateCursorPos(std::int16_t x, std::int16_t y)
{
    try {
        std::lock_guard<std::mutex> lock(m_csFrame);
        m_ptCursorX = x;
        m_ptCursorY = y;
        // Only the pointer's old and new places change: a whole paint of the
        // frame for each move would cost as much as a new frame. Moves that
        // come before that paint runs are shown by it together. Before the
        // thread runs, its first paint shows the position.
        if (!m_bPointerPaintAsked) {
            m_bPointerPaintAsked = ExecuteFunction([this] { PaintPointerMove(); });
        }
    } OMBRIX_CATCH_ALL()
}

namespace {

// The whole pixels a picture placed at rect touches, and one more on each
// side for what linear filtering spreads.
Rect PixelsUnder(const OmbrixRectF& rect)
{
    return Rect{static_cast<int>(std::floor(rect.left)) - 1, static_cast<int>(std::floor(rect.top)) - 1,
                static_cast<int>(std::ceil(rect.right)) + 1, static_cast<int>(std::ceil(rect.bottom)) + 1};
}

Rect Union(const Rect& a, const Rect& b)
{
    if (a.IsEmpty()) {
        return b;
    }
    if (b.IsEmpty()) {
        return a;
    }
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

void CDemoDisplayFeature::PaintPointerMove()
{
    std::shared_ptr<const IOmbrixImage> frame;
    std::int16_t x = 0;
    std::int16_t y = 0;
    {
        std::lock_guard<std::mutex> lock(m_csFrame);
        m_bPointerPaintAsked = false;
        frame = m_pFrame;
        x = m_ptCursorX;
        y = m_ptCursorY;
    }
    const Rect client = ClientRectOf(0);
    if (client.IsEmpty()) {
        return;
    }
    Rect part = m_rcPointerShown;
    if (frame && m_bmpCursor && ombrix::IsDrawableFrame(*frame)) {
        const DemoPlacement placement = Place(client, frame->GetWidth(), frame->GetHeight(), x, y, m_sizeCursor, m_ptHot);
        const Rect now = PixelsUnder(placement.cursor);
        if (frame.get() == m_pFrameShown && now == m_rcPointerShown) {
            // A paint since the move showed it already. (Another frame at the
            // same address has a whole paint of its own coming.)
            return;
        }
        part = Union(part, now);
    }
    if (!part.IsEmpty()) {
        PaintWindowPart(0, part);
    }
}

ombrix::Size CDemoDisplayFeature::GetCursorSize() const
{
    std::lock_guard<std::mutex> lock(m_csFrame);
    return m_sizeCursor;
}

bool CDemoDisplayFeature::OnBeforeStart()
{
    CreateCursorBitmap();
    return InstallDesktopSwitchHook();
}

void CDemoDisplayFeature::CreateCursorBitmap()
{
    std::lock_guard<std::mutex> lock(m_csFrame);
    if (m_bmpCursor) {
        return;
    }
    // The session's own arrow where the feature shows on X11.
    const bool x11 = std::string(ombrix::GetPresentation().Name()) == "x11";
    ombrix::ArrowCursorImage arrow = x11 ? ombrix::LoadThemeArrowCursor() : ombrix::BuiltInArrowCursor();
    if (arrow.width <= 0 || arrow.height <= 0) {
        return;
    }
    m_vecCursorPixels = std::move(arrow.pixels);
    m_bmpCursor = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(m_vecCursorPixels.data()),
                                                      CAIRO_FORMAT_ARGB32, arrow.width, arrow.height,
                                                      arrow.width * 4);
    if (cairo_surface_status(m_bmpCursor) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_bmpCursor);
        m_bmpCursor = nullptr;
        return;
    }
    m_sizeCursor = ombrix::Size{arrow.width, arrow.height};
    m_ptHot = ombrix::Point{arrow.hotX, arrow.hotY};
}

DemoPlacement CDemoDisplayFeature::Place(const Rect& client, int frameWidth, int frameHeight, std::int16_t x,
                                         std::int16_t y, ombrix::Size cursorSize, ombrix::Point hot)
{
    DemoPlacement placement;
    placement.dest = FitRectangles(client, Rect{0, 0, frameWidth, frameHeight});
    if (frameWidth <= 0) {
        return placement;
    }
    placement.scale = static_cast<float>(placement.dest.Width()) / static_cast<float>(frameWidth);
    // The pointer keeps its own size; its hot spot lands on the position.
    const float left = static_cast<float>(x) * placement.scale + static_cast<float>(placement.dest.left - hot.x);
    const float top = static_cast<float>(y) * placement.scale + static_cast<float>(placement.dest.top - hot.y);
    placement.cursor = OmbrixRectF{left, top, left + static_cast<float>(cursorSize.cx),
                                   top + static_cast<float>(cursorSize.cy)};
    return placement;
}

bool CDemoDisplayFeature::Draw(ombrix::CHwndRenderTarget* target, const Rect& client, std::uint32_t index)
{
    cairo_t* cr = target ? target->GetCairo() : nullptr;
    if (!cr) {
        return false;
    }
    if (index != 0) {
        return true;
    }
    std::shared_ptr<const IOmbrixImage> frame;
    std::int16_t x = 0;
    std::int16_t y = 0;
    {
        // What this paint shows; a later frame or position asks for another.
        std::lock_guard<std::mutex> lock(m_csFrame);
        frame = m_pFrame;
        x = m_ptCursorX;
        y = m_ptCursorY;
    }
    m_rcPointerShown = Rect{};
    m_pFrameShown = nullptr;
    if (!frame || frame->GetHeight() == 0) {
        return false;
    }
    // A frame from the network that does not hold its pixels draws nothing.
    if (!ombrix::IsDrawableFrame(*frame)) {
        return false;
    }
    // The pointer picture is made once, before the windows, and only read after.
    const DemoPlacement placement =
        Place(client, frame->GetWidth(), frame->GetHeight(), x, y, m_sizeCursor, m_ptHot);
    if (!ombrix::DrawFrame(cr, *frame, ombrix::ToRectF(placement.dest))) {
        return false;
    }
    if (m_bmpCursor) {
        ombrix::DrawPicture(cr, m_bmpCursor, placement.cursor);
        m_rcPointerShown = PixelsUnder(placement.cursor);
    }
    m_pFrameShown = frame.get();
    return true;
}

ombrix::Rect CDemoDisplayFeature::OpaqueRect(const Rect& client, std::uint32_t index) const
{
    // Asked by the paint just before Draw. A frame replaced in between asks
    // for another paint, which fills what this one left.
    std::shared_ptr<const IOmbrixImage> frame;
    {
        std::lock_guard<std::mutex> lock(m_csFrame);
        frame = m_pFrame;
    }
    if (index != 0 || !frame || !ombrix::IsDrawableFrame(*frame)) {
        return Rect{};
    }
    return FitRectangles(client, Rect{0, 0, frame->GetWidth(), frame->GetHeight()});
}
