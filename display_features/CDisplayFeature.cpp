/*
 * Runs a feature's windows through their whole life on the feature's thread. PreMessageLoop sets
 * the desktop-switch hook and then makes one window per rectangle from WindowRects;
 * PostMessageLoop destroys the windows first and runs OnAfterEnd after that. A paint enters at
 * CDisplayFeatureWnd::Draw2D, which fills the background around OpaqueRect and leaves the rest to
 * Draw. The feature owns its windows while they refer back weakly, so no ownership ring forms.
 * Other threads reach the windows by handles copied under m_csWindows.
 */
#include "display_features/CDisplayFeature.h"

#include <cstdlib>
#include <mutex>

#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/window/OmbrixWindow.h"

using ombrix::Rect;
using ombrix::appmessages::WM_DESKTOPSWITCH;
using ombrix::threading::CThreadBase;
using ombrix::uikit::CDirect2DWnd;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::display_features {

namespace {

// A Wayland session without X11 has no covering windows: the feature then
// shows in one ordinary window.
bool WaylandWithoutX11()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. With DISPLAY=":0" the result is false even when
    // WAYLAND_DISPLAY is set, because X11 windows can then be made.
    return (!display || !*display) && wayland && *wayland;
}

}  // namespace

// ---- CDisplayFeatureWnd ----------------------------------------------------

CDisplayFeatureWnd::~CDisplayFeatureWnd()
{
    // While this class's handlers still run.
    DestroyWindow();
}

// An exception ends here as -1, the value that reports a failed creation, and does not travel
// through the window system's callback.
int CDisplayFeatureWnd::OnCreate()
{
    try {
        return CDirect2DWnd::OnCreate();
    } OMBRIX_CATCH_ALL(return -1;)
}

void CDisplayFeatureWnd::OnClose()
{
    // A close request from the window manager (or Alt+F4) leaves the window up.
}

ombrix::LResult CDisplayFeatureWnd::WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam)
{
    if (message == ombrix::kWmSysCommand) {
        // Closing from the keyboard or the system menu is ignored; there is
        // nothing else a feature window does with system commands.
        return 0;
    }
    return CDirect2DWnd::WindowProc(message, wParam, lParam);
}

ombrix::LResult CDisplayFeatureWnd::Draw2D(CHwndRenderTarget* target)
{
    try {
        // The shared pointer keeps the feature alive until this paint returns. When the feature is
        // already gone, nothing is drawn.
        std::shared_ptr<CDisplayFeature> spFeature = m_wpFeature.lock();
        if (!spFeature) {
            return 1;
        }
        const Rect client = GetClientRect();
        // Clipped to the client area, since the four bands below take their edges from it and
        // would reach outside or turn inside out otherwise.
        const Rect opaque = spFeature->OpaqueRect(client, static_cast<std::uint32_t>(m_nIndex)).Intersect(client);
        ombrix::platform::graphics::CCanvas* canvas = target->GetCanvas();
        if (opaque.IsEmpty()) {
            canvas->FillRect(client, CDisplayFeature::kBackground);
        } else {
            // Only around what the feature covers anyway: a whole frame is a lot to fill twice.
            canvas->FillRect(Rect{client.left, client.top, client.right, opaque.top}, CDisplayFeature::kBackground);
            // The bands do not overlap: top and bottom run the full width, the sides only between
            // them. For a 100x100 client and an opaque part from (20,10) to (80,90), they are rows
            // 0-10, rows 90-100, columns 0-20 and columns 80-100.
            canvas->FillRect(Rect{client.left, opaque.bottom, client.right, client.bottom}, CDisplayFeature::kBackground);
            canvas->FillRect(Rect{client.left, opaque.top, opaque.left, opaque.bottom}, CDisplayFeature::kBackground);
            canvas->FillRect(Rect{opaque.right, opaque.top, client.right, opaque.bottom}, CDisplayFeature::kBackground);
        }
        return spFeature->Draw(target, client, static_cast<std::uint32_t>(m_nIndex)) ? 1 : 0;
    } OMBRIX_CATCH_ALL(return 1;)
}

