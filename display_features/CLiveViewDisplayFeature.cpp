/*
 * Shows incoming JPEG frames in ordinary windows, one for each key. CreateFeatureWindow enters a
 * window in m_mapWindows, and UpdateFrame looks it up and brings the frame to the window's own
 * thread, where TakeFrame stores it and the next Draw2D decodes and draws it. When the fallback
 * timer fires, the picture is dropped and the background returns. Closing removes the map entry
 * before the window is destroyed, and the last removal is reported to the main window. m_csWindows
 * guards the map and m_hMainWnd.
 */
#include "display_features/CLiveViewDisplayFeature.h"

#include <cmath>

#include "uikit/CGdiplusWrapper.h"
#include "appmessages/OmbrixAppMessages.h"
#include "display_features/OmbrixDisplayFeaturesBundle.h"
#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/window/OmbrixWindow.h"

using ombrix::Rect;
using ombrix::appmessages::WM_LIVE_VIEW_CLOSED;
using ombrix::uikit::CDirect2DWnd;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::display_features {

namespace {

// Where a new window goes when nothing says otherwise: this client size on
// the first monitor, a little in from its corner.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 400;
constexpr int kDefaultOffset = 64;

}  // namespace

// ---- CLiveViewDisplayFeatureWnd ----------------------------------------------

CLiveViewDisplayFeatureWnd::CLiveViewDisplayFeatureWnd(const ombrix::wstring& key,
                                                       std::weak_ptr<CLiveViewDisplayFeature> feature)
    : m_strKey(key), m_wpFeature(std::move(feature))
{
}

CLiveViewDisplayFeatureWnd::~CLiveViewDisplayFeatureWnd()
{
    // The window goes first, while this class's handlers and the waiting picture they draw still
    // exist. The surface is released after that, which gives back the reference taken in OnCreate.
    DestroyWindow();
    if (m_pWaiting) {
        cairo_surface_destroy(m_pWaiting);
    }
}

int CLiveViewDisplayFeatureWnd::OnCreate()
{
    if (CDirect2DWnd::OnCreate() == -1) {
        return -1;
    }
    CGdiplusWrapper bitmap;
    if (bitmap.LoadBitmapFromResource(kWaitingPicture, ombrix::display_features::OwnBundle(), "PNG")) {
        // The wrapper is a local, so the window takes a reference of its own to keep the surface
        // for later paints. Without one m_pWaiting stays null, which Draw2D checks.
        m_pWaiting = cairo_surface_reference(bitmap.GetSurface());
    } else {
        // The window works without it.
        OMBRIX_LOG(3, "CLiveViewDisplayFeatureWnd::OnCreate - failed to create DirectX resource. Error: 0x80070716");
    }
    return 0;
}

ombrix::Size CLiveViewDisplayFeatureWnd::MinimumSize(unsigned dpi)
{
    // An unknown resolution counts as 96 dpi, the scale at which the minimum applies unchanged. At
    // 144 dpi both sides are 1.5 times as long, rounded to the nearest pixel.
    if (dpi == 0) {
        dpi = 96;
    }
    return ombrix::Size{static_cast<int>(std::lround(kMinWidth * dpi / 96.0)),
                        static_cast<int>(std::lround(kMinHeight * dpi / 96.0))};
}

Rect CLiveViewDisplayFeatureWnd::FirstFrameRect(const Rect& window, std::uint32_t frameWidth,
                                                std::uint32_t frameHeight, unsigned dpi)
{
    // A size the sender claims shapes nothing beyond what a picture can be.
    if (frameWidth == 0 || frameHeight == 0 || frameWidth > ombrix::messages::kMaxPictureSide ||
        frameHeight > ombrix::messages::kMaxPictureSide) {
        return window;
    }
    // Only the size of the fit matters, so the window is taken to the origin. A 640x400 window and
    // a frame of 2:1 give 640x320; the result keeps the window's top left corner.
    const Rect fit = CDisplayFeature::FitRectangles(Rect{0, 0, window.Width(), window.Height()},
                                                    Rect{0, 0, static_cast<int>(frameWidth),
                                                         static_cast<int>(frameHeight)});
    if (fit.IsEmpty()) {
        return window;
    }
    // Never below the minimum size, as a window of that class cannot be made smaller.
    const ombrix::Size minimum = MinimumSize(dpi);
    // Each side is raised by itself, so a very wide or tall picture may lose its aspect here;
    // Draw2D then leaves background beside it.
    const int width = std::max(fit.Width(), minimum.cx);
    const int height = std::max(fit.Height(), minimum.cy);
    return Rect{window.left, window.top, window.left + width, window.top + height};
}

OmbrixRectF CLiveViewDisplayFeatureWnd::WaitingRect(const Rect& client, ombrix::Size picture)
{
    const Rect fit = CDisplayFeature::FitRectangles(client, Rect{0, 0, picture.cx, picture.cy});
    if (fit.IsEmpty()) {
        return OmbrixRectF{};
    }
    // With a share s of the fitted size, a margin of (1 - s) / 2 of that size remains on each
    // side, so the picture is centred in client as the fit is.
    const float width = static_cast<float>(fit.Width()) * kWaitingShare;
    const float height = static_cast<float>(fit.Height()) * kWaitingShare;
    const float left = static_cast<float>(fit.left) + (static_cast<float>(fit.Width()) - width) / 2;
    const float top = static_cast<float>(fit.top) + (static_cast<float>(fit.Height()) - height) / 2;
    return OmbrixRectF{left, top, left + width, top + height};
}

void CLiveViewDisplayFeatureWnd::TakeFrame(std::unique_ptr<ImageFrameInfo> frame)
{
    if (!frame) {
        return;
    }
    // Only the first frame with a real size shapes the window; later ones leave it as the user has
    // sized it. A frame with a zero side leaves the chance to the next.
    if (m_bFirstFrame && frame->m_nWidth != 0 && frame->m_nHeight != 0) {
        const Rect window = GetWindowRect();
        const Rect sized = FirstFrameRect(window, frame->m_nWidth, frame->m_nHeight, GetDpi());
        if (!(sized == window)) {
            MoveWindow(sized);
        }
        m_bFirstFrame = false;
    }
    // Replaces a frame that was not painted yet, so when frames come faster than paints, the
    // skipped ones are never decoded.
    m_spFrame = std::move(frame);
    // Decoded at the next paint, into the same pixels when the size stays.
    m_bDecoded = false;
    // Set with each accepted frame; when it fires, OnTimer takes the picture away.
    SetTimer(kFallbackTimer, kFallbackMs);
    Invalidate();
}

void CLiveViewDisplayFeatureWnd::OnTimer(std::uintptr_t id)
{
    if (id != kFallbackTimer) {
        return;
    }
    // Killed first, so it fires once for a pause; the next TakeFrame sets it again.
    KillTimer(kFallbackTimer);
    if (m_spFrame) {
        m_spFrame.reset();
        // Lets go of the decoded pixels too. m_bFirstFrame is not touched, so the window keeps its
        // size when frames resume.
        m_decoded = ombrix::display_features::DecodedPicture{};
        m_bDecoded = false;
        Invalidate();
    }
}

void CLiveViewDisplayFeatureWnd::OnSize(int width, int height)
{
    const ombrix::Size minimum = MinimumSize(GetDpi());
    // Enforces the minimum after the fact: the short side is raised, the other stays. If the move
    // leads here again, both sides are large enough and it ends.
    if (width < minimum.cx || height < minimum.cy) {
        const Rect r = GetWindowRect();
        MoveWindow(Rect{r.left, r.top, r.left + std::max(width, minimum.cx), r.top + std::max(height, minimum.cy)});
    }
}

ombrix::LResult CLiveViewDisplayFeatureWnd::WindowProc(std::uint32_t message, ombrix::WParam wParam,
                                                       ombrix::LParam lParam)
{
    // Takes over the frame that UpdateFrame posted. The number is known only at run time, so it is
    // compared and cannot be a case label.
    if (message == CLiveViewDisplayFeature::FrameMessage()) {
        TakeFrame(ombrix::TakePayload<ImageFrameInfo>(lParam));
        return 0;
    }
    // Both ways to close end in OnCloseCommand: the system command, which CloseFeatureWindow also
    // posts, and a plain close message. Other system commands go to the base class, where
    // CDisplayFeatureWnd swallows them.
    if ((message == ombrix::kWmSysCommand && ombrix::SysCommandOf(wParam) == ombrix::kScClose) ||
        message == ombrix::kWmClose) {
        OnCloseCommand();
        return 0;
    }
    return CDirect2DWnd::WindowProc(message, wParam, lParam);
}

void CLiveViewDisplayFeatureWnd::OnCloseCommand()
{
    // The feature lets go of this object below; it lives on until this handler returns.
    std::shared_ptr<CLiveViewDisplayFeatureWnd> keep = shared_from_this();
    // The entry goes before the window, so a lookup no longer finds a window about to be
    // destroyed. If the feature is already gone, only the window is left to close.
    if (std::shared_ptr<CLiveViewDisplayFeature> spFeature = m_wpFeature.lock()) {
        spFeature->EraseFeatureWindow(m_strKey);
    }
    DestroyWindow();
}

ombrix::LResult CLiveViewDisplayFeatureWnd::Draw2D(CHwndRenderTarget* target)
{
    try {
        cairo_t* cr = target ? target->GetCairo() : nullptr;
        if (!cr) {
            return 0;
        }
        const Rect client = GetClientRect();
        // Both cases that return early need the whole background; a picture gets it only around
        // itself, further down.
        if (!m_spFrame || m_spFrame->m_nWidth < 2) {
            target->GetCanvas()->FillRect(client, CDisplayFeature::kBackground);
        }
        if (!m_spFrame) {
            return 1;
        }
        // A width below 2 marks a frame without a picture of its own: the waiting picture is shown
        // if it was loaded, otherwise just the background.
        if (m_spFrame->m_nWidth < 2) {
            if (m_pWaiting) {
                const ombrix::Size size{cairo_image_surface_get_width(m_pWaiting),
                                        cairo_image_surface_get_height(m_pWaiting)};
                ombrix::display_features::DrawPicture(cr, m_pWaiting, WaitingRect(client, size));
            }
            return 1;
        }
        if (!m_bDecoded) {
            // Set before decoding, so bytes that fail are not tried again at every paint.
            // TakeFrame clears it for new bytes.
            m_bDecoded = true;
            // Bytes that do not decode draw nothing.
            ombrix::display_features::DecodeJpeg(m_spFrame->m_vecData.data(), m_spFrame->m_vecData.size(), m_decoded);
        }
        // Placed by the decoded size, not by the one the frame states, so the pixel buffer and its
        // measures agree.
        const Rect dest = m_decoded.width > 0
                              ? CDisplayFeature::FitRectangles(client, Rect{0, 0, m_decoded.width, m_decoded.height})
                              : Rect{};
        // The background only around the picture: it covers the rest.
        ombrix::platform::graphics::CCanvas* canvas = target->GetCanvas();
        if (dest.IsEmpty()) {
            canvas->FillRect(client, CDisplayFeature::kBackground);
        } else {
            // For a 640x400 client and a 2:1 picture, dest runs from (0,40) to (640,360): the
            // bands above and below are 40 pixels high and the side bands have no width.
            canvas->FillRect(Rect{client.left, client.top, client.right, dest.top}, CDisplayFeature::kBackground);
            canvas->FillRect(Rect{client.left, dest.bottom, client.right, client.bottom}, CDisplayFeature::kBackground);
            canvas->FillRect(Rect{client.left, dest.top, dest.left, dest.bottom}, CDisplayFeature::kBackground);
            canvas->FillRect(Rect{dest.right, dest.top, client.right, dest.bottom}, CDisplayFeature::kBackground);
        }
        if (!dest.IsEmpty()) {
            // The row length is width * 4, as the decoded pixels take four bytes each and the rows
            // follow without padding.
            ombrix::display_features::DrawPixels(cr, m_decoded.pixels.data(), m_decoded.width, m_decoded.height, m_decoded.width * 4,
                               ombrix::display_features::ToRectF(dest));
        }
        return 1;
    } OMBRIX_CATCH_ALL(return 1;)
}

// ---- CLiveViewDisplayFeature ---------------------------------------------------

CLiveViewDisplayFeature::CLiveViewDisplayFeature(std::uint32_t iconId)
    : CDisplayFeature(false, kWindowClass, iconId)
{
}

CLiveViewDisplayFeature::~CLiveViewDisplayFeature()
{
    // Has to happen here as well as in the base destructor: the window map belongs to this class
    // and would be gone before the base could stop the thread.
    End(ombrix::kInfinite);
}

std::uint32_t CLiveViewDisplayFeature::FrameMessage()
{
    // Registered on the first call and kept, so the poster and WindowProc compare the same number.
    // Initialising a local static is thread-safe.
    static const std::uint32_t message = ombrix::RegisterWindowMessage("OmbrixLiveViewFrame");
    return message;
}

bool CLiveViewDisplayFeature::CreateFeatureWindow(const ombrix::wstring& key, const ombrix::wstring& title)
{
    try {
        // A key with a living window is a success; that window keeps its title and place.
        if (FindFeatureWindow(key).spWnd) {
            return true;
        }
        // Made without the lock: making a window runs its handlers, a close
        // among them, and frames for the other windows must not wait for it.
        std::vector<ombrix::platform::window::MonitorInfo> monitors =
            ombrix::platform::window::GetPresentation().Monitors();
        // Without a monitor a plain screen at the origin stands in; only its top left corner is
        // used.
        const Rect screen = monitors.empty() ? Rect{0, 0, 1920, 1080} : monitors.front().rect;
        // For a first monitor whose corner is at (1920,0), this is (1984,64) to (2624,464).
        const Rect rect{screen.left + kDefaultOffset, screen.top + kDefaultOffset,
                        screen.left + kDefaultOffset + kDefaultWidth, screen.top + kDefaultOffset + kDefaultHeight};
        auto spWnd = std::make_shared<CLiveViewDisplayFeatureWnd>(
            key, std::static_pointer_cast<CLiveViewDisplayFeature>(shared_from_this()));
        // The handle is tested after Create as well, because a close handled during creation can
        // already have ended the window.
        if (!spWnd->Create(kWindowClass, title, ombrix::kWsVisible, rect, nullptr) ||
            !ombrix::IsWindowHandle(spWnd->GetSafeHwnd())) {
            OMBRIX_LOG(3, "CLiveViewDisplayFeature::CreateFeatureWindow - failed to create window");
            return false;
        }
        const ombrix::WindowHandle hWnd = spWnd->GetSafeHwnd();
        // The key becomes the property's name, which is how CloseFeatureWindow recognises the
        // window. The handle serves as a value other than 0.
        ombrix::SetWindowProperty(hWnd, ombrix::platform::base::Utf16ToUtf8(key), hWnd);
        bool bKept = false;
        {
            std::lock_guard<std::mutex> lock(m_csWindows);
            auto it = m_mapWindows.find(key);
            // Checked again under the lock, as the first lookup released it. An entry whose window
            // is dead does not count and is replaced.
            bKept = it == m_mapWindows.end() || !ombrix::IsWindowHandle(it->second.hWnd);
            if (bKept) {
                m_mapWindows[key] = WindowEntry{spWnd, hWnd};
            }
        }
        // Otherwise another thread made the key's window meanwhile: that one
        // stays, and this one goes with spWnd, outside the lock.
        if (bKept) {
            spWnd->Invalidate();
        }
        // True for the thread that came second too, since the key has a window either way.
        return true;
    } OMBRIX_CATCH_ALL(return false;)
}

void CLiveViewDisplayFeature::CloseFeatureWindow(const ombrix::wstring& key)
{
    try {
        const std::string name = ombrix::platform::base::Utf16ToUtf8(key);
        std::lock_guard<std::mutex> lock(m_csWindows);
        for (const auto& entry : m_mapWindows) {
            const ombrix::WindowHandle hWnd = entry.second.hWnd;
            if (ombrix::GetWindowProperty(hWnd, name) != 0) {
                // Posted, not sent: the close runs later on the window's own thread, where
                // EraseFeatureWindow takes the lock held here. The window may therefore still
                // exist when this returns.
                ombrix::PostMessage(hWnd, ombrix::kWmSysCommand, ombrix::kScClose, 0);
                break;
            }
        }
    } OMBRIX_CATCH_ALL()
}

void CLiveViewDisplayFeature::UpdateFrame(std::unique_ptr<ImageFrameInfo> frame)
{
    try {
        if (!frame) {
            return;
        }
        // The copied entry shares ownership, so the window object outlives this call even if it is
        // closed meanwhile.
        const WindowEntry entry = FindFeatureWindow(frame->m_strKey);
        if (!entry.spWnd) {
            return;  // no window for it: the frame goes here
        }
        const ombrix::WindowHandle hWnd = entry.hWnd;
        // On the window's own thread the frame is handed over at once, without a trip through the
        // queue.
        if (ombrix::GetWindowThread(hWnd) == ombrix::GetCurrentOmbrixThreadId()) {
            entry.spWnd->TakeFrame(std::move(frame));
        } else {
            // The window is resized and drawn on its own thread; the queue
            // frees the frame when the window is gone first.
            ombrix::PostMessageWithPayload(hWnd, FrameMessage(), 0, std::move(frame));
        }
    } OMBRIX_CATCH_ALL()
}

void CLiveViewDisplayFeature::SetMainWindow(ombrix::WindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_csWindows);
    // With 0 here, EraseFeatureWindow reports nothing when the last window closes.
    m_hMainWnd = window;
}

