#include "display_features/CDemoDisplayFeature.h"

#include <algorithm>
#include <cmath>

#include "display_features/OmbrixFeatureDrawing.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/window/OmbrixWindow.h"

using ombrix::messages::COmbrixFrameChanges;
using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixChangedFrame;
using ombrix::uikit::CHwndRenderTarget;

using ombrix::Rect;

namespace ombrix::display_features {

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
        const auto* pChanged = dynamic_cast<const OmbrixChangedFrame*>(frame.get());
        std::shared_ptr<const IOmbrixImage> old;
        {
            std::lock_guard<std::mutex> lock(m_csFrame);
            const bool bFollows = pChanged != nullptr && pChanged->GetBase() != 0 &&
                                  pChanged->GetBase() == m_nLastFrame && m_pFrame &&
                                  m_pFrame->GetWidth() == frame->GetWidth() &&
                                  m_pFrame->GetHeight() == frame->GetHeight();
            m_nLastFrame = pChanged != nullptr ? pChanged->GetSerial() : 0;
            old = std::move(m_pFrame);
            m_pFrame = std::move(frame);
            if (bFollows) {
                m_changes.Add(pChanged->GetChanges());
                if (!m_bChangesPaintAsked) {
                    m_bChangesPaintAsked = ExecuteFunction([this] { PaintChanges(); });
                }
            } else {
                // A whole paint shows every change there was. Only the first
                // window shows the frame: the others need no paint for it.
                m_changes.Clear();
                InvalidateWindow(0);
            }
        }
        // The old frame goes outside the lock: the feature thread need not wait for its free.
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

void CDemoDisplayFeature::UpdateCursorPos(std::int16_t x, std::int16_t y)
{
    try {
        std::lock_guard<std::mutex> lock(m_csFrame);
        // Senders tell the pointer with every update, moved or not.
        if (x == m_ptCursorX && y == m_ptCursorY) {
            return;
        }
        m_ptCursorX = x;
        m_ptCursorY = y;
        // Only the pointer's old and new places change: a whole paint of the
        // frame for each move would cost as much as a new frame. Moves that
        // come before that paint runs are shown by it together. Before the
        // thread runs, its first paint shows the position.
        if (!m_bChangesPaintAsked) {
            m_bChangesPaintAsked = ExecuteFunction([this] { PaintChanges(); });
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

// Linear filtering reads two neighbours of a source pixel on each axis: a
// scaled frame's changed part reaches this many source pixels further.
constexpr int kFilterReach = 2;

int RoundDown(int v, int step)
{
    return v >= 0 ? v / step * step : -((-v + step - 1) / step * step);
}

int RoundUp(int v, int step)
{
    return -RoundDown(-v, step);
}

}  // namespace

std::vector<Rect> CDemoDisplayFeature::PartsOnWindow(const Rect& dest, int frameWidth, int frameHeight,
                                                     const COmbrixFrameChanges& changes)
{
    if (dest.IsEmpty() || frameWidth <= 0 || frameHeight <= 0 || changes.IsEmpty()) {
        return {};
    }
    if (changes.IsAll()) {
        return {dest};
    }
    std::vector<Rect> parts;
    if (dest.Width() == frameWidth && dest.Height() == frameHeight) {
        // At its own size a pixel of the frame is a pixel of the window.
        for (const Rect& part : changes.Parts()) {
            const Rect onWindow = part.Offset(dest.left, dest.top).Intersect(dest);
            if (!onWindow.IsEmpty()) {
                parts.push_back(onWindow);
            }
        }
        return parts;
    }
    Rect around;
    for (const Rect& part : changes.Parts()) {
        around = Union(around, part);
    }
    // A scaled frame is drawn in blocks of the window (DrawFrame): the part
    // is made of whole blocks, so that each shows what a whole paint shows.
    const double scaleX = static_cast<double>(dest.Width()) / frameWidth;
    const double scaleY = static_cast<double>(dest.Height()) / frameHeight;
    const int block = ombrix::display_features::kScaledFrameBlock;
    const Rect onWindow =
        Rect{RoundDown(dest.left + static_cast<int>(std::floor((around.left - kFilterReach) * scaleX)), block),
             RoundDown(dest.top + static_cast<int>(std::floor((around.top - kFilterReach) * scaleY)), block),
             RoundUp(dest.left + static_cast<int>(std::ceil((around.right + kFilterReach) * scaleX)), block),
             RoundUp(dest.top + static_cast<int>(std::ceil((around.bottom + kFilterReach) * scaleY)), block)}
            .Intersect(dest);
    if (!onWindow.IsEmpty()) {
        parts.push_back(onWindow);
    }
    return parts;
}

void CDemoDisplayFeature::PaintChanges()
{
    std::shared_ptr<const IOmbrixImage> frame;
    std::int16_t x = 0;
    std::int16_t y = 0;
    COmbrixFrameChanges changes;
    {
        std::lock_guard<std::mutex> lock(m_csFrame);
        m_bChangesPaintAsked = false;
        frame = m_pFrame;
        x = m_ptCursorX;
        y = m_ptCursorY;
        std::swap(changes, m_changes);
    }
    const Rect client = ClientRectOf(0);
    if (client.IsEmpty()) {
        return;
    }
    std::vector<Rect> parts;
    Rect pointer = m_rcPointerShown;
    bool bPointerMoved = true;
    if (frame && ombrix::display_features::IsDrawableFrame(*frame)) {
        const DemoPlacement placement =
            Place(client, frame->GetWidth(), frame->GetHeight(), x, y, m_sizeCursor, m_ptHot);
        parts = PartsOnWindow(placement.dest, frame->GetWidth(), frame->GetHeight(), changes);
        if (m_bmpCursor) {
            const Rect now = PixelsUnder(placement.cursor);
            // A paint since the move showed it already.
            bPointerMoved = !(now == m_rcPointerShown);
            pointer = Union(pointer, now);
        }
    }
    if (bPointerMoved && !pointer.IsEmpty()) {
        parts.push_back(pointer);
    }
    for (const Rect& part : parts) {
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
    const bool x11 = std::string(ombrix::platform::window::GetPresentation().Name()) == "x11";
    ombrix::platform::desktop::ArrowCursorImage arrow =
        x11 ? ombrix::platform::desktop::LoadThemeArrowCursor() : ombrix::platform::desktop::BuiltInArrowCursor();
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

bool CDemoDisplayFeature::Draw(CHwndRenderTarget* target, const Rect& client, std::uint32_t index)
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
    if (!frame || frame->GetHeight() == 0) {
        return false;
    }
    // A frame from the network that does not hold its pixels draws nothing.
    if (!ombrix::display_features::IsDrawableFrame(*frame)) {
        return false;
    }
    // The pointer picture is made once, before the windows, and only read after.
    const DemoPlacement placement =
        Place(client, frame->GetWidth(), frame->GetHeight(), x, y, m_sizeCursor, m_ptHot);
    if (!ombrix::display_features::DrawFrameInBlocks(cr, *frame, ombrix::display_features::ToRectF(placement.dest))) {
        return false;
    }
    if (m_bmpCursor) {
        ombrix::display_features::DrawPicture(cr, m_bmpCursor, placement.cursor);
        m_rcPointerShown = PixelsUnder(placement.cursor);
    }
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
    if (index != 0 || !frame || !ombrix::display_features::IsDrawableFrame(*frame)) {
        return Rect{};
    }
    return FitRectangles(client, Rect{0, 0, frame->GetWidth(), frame->GetHeight()});
}

}  // namespace ombrix::display_features