// ---- CDisplayFeature -------------------------------------------------------

CDisplayFeature::CDisplayFeature(bool exclusive, const std::string& wndClass, std::uint32_t iconId)
    : m_bExclusive(exclusive), m_strWndClass(wndClass), m_nIconId(iconId)
{
    // The class has to exist before InitWindows passes its name to Create.
    RegisterWindowClass(m_strWndClass);
}

CDisplayFeature::~CDisplayFeature()
{
    // Waits without limit, unlike CloseFeature, because the thread uses the members that go next.
    // A derived class with members its thread uses must call End in its own destructor, as those
    // are gone by now.
    End(ombrix::kInfinite);
}

bool CDisplayFeature::CloseFeature()
{
    try {
        return End(kCloseWaitMs);
    } OMBRIX_CATCH_ALL(return false;)
}

bool CDisplayFeature::RegisterWindowClass(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    ombrix::RegisterWindowClass(ombrix::WindowClass{name, ombrix::PointerShape::Arrow, false, 0});
    return true;  // registered now, or already
}

Rect CDisplayFeature::FitRectangles(const Rect& dest, const Rect& source)
{
    const int W = dest.Width();
    const int H = dest.Height();
    if (W <= 0 || H <= 0 || source.Width() <= 0 || source.Height() <= 0) {
        return Rect{};
    }
    const float r = static_cast<float>(source.Width()) / static_cast<float>(source.Height());
    Rect out = dest;
    // A dest wider than the source keeps its full height and is narrowed. A 640x400 source in
    // 1920x1080 has r = 1.6 and width 1080 * 1.6 = 1728, so left is (1920 - 1728) / 2 = 96 and
    // right is 1824.
    if (static_cast<float>(W) / static_cast<float>(H) > r) {
        out.left = dest.left + static_cast<int>(static_cast<float>(W) - static_cast<float>(H) * r) / 2;
        out.right = static_cast<int>(static_cast<float>(out.left) + static_cast<float>(H) * r);
    } else {
        // Here the full width stays: a 200x100 source in 800x800 gets height 800 / 2 = 400, from
        // top 200 to bottom 600. The cast comes before the halving, so an odd spare pixel ends up
        // below the picture.
        out.top = dest.top + static_cast<int>(static_cast<float>(H) - static_cast<float>(W) / r) / 2;
        out.bottom = static_cast<int>(static_cast<float>(out.top) + static_cast<float>(W) / r);
    }
    return out;
}

OmbrixRectF CDisplayFeature::CalcRightBottomCropRect(const Rect& dest, const ombrix::Size& picture)
{
    const float W = static_cast<float>(dest.Width());
    const float H = static_cast<float>(dest.Height());
    if (W <= 0 || H <= 0 || picture.cx <= 0 || picture.cy <= 0) {
        return OmbrixRectF{};
    }
    const float pw = static_cast<float>(picture.cx);
    const float ph = static_cast<float>(picture.cy);
    OmbrixRectF out{static_cast<float>(dest.left), static_cast<float>(dest.top), static_cast<float>(dest.right),
                    static_cast<float>(dest.bottom)};
    // Right and bottom stay fixed and one other edge moves outside dest. A 400x400 picture over
    // 1000x500 is scaled by 2.5 to 1000x1000, so top becomes 0 - (1000 - 500) = -500 and the lower
    // half shows.
    if (pw / ph > W / H) {
        out.left = static_cast<float>(dest.left) - (H / ph * pw - W);
    } else {
        out.top = static_cast<float>(dest.top) - (W / pw * ph - H);
    }
    return out;
}