std::size_t CLiveViewDisplayFeature::GetWindowCount() const
{
    std::lock_guard<std::mutex> lock(m_csWindows);
    // Counts entries, including one whose window has died without being erased; FindFeatureWindow
    // would not return that one.
    return m_mapWindows.size();
}

ombrix::WindowHandle CLiveViewDisplayFeature::GetFeatureWindowHandle(const ombrix::wstring& key) const
{
    return FindFeatureWindow(key).hWnd;
}

void CLiveViewDisplayFeature::EraseFeatureWindow(const ombrix::wstring& key)
{
    std::shared_ptr<CLiveViewDisplayFeatureWnd> spErased;
    ombrix::WindowHandle hMain = 0;
    bool bLast = false;
    {
        std::lock_guard<std::mutex> lock(m_csWindows);
        auto it = m_mapWindows.find(key);
        // An unknown key returns before the notice, so closing the same window twice does not
        // report the last close twice.
        if (it == m_mapWindows.end()) {
            return;
        }
        // Moved out so that, if this is the last reference, the destructor and its DestroyWindow
        // run after the lock is released.
        spErased = std::move(it->second.spWnd);
        m_mapWindows.erase(it);
        bLast = m_mapWindows.empty();
        hMain = m_hMainWnd;
    }
    // Decided from values read under the lock but posted outside it. A window created in between
    // does not take the notice back.
    if (bLast && hMain != 0) {
        ombrix::PostMessage(hMain, WM_LIVE_VIEW_CLOSED, 0, 0);
    }
}

CLiveViewDisplayFeature::WindowEntry CLiveViewDisplayFeature::FindFeatureWindow(const ombrix::wstring& key) const
{
    std::lock_guard<std::mutex> lock(m_csWindows);
    auto it = m_mapWindows.find(key);
    // A dead handle is treated as no window, which lets CreateFeatureWindow make a new one for the
    // key and UpdateFrame drop the frame.
    if (it == m_mapWindows.end() || !ombrix::IsWindowHandle(it->second.hWnd)) {
        return WindowEntry{};
    }
    return it->second;
}

}  // namespace ombrix::display_features