std::vector<Rect> CDisplayFeature::WindowRects(const std::vector<ombrix::platform::window::MonitorInfo>& monitors,
                                               bool exclusive)
{
    std::vector<Rect> rects;
    for (const auto& monitor : monitors) {
        rects.push_back(monitor.rect);
    }
    if (!exclusive && !rects.empty()) {
        Rect r = rects.front();
        // Multiplied before dividing, to keep integer precision: 1920x1080 at the origin gives dx
        // 192 and dy 108, hence (192,108) to (1728,972).
        const int dx = r.Width() * 10 / 100;
        const int dy = r.Height() * 10 / 100;
        r = Rect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
        rects.assign(1, r);
    }
    return rects;
}

std::shared_ptr<CThreadBase> CDisplayFeature::GetThisShared()
{
    // Throws std::bad_weak_ptr unless a shared pointer already owns the feature.
    return shared_from_this();
}

int CDisplayFeature::PreMessageLoop()
{
    try {
        // A failed switch is only logged; the start goes on with the thread's present desktop.
        if (!ombrix::platform::desktop::SwitchToInputDesktop()) {
            OMBRIX_LOG(3, "CDisplayFeature::SwitchToActiveDesktop - failed SetThreadDesktop : 0");
        }
        // The hook comes before the windows. A false result from either step, or an exception,
        // falls through to the cleanup below.
        if (OnBeforeStart() && InitWindows()) {
            return 1;
        }
    } OMBRIX_CATCH_ALL()
    // Windows made before the failure go now, on the thread that owns them.
    DestroyWindows();
    RemoveDesktopSwitchHook();
    return 0;
}

int CDisplayFeature::PostMessageLoop()
{
    try {
        DestroyWindows();
        return OnAfterEnd() ? 1 : 0;
    } OMBRIX_CATCH_ALL(return 0;)
}

void CDisplayFeature::DestroyWindows()
{
    std::list<std::shared_ptr<CDisplayFeatureWnd>> windows;
    {
        std::lock_guard<std::mutex> lock(m_csWindows);
        // Copied so that the lock is free while the windows are destroyed: their handlers may take
        // m_csWindows, and a std::mutex locked twice by one thread deadlocks.
        windows = m_lstWindows;
    }
    // The objects stay in the list until the feature goes; their handles end here.
    for (const auto& spWnd : windows) {
        spWnd->DestroyWindow();
    }
}

bool CDisplayFeature::InitWindows()
{
    std::vector<ombrix::platform::window::MonitorInfo> monitors =
        ombrix::platform::window::GetPresentation().Monitors();
    if (monitors.empty()) {
        OMBRIX_LOG(3, "CDisplayFeature::InitWindows - Error enumerating monitors");
        return false;
    }
    bool exclusive = m_bExclusive;
    if (exclusive && WaylandWithoutX11()) {
        static std::once_flag once;
        std::call_once(once, [] {
            OMBRIX_LOG(1, "CDisplayFeature::InitWindows - a Wayland session without X11: covering windows are not "
                          "available, the feature shows in one window");
        });
        // Only the local copy changes, so IsExclusive still answers what the constructor was
        // given.
        exclusive = false;
    }
    const std::uint32_t style = exclusive ? (ombrix::kWsPopup | ombrix::kWsVisible) : ombrix::kWsVisible;
    const std::uint32_t exStyle = exclusive ? (ombrix::kWsExTopmost | ombrix::kWsExCovering) : ombrix::kWsExTopmost;
    bool bResult = true;
    std::uint32_t index = 0;
    // Taken by value because AdjustWindow may change it before the window is made.
    for (Rect rect : WindowRects(monitors, exclusive)) {
        auto spWnd = std::make_shared<CDisplayFeatureWnd>();
        AdjustWindow(index, rect);
        // Set before the window exists: its first paint may come at once.
        spWnd->m_wpFeature = weak_from_this();
        spWnd->m_nIndex = static_cast<int>(index);
        if (spWnd->Create(m_strWndClass, GetName(), style, rect, nullptr, 0, exStyle)) {
            spWnd->SetTopmost(true);
        } else {
            OMBRIX_LOG(3, "CDisplayFeature::InitWindows - failed to create window " << index);
            // The loop goes on to the other windows, but the false result makes PreMessageLoop
            // take them all down again.
            bResult = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_csWindows);
            m_lstWindows.push_back(spWnd);
            if (spWnd->GetSafeHwnd() != 0) {
                m_vecHandles.push_back(spWnd->GetSafeHwnd());
            }
        }
        ++index;
    }
    return bResult;
}

void CDisplayFeature::InvalidateAll()
{
    for (ombrix::WindowHandle hWnd : GetWindowHandles()) {
        // Only asks: the paint runs on the feature thread.
        ombrix::InvalidateWindowHandle(hWnd);
    }
}

void CDisplayFeature::InvalidateWindow(std::uint32_t index)
{
    ombrix::WindowHandle hWnd = 0;
    {
        std::lock_guard<std::mutex> lock(m_csWindows);
        // An index past the end asks for nothing. The handle is copied out so that the request is
        // made without the lock.
        if (index < m_vecHandles.size()) {
            hWnd = m_vecHandles[index];
        }
    }
    if (hWnd != 0) {
        ombrix::InvalidateWindowHandle(hWnd);
    }
}

std::shared_ptr<CDisplayFeatureWnd> CDisplayFeature::WindowAt(std::uint32_t index) const
{
    std::lock_guard<std::mutex> lock(m_csWindows);
    for (const auto& spWnd : m_lstWindows) {
        // Matched by m_nIndex. A window already destroyed still has its object in the list, so the
        // handle decides whether it is returned.
        if (spWnd->m_nIndex == static_cast<int>(index)) {
            return spWnd->GetSafeHwnd() != 0 ? spWnd : nullptr;
        }
    }
    return nullptr;
}

Rect CDisplayFeature::ClientRectOf(std::uint32_t index) const
{
    const auto spWnd = WindowAt(index);
    return spWnd ? spWnd->GetClientRect() : Rect{};
}

bool CDisplayFeature::PaintWindowPart(std::uint32_t index, const Rect& part)
{
    const auto spWnd = WindowAt(index);
    return spWnd && spWnd->PaintPart(part);
}

std::vector<ombrix::WindowHandle> CDisplayFeature::GetWindowHandles() const
{
    std::lock_guard<std::mutex> lock(m_csWindows);
    return m_vecHandles;
}

bool CDisplayFeature::OnBeforeStart()
{
    // An override that skips this base call gets no WM_DESKTOPSWITCH, and so no OnSwitchDesktop.
    return InstallDesktopSwitchHook();
}

bool CDisplayFeature::OnAfterEnd()
{
    RemoveDesktopSwitchHook();
    return true;
}

void CDisplayFeature::OnSwitchDesktop() {}

ombrix::wstring CDisplayFeature::GetName() const
{
    return u"DisplayFeature";
}

void CDisplayFeature::AdjustWindow(std::uint32_t, Rect&) const {}

bool CDisplayFeature::InstallDesktopSwitchHook()
{
    if (m_hWinEventHook == 0) {
        m_hWinEventHook = ombrix::platform::desktop::SetDesktopSwitchHook(WM_DESKTOPSWITCH);
    }
    // True even when the handle is still 0, so a missing hook does not stop the feature from
    // starting.
    return true;
}

void CDisplayFeature::RemoveDesktopSwitchHook()
{
    // Clearing the handle makes a second call do nothing, so both the failed start and OnAfterEnd
    // can come here.
    if (m_hWinEventHook != 0) {
        ombrix::platform::desktop::RemoveDesktopSwitchHook(m_hWinEventHook);
        m_hWinEventHook = 0;
    }
}

int CDisplayFeature::ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam, ombrix::LParam)
{
    // The message given to SetDesktopSwitchHook arrives here, on the thread and not on a window.
    // The result is 1 when handled, 0 for everything else.
    if (nMsg == WM_DESKTOPSWITCH) {
        OnMsgDesktopSwitch();
        return 1;
    }
    return 0;
}

void CDisplayFeature::OnMsgDesktopSwitch()
{
    // An exception from an override stops here and does not reach the message loop.
    try {
        OnSwitchDesktop();
    } OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::display_features
