/*
 * Builds a tree of windows with handles, messages, focus and painting on top of a presentation
 * backend. Each thread has its own CWindowManager, which owns the backend, maps handles to CWindow
 * objects and holds the focus, capture, activation and hover state. A native event enters at
 * OnNative, is mostly posted to the queue, comes back through the thread's message filter and
 * PreTranslate, and ends in WindowProc, which calls the handlers. Painting goes the other way:
 * kWmPaint leads to Paint, which draws the whole tree from the top-level window into its surface
 * and presents it. Window classes, the backend factory and the window identity are shared by the
 * process and kept under mutexes.
 */
#include "platform/window/OmbrixWindow.h"

#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/logging/OmbrixLog.h"
#include "platform/window/OmbrixOffscreenPresentation.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::TextFormat;

namespace ombrix::platform::window {

namespace {

// A key read from the display goes to its top-level window; the control
// that has the focus when it is taken from the queue receives it.
void PostToTheFocus(WindowHandle top, std::uint32_t message, WParam wParam)
{
    // The target stays the top-level window for now; PreTranslate swaps in the focused control
    // when the message leaves the queue.
    ThreadMessage key{top, message, wParam, 0};
    key.toTheFocus = true;
    ombrix::PostMessage(key);
}

// The mutex guards m_classes, which every user-interface thread reads when it creates windows.
struct CClassRegistry {
    std::mutex m_mutex;
    std::map<std::string, WindowClass> m_classes;
};

CClassRegistry& Classes()
{
    // Allocated once and not freed, so the registry can still be used while threads and static
    // objects are being torn down.
    static auto* const registry = [] {
        auto* r = new CClassRegistry();
        r->m_classes["Button"] = WindowClass{"Button", PointerShape::Arrow, false, 0};
        r->m_classes["Static"] = WindowClass{"Static", PointerShape::Arrow, false, 0};
        return r;
    }();
    return *registry;
}

// Copies the class out under the lock, so the caller's copy does not depend on the registry
// afterwards. The output is untouched when the name is unknown.
bool FindClass(const std::string& name, WindowClass* found)
{
    CClassRegistry& registry = Classes();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    auto it = registry.m_classes.find(name);
    if (it == registry.m_classes.end()) {
        return false;
    }
    *found = it->second;
    return true;
}

std::mutex& FactoryMutex()
{
    // Not freed either, for the same reason as the class registry.
    static auto* const mutex = new std::mutex();
    return *mutex;
}

PresentationFactory& Factory()
{
    static auto* const factory = new PresentationFactory();
    return *factory;
}

}  // namespace

// ---- the window manager of a thread ------------------------------------------

class CWindowManager {
public:
    // One manager per thread, made on first use. A window must be created, used and destroyed on
    // the same thread, or it looks in a manager that does not know it.
    static CWindowManager& Current()
    {
        thread_local CWindowManager manager;
        return manager;
    }

    // Runs as the thread ends, when no loop runs any more: the loop's
    // descriptor and filter, kept by the thread's hooks, are left alone (the
    // hooks may already be gone).
    ~CWindowManager()
    {
        // Windows still alive lose their native windows before the backend goes.
        for (auto& entry : m_windows) {
            // Only the native part goes; the CWindow objects belong to others. A native window may
            // call its backend while being destroyed, as the offscreen one does.
            entry.second->m_spNative.reset();
        }
    }

    IPresentationBackend& Backend()
    {
        // Made on first need, so a thread with message-only windows alone need not open a display.
        if (!m_spBackend) {
            PresentationFactory factory;
            {
                // The factory is copied under the lock and called outside it, so it may take its
                // time or call SetPresentationFactory itself.
                std::lock_guard<std::mutex> lock(FactoryMutex());
                factory = Factory();
            }
            auto backend = factory ? factory() : nullptr;
            // An unset factory and one that returns null both lead to the default. Native windows
            // come from a backend, so there are none yet to make Install refuse.
            Install(backend ? std::move(backend) : CreateDefaultPresentation());
        }
        return *m_spBackend;
    }

    bool Install(std::unique_ptr<IPresentationBackend> backend)
    {
        // Existing native windows belong to the old backend, which cannot be destroyed under them.
        // Children and message-only windows have none and do not stand in the way.
        for (auto& entry : m_windows) {
            if (entry.second->m_spNative) {
                OMBRIX_LOG(2, "ombrix::CWindowManager - the presentation cannot change under a top-level window");
                return false;
            }
        }
        // The loop's callback holds a raw pointer to the old backend, so it has to leave the loop
        // before that backend is destroyed.
        if (m_nFd >= 0) {
            RemoveLoopDescriptor(m_nFd);
            m_nFd = -1;
        }
        m_spBackend = std::move(backend);
        // A null backend still drops the old one; the next call of Backend() makes a new one.
        if (!m_spBackend) {
            return false;
        }
        m_spBackend->SetEventSink([this](const NativeEvent& event) { OnNative(event); });
        m_nFd = m_spBackend->EventDescriptor();
        // A backend without a descriptor reports -1 and is not watched by the loop.
        if (m_nFd >= 0) {
            IPresentationBackend* raw = m_spBackend.get();
            AddLoopDescriptor(m_nFd, [raw] { raw->ProcessEvents(); });
        }
        SetThreadMessageFilter([this](const ThreadMessage& message) { return PreTranslate(message); });
        return true;
    }

    bool PreTranslate(const ThreadMessage& message)
    {
        // A click read in the same batch as the keys after it is handled
        // first: the control it gives the focus to takes those keys.
        if (message.toTheFocus) {
            CWindow* top = Find(message.window);
            // Works on a copy with the mark removed, so that the key is handled as an ordinary
            // message from here on.
            ThreadMessage routed = message;
            routed.toTheFocus = false;
            // Focus in another top-level window does not count: the key then stays with the window
            // the display sent it to.
            if (top && m_pFocus && m_pFocus->GetTopLevel() == top) {
                routed.window = m_pFocus->m_hWindow;
            }
            // The key is dispatched here because the message in the caller's hands still names the
            // top-level window. Returning true keeps it from being dispatched a second time.
            if (!PreTranslateFor(routed)) {
                DispatchMessage(routed);
            }
            return true;
        }
        return PreTranslateFor(message);
    }

    bool PreTranslateFor(const ThreadMessage& message)
    {
        // The target is asked first, then each ancestor in turn; the first to return true consumes
        // the message. A dialog can so catch keys meant for its controls.
        for (CWindow* w = Find(message.window); w; w = w->m_pParent) {
            if (w->PreTranslateMessage(message)) {
                return true;
            }
        }
        return false;
    }

    CWindow* Find(WindowHandle window) const
    {
        auto it = m_windows.find(window);
        return it == m_windows.end() ? nullptr : it->second;
    }

    // The deepest visible child at point (in w's client area); disabled
    // children take no mouse input, which then goes to the parent.
    CWindow* HitTest(CWindow* w, Point point) const
    {
        // Goes backwards because PaintInto draws children in list order, which leaves the last one
        // on top.
        for (auto it = w->m_children.rbegin(); it != w->m_children.rend(); ++it) {
            CWindow* child = *it;
            if ((child->m_nStyle & kWsVisible) && child->m_rect.Contains(point)) {
                // Stops at the first child hit, even a disabled one, so siblings beneath it get
                // nothing.
                if (!child->IsWindowEnabled()) {
                    return w;
                }
                // Child rectangles are relative to the parent: point (25, 40) in a child placed at
                // (20, 30) becomes (5, 10).
                return HitTest(child, Point{point.x - child->m_rect.left, point.y - child->m_rect.top});
            }
        }
        return w;
    }

    void SetUnderPointer(CWindow* target)
    {
        const WindowHandle under = target ? target->m_hWindow : 0;
        // The leave message is given once per request: tracking ends here, and the window must
        // call TrackMouseLeave again for the next one.
        if (m_hTracking != 0 && m_hTracking != under) {
            ombrix::PostMessage(m_hTracking, kWmMouseLeave, 0, 0);
            m_hTracking = 0;
        }
        m_hUnderPointer = under;
    }

    // Goes through screen coordinates because a capturing target may belong to another top-level
    // window. With the top at (100, 50) and a child at (20, 30) inside it, (25, 40) becomes (25 +
    // 100 - 120, 40 + 50 - 80) = (5, 10).
    Point ToClient(CWindow* target, CWindow* top, Point topPoint) const
    {
        const Rect topRect = top->GetWindowRect();
        const Point origin = target->ClientToScreen(Point{0, 0});
        return Point{topPoint.x + topRect.left - origin.x, topPoint.y + topRect.top - origin.y};
    }

    // Nothing more can be shown on this thread: its descriptor leaves the
    // loop, and the loop ends, as the program ends on a signal.
    void OnDisplayLost()
    {
        if (m_nFd >= 0) {
            RemoveLoopDescriptor(m_nFd);
            // Marks the descriptor as gone, so that a later Install does not remove it again.
            m_nFd = -1;
        }
        OMBRIX_LOG(2, "ombrix::CWindowManager - the display is gone: this thread's loop ends");
        PostQuitMessage(0);
    }

    void OnNative(const NativeEvent& event)
    {
        // Handled before the lookup, since this event carries window 0 and would be dropped as
        // unknown.
        if (event.kind == NativeEvent::Kind::DisplayLost) {
            OnDisplayLost();
            return;
        }
        CWindow* top = Find(event.window);
        // An event may still arrive for a window that has been destroyed in the meantime.
        if (!top) {
            return;
        }
        switch (event.kind) {
        case NativeEvent::Kind::PointerMove: {
            CWindow* target = m_pCapture ? m_pCapture : HitTest(top, event.point);
            // Hover follows what is really under the pointer even during a capture, while the
            // message and the cursor follow the capturing window.
            SetUnderPointer(HitTest(top, event.point));
            if (top->m_spNative) {
                top->m_spNative->SetCursor(target->m_cursor);
            }
            // Posted, not sent, so that mouse and key messages are handled in the order in which
            // they were read.
            ombrix::PostMessage(target->m_hWindow, kWmMouseMove, event.keys,
                                MakePointLParam(ToClient(target, top, event.point)));
            break;
        }
        case NativeEvent::Kind::ButtonDown:
        case NativeEvent::Kind::ButtonUp: {
            // Only the left and right buttons have messages; the rest are ignored.
            if (event.button != 1 && event.button != 3) {
                break;
            }
            CWindow* target = m_pCapture ? m_pCapture : HitTest(top, event.point);
            const bool down = event.kind == NativeEvent::Kind::ButtonDown;
            const std::uint32_t message =
                event.button == 1 ? (down ? kWmLButtonDown : kWmLButtonUp) : (down ? kWmRButtonDown : kWmRButtonUp);
            ombrix::PostMessage(target->m_hWindow, message, event.keys,
                                MakePointLParam(ToClient(target, top, event.point)));
            break;
        }
        case NativeEvent::Kind::Wheel: {
            // To the window under the pointer, as the desktop scrolls what
            // the pupil points at whatever holds the keyboard; a window that
            // takes no wheel hands it to its parent.
            CWindow* target = HitTest(top, event.point);
            // Unlike the other mouse messages, the wheel carries a screen point, so it can climb
            // from child to parent unchanged.
            const Rect topRect = top->GetWindowRect();
            ombrix::PostMessage(target->m_hWindow, kWmMouseWheel,
                                MakeWParam(static_cast<std::uint32_t>(event.keys), static_cast<std::uint32_t>(event.wheel)),
                                MakePointLParam(Point{event.point.x + topRect.left, event.point.y + topRect.top}));
            break;
        }
        case NativeEvent::Kind::PointerLeft:
            SetUnderPointer(nullptr);
            break;
        case NativeEvent::Kind::KeyDown:
        case NativeEvent::Kind::KeyUp:
            PostToTheFocus(top->m_hWindow, event.kind == NativeEvent::Kind::KeyDown ? kWmKeyDown : kWmKeyUp, event.vk);
            break;
        case NativeEvent::Kind::Text:
            // One message for each character unit, in the order of the text.
            for (wchar c : event.text) {
                PostToTheFocus(top->m_hWindow, kWmChar, c);
            }
            break;
        case NativeEvent::Kind::CloseRequest:
            ombrix::PostMessage(top->m_hWindow, kWmClose, 0, 0);
            break;
        case NativeEvent::Kind::Exposed:
            top->Invalidate();
            break;
        case NativeEvent::Kind::Moved: {
            // After MoveWindow m_rect already has the new size, so the backend's report of the
            // same change sends no second kWmSize.
            const bool resized =
                event.rect.Width() != top->m_rect.Width() || event.rect.Height() != top->m_rect.Height();
            // Stored directly, not through MoveWindow, which would send the rectangle back to the
            // native window.
            top->m_rect = event.rect;
            if (resized) {
                top->SendMessage(kWmSize, 0, MakePointLParam(Point{event.rect.Width(), event.rect.Height()}));
                top->Invalidate();
            }
            break;
        }
        case NativeEvent::Kind::Activated:
            Activate(top);
            break;
        case NativeEvent::Kind::Minimized:
            // Already iconic when we minimised it ourselves: no command then.
            if (!top->m_bMinimized) {
                // Set before the command is posted, so Paint refuses at once and a repeated report
                // posts nothing more.
                top->m_bMinimized = true;
                ombrix::PostMessage(top->m_hWindow, kWmSysCommand, kScMinimize, 0);
            }
            break;
        case NativeEvent::Kind::Restored:
            if (top->m_bMinimized) {
                top->m_bMinimized = false;
                // Paint did nothing while the window was minimized, so it has to be drawn afresh
                // now.
                top->Invalidate();
            }
            break;
        case NativeEvent::Kind::DisplayLost:
            break;
        case NativeEvent::Kind::Deactivated:
            if (m_pActive == top) {
                // Cleared before the message, so a handler that activates another window does not
                // have its choice overwritten.
                m_pActive = nullptr;
                top->SendMessage(kWmActivate, kWaInactive, 0);
            }
            break;
        }
    }

    void Activate(CWindow* top)
    {
        // Activation arrives twice when the program asks for it: once from SetActiveWindow and
        // once as the backend's Activated event. The second stops here.
        if (m_pActive == top) {
            return;
        }
        CWindow* old = m_pActive;
        // Set before either message goes out, so handlers already see the new state. The old
        // window hears first, then the new one.
        m_pActive = top;
        if (old) {
            old->SendMessage(kWmActivate, kWaInactive, 0);
        }
        top->SendMessage(kWmActivate, kWaActive, 0);
    }

    // The whole window, or only part of it.
    bool Paint(CWindow* top, const Rect* part = nullptr)
    {
        // False means nothing was drawn or presented, for a child, a hidden or a minimized window.
        if (!top->m_spNative || !top->IsWindowVisible() || top->m_bMinimized) {
            return false;
        }
        cairo_surface_t* surface = top->m_spNative->Surface();
        if (!surface) {
            return false;
        }
        // The surface is an image the backend shows only at Present: drawn
        // on directly, nothing half-painted is ever seen.
        cairo_t* cr = cairo_create(surface);
        if (part) {
            // The whole tree is still walked; the clip keeps pixels outside the part as they were.
            cairo_rectangle(cr, part->left, part->top, part->Width(), part->Height());
            cairo_clip(cr);
        }
        top->PaintInto(cr, Point{0, 0});
        // The drawing context is finished before the surface is presented.
        cairo_destroy(cr);
        if (part) {
            top->m_spNative->PresentPart(*part);
        } else {
            top->m_spNative->Present();
        }
        return true;
    }

    // Clears every reference this manager holds to the window. It compares handles, so it must run
    // before DestroyWindow sets m_hWindow to 0.
    void Forget(CWindow* w)
    {
        m_windows.erase(w->m_hWindow);
        if (m_pFocus == w) {
            m_pFocus = nullptr;
        }
        if (m_pCapture == w) {
            m_pCapture = nullptr;
        }
        if (m_pActive == w) {
            m_pActive = nullptr;
        }
        if (m_hTracking == w->m_hWindow) {
            m_hTracking = 0;
        }
        if (m_hUnderPointer == w->m_hWindow) {
            m_hUnderPointer = 0;
        }
    }

    std::unique_ptr<IPresentationBackend> m_spBackend;
    int m_nFd = -1;
    // Does not own the windows: Create adds an entry and Forget removes it.
    std::unordered_map<WindowHandle, CWindow*> m_windows;
    // Focus, capture and activation are plain pointers into m_windows, so Forget must reset them
    // when a window goes.
    CWindow* m_pFocus = nullptr;
    CWindow* m_pCapture = nullptr;
    CWindow* m_pActive = nullptr;
    // The window waiting for a kWmMouseLeave, or 0. Kept as a handle, like m_hUnderPointer, the
    // window last found under the pointer.
    WindowHandle m_hTracking = 0;
    WindowHandle m_hUnderPointer = 0;
};

// ---- the procedure that links a handle to its object -------------------------

class CWindow::CLink : public IWindowProcedure {
public:
    explicit CLink(CWindow* window) : m_pWindow(window) {}
    LResult HandleMessage(WindowHandle, std::uint32_t message, WParam wParam, LParam lParam) override
    {
        try {
            // The pointer is null once the window is destroyed, and a message that still arrives
            // then yields 0. An exception thrown by a handler also ends here with 0.
            return m_pWindow ? m_pWindow->WindowProc(message, wParam, lParam) : 0;
        } OMBRIX_CATCH_ALL(return 0;)
    }
    CWindow* m_pWindow;
};

// ---- CWindow -----------------------------------------------------------------

bool RegisterWindowClass(const WindowClass& windowClass)
{
    if (windowClass.name.empty()) {
        return false;
    }
    CClassRegistry& registry = Classes();
    std::lock_guard<std::mutex> lock(registry.m_mutex);
    // The first registration of a name stays; a second returns false and changes nothing, which
    // also protects the built-in "Button" and "Static".
    return registry.m_classes.emplace(windowClass.name, windowClass).second;
}

CWindow::CWindow() = default;

CWindow::~CWindow()
{
    // The derived part is already gone here, so kWmDestroy reaches CWindow's own handlers and not
    // an override. A class that relies on its OnDestroy has to be destroyed explicitly earlier.
    DestroyWindow();
}

bool CWindow::Create(const std::string& className, const wstring& text, std::uint32_t style, const Rect& rect,
                     CWindow* parent, std::uint32_t id, std::uint32_t exStyle)
{
    // One object holds one window at a time; it can be created again after DestroyWindow.
    if (m_hWindow != 0) {
        return false;
    }
    if (!FindClass(className, &m_class)) {
        OMBRIX_LOG(3, "ombrix::CWindow::Create - unknown window class \"" << className << "\"");
        return false;
    }
    // A child paints into its parent's surface and is placed relative to it, so a parent without a
    // window or a message-only one will not do.
    if ((style & kWsChild) && (!parent || parent->m_hWindow == 0 || parent->m_bMessageOnly)) {
        OMBRIX_LOG(3, "ombrix::CWindow::Create - a child window needs a parent");
        return false;
    }
    CWindowManager& manager = CWindowManager::Current();
    m_spLink = std::make_shared<CLink>(this);
    m_hWindow = CreateWindowHandle(m_spLink);
    // The visible bit is held back until ShowWindow at the end, so nothing is shown or painted
    // while the window is still being set up.
    m_nStyle = style & ~kWsVisible;
    m_nExStyle = exStyle;
    m_nId = id;
    m_rect = rect;
    m_strText = text;
    m_cursor = m_class.cursor;
    // Registered before the first message, so that FromHandle already works inside OnCreate.
    manager.m_windows[m_hWindow] = this;
    if (style & kWsChild) {
        m_pParent = parent;
        parent->m_children.push_back(this);
    } else {
        NativeWindowOptions options;
        options.rect = rect;
        options.title = text;
        options.topmost = (exStyle & kWsExTopmost) != 0;
        options.covering = (exStyle & kWsExCovering) != 0;
        options.activate = (exStyle & kWsExNoActivate) == 0;
        m_spNative = manager.Backend().CreateNativeWindow(m_hWindow, options);
        if (!m_spNative) {
            OMBRIX_LOG(3, "ombrix::CWindow::Create - no native window");
            // Undoes the handle and the registration above. It sends kWmDestroy too, so OnDestroy
            // can run without an OnCreate before it.
            DestroyWindow();
            return false;
        }
    }
    // A handler that returns -1 from OnCreate refuses the window.
    if (SendMessage(kWmCreate) == -1) {
        DestroyWindow();
        return false;
    }
    if (m_spNative) {
        MinMaxInfo limits;
        // The handler fills the limits through the pointer; what it leaves alone keeps the
        // struct's defaults.
        SendMessage(kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&limits));
        // Forces 0 <= minimum <= maximum, because std::clamp in WithinLimits is undefined when its
        // lower bound is above the upper. A minimum of 300 with a maximum of 200 becomes 300 for
        // both.
        limits.minTrackSize.cx = std::max(0, limits.minTrackSize.cx);
        limits.minTrackSize.cy = std::max(0, limits.minTrackSize.cy);
        limits.maxTrackSize.cx = std::max(limits.minTrackSize.cx, limits.maxTrackSize.cx);
        limits.maxTrackSize.cy = std::max(limits.minTrackSize.cy, limits.maxTrackSize.cy);
        m_limits = limits;
        const MinMaxInfo unlimited;
        // The backend hears of limits only when they differ from the defaults.
        if (!(limits.minTrackSize == unlimited.minTrackSize) || !(limits.maxTrackSize == unlimited.maxTrackSize)) {
            m_spNative->SetSizeLimits(limits.minTrackSize, limits.maxTrackSize);
        }
        // The native window was made with the requested rectangle, before the limits were known,
        // so it may need correcting now.
        if (const Rect within = WithinLimits(m_rect); !(within == m_rect)) {
            MoveWindow(within);
        }
    }
    if (style & kWsVisible) {
        ShowWindow(kSwShow);
    }
    return true;
}

bool CWindow::CreateMessageOnly(const std::string& className)
{
    // Such a window has a handle and receives messages but has no native window, no parent and no
    // place on the screen. The result of OnCreate is not looked at here.
    if (m_hWindow != 0 || !FindClass(className, &m_class)) {
        return false;
    }
    m_spLink = std::make_shared<CLink>(this);
    m_hWindow = CreateWindowHandle(m_spLink);
    m_bMessageOnly = true;
    CWindowManager::Current().m_windows[m_hWindow] = this;
    SendMessage(kWmCreate);
    return true;
}

bool CWindow::DestroyWindow()
{
    // A second call does nothing, so a window that closed itself can still be deleted in the
    // normal way.
    if (m_hWindow == 0) {
        return false;
    }
    // Sent while the children and the handle still exist, so the handler can use them.
    SendMessage(kWmDestroy);
    // A copy, because each child erases itself from m_children as it is destroyed.
    const auto children = m_children;
    for (CWindow* child : children) {
        child->DestroyWindow();
    }
    if (m_pParent) {
        auto& siblings = m_pParent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        // The area a visible child covered has to be drawn again by its parent.
        if (m_nStyle & kWsVisible) {
            m_pParent->Invalidate();
        }
        m_pParent = nullptr;
    }
    CWindowManager::Current().Forget(this);
    // Goes after the children and Forget, so the manager no longer finds this window while its
    // native part is being destroyed.
    m_spNative.reset();
    // Whoever still holds the link sees null from now on instead of a pointer to a dead window.
    m_spLink->m_pWindow = nullptr;
    DestroyWindowHandle(m_hWindow);
    m_hWindow = 0;
    m_spLink.reset();
    return true;
}

CWindow* CWindow::FindWindow(const std::string& className)
{
    // Searches this thread's top-level windows only. The map has no order, so with several of the
    // same class any one of them may be returned.
    for (const auto& entry : CWindowManager::Current().m_windows) {
        CWindow* w = entry.second;
        if (!w->m_pParent && !w->m_bMessageOnly && w->m_class.name == className) {
            return w;
        }
    }
    return nullptr;
}

CWindow* CWindow::FromHandle(WindowHandle window)
{
    return CWindowManager::Current().Find(window);
}

CWindow* CWindow::GetTopLevel()
{
    CWindow* w = this;
    while (w->m_pParent) {
        w = w->m_pParent;
    }
    return w;
}

CWindow* CWindow::SetParent(CWindow* parent)
{
    // Works for children alone: a top-level window has no parent to leave and cannot become a
    // child this way. Both windows must belong to the same thread.
    if (m_hWindow == 0 || !m_pParent || !parent || parent->m_hWindow == 0 || parent->m_bMessageOnly ||
        GetWindowThread(parent->m_hWindow) != GetWindowThread(m_hWindow)) {
        return nullptr;
    }
    // Refuses the window itself or one of its descendants as parent, which would close the tree
    // into a ring and make the walks up to the top endless.
    for (const CWindow* w = parent; w; w = w->m_pParent) {
        if (w == this) {
            return nullptr;
        }
    }
    CWindow* old = m_pParent;
    if (old == parent) {
        return old;
    }
    auto& siblings = old->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    old->Invalidate();
    m_pParent = parent;
    // Added last, so it lies above its new siblings. m_rect is kept and now counts from the new
    // parent's corner.
    parent->m_children.push_back(this);
    Invalidate();
    return old;
}

CWindow* CWindow::GetDlgItem(std::uint32_t id) const
{
    // Looks at direct children only and returns the first with this id.
    for (CWindow* child : m_children) {
        if (child->m_nId == id) {
            return child;
        }
    }
    return nullptr;
}

bool CWindow::ShowWindow(int command)
{
    const bool wasVisible = (m_nStyle & kWsVisible) != 0;
    if (m_hWindow == 0 || m_bMessageOnly) {
        return wasVisible;
    }
    const bool show = command != kSwHide;
    // A minimized window keeps its kWsVisible bit; m_bMinimized is what stops its painting.
    const bool minimize = command == kSwMinimize || command == kSwShowMinimized;
    if (show) {
        m_nStyle |= kWsVisible;
    } else {
        m_nStyle &= ~kWsVisible;
    }
    // Every command other than the two minimizing ones clears the flag, hiding included.
    m_bMinimized = minimize;
    if (m_spNative) {
        // A minimised window is taken off the screen; no paint reaches it.
        m_spNative->Show(show && !minimize);
        // Activation can be declined for one call by the command, or for good by the window's
        // extended style.
        if (show && !minimize && command != kSwShowNoActivate && !(m_nExStyle & kWsExNoActivate)) {
            SetActiveWindow();
        }
    }
    // Minimizing a visible window leaves show equal to wasVisible, so no kWmShowWindow is sent for
    // it.
    if (wasVisible != show) {
        SendMessage(kWmShowWindow, show ? 1 : 0, 0);
    }
    // Uncovers what lay beneath a child that has just been hidden.
    if (m_pParent && wasVisible && !show) {
        m_pParent->Invalidate();
    }
    Invalidate();
    return wasVisible;
}

bool CWindow::IsWindowVisible() const
{
    if (m_hWindow == 0) {
        return false;
    }
    // A window counts as visible only when all its ancestors are: a shown control in a hidden
    // dialog gives false.
    for (const CWindow* w = this; w; w = w->m_pParent) {
        if (!(w->m_nStyle & kWsVisible)) {
            return false;
        }
    }
    return true;
}

bool CWindow::IsIconic() const
{
    return m_bMinimized;
}

void CWindow::EnableWindow(bool enable)
{
    // Read before the bit changes, so that kWmEnable goes out only on a real change.
    const bool was = IsWindowEnabled();
    if (enable) {
        m_nStyle &= ~kWsDisabled;
    } else {
        m_nStyle |= kWsDisabled;
    }
    if (was != enable) {
        SendMessage(kWmEnable, enable ? 1 : 0, 0);
        Invalidate();
    }
}

Rect CWindow::WithinLimits(const Rect& rect) const
{
    if (m_pParent) {
        return rect;
    }
    // The top left corner stays and the far edges move. With a minimum of 640 x 480, a 400 x 300
    // rectangle at (10, 10) becomes (10, 10, 650, 490).
    const int width = std::clamp(rect.Width(), m_limits.minTrackSize.cx, m_limits.maxTrackSize.cx);
    const int height = std::clamp(rect.Height(), m_limits.minTrackSize.cy, m_limits.maxTrackSize.cy);
    return Rect{rect.left, rect.top, rect.left + width, rect.top + height};
}

void CWindow::MoveWindow(const Rect& requested)
{
    const Rect rect = m_spNative ? WithinLimits(requested) : requested;
    const bool resized = rect.Width() != m_rect.Width() || rect.Height() != m_rect.Height();
    // The parent redraws both the old place and the new one, since a paint covers the whole
    // top-level window.
    if (m_pParent) {
        m_pParent->Invalidate();
    }
    // Stored before the messages, so their handlers read the new rectangle.
    m_rect = rect;
    if (m_spNative) {
        m_spNative->SetRect(rect);
    }
    // Sent for every call, even one that changes nothing; kWmSize follows only for a new size.
    SendMessage(kWmWindowPosChanged, 0, 0);
    if (resized) {
        SendMessage(kWmSize, 0, MakePointLParam(Point{rect.Width(), rect.Height()}));
    }
    Invalidate();
}

Rect CWindow::GetWindowRect() const
{
    if (!m_pParent) {
        return m_rect;
    }
    // m_rect is relative to the parent's client area, so the parent chain supplies the screen
    // offset.
    const Point origin = m_pParent->ClientToScreen(Point{m_rect.left, m_rect.top});
    return Rect{origin.x, origin.y, origin.x + m_rect.Width(), origin.y + m_rect.Height()};
}

Rect CWindow::GetClientRect() const
{
    return Rect{0, 0, m_rect.Width(), m_rect.Height()};
}

Point CWindow::ClientToScreen(Point p) const
{
    // Adds one offset per level: (5, 10) in a child at (20, 30) of a window at (100, 50) gives
    // (125, 90).
    const Point moved{p.x + m_rect.left, p.y + m_rect.top};
    return m_pParent ? m_pParent->ClientToScreen(moved) : moved;
}

void CWindow::SetTopmost(bool topmost)
{
    if (topmost) {
        m_nExStyle |= kWsExTopmost;
    } else {
        m_nExStyle &= ~kWsExTopmost;
    }
    if (m_spNative) {
        m_spNative->SetTopmost(topmost);
    }
}

void CWindow::SetFullscreen(bool fullscreen)
{
    m_bFullscreen = fullscreen;
    if (m_spNative) {
        m_spNative->SetFullscreen(fullscreen);
    }
}

void CWindow::SetWindowText(const wstring& text)
{
    m_strText = text;
    if (m_spNative) {
        m_spNative->SetTitle(text);
    }
    Invalidate();
}

bool CWindow::PaintPart(const Rect& part)
{
    // Paints right away instead of waiting for kWmPaint. The part is in client coordinates and is
    // cut to the window; a child, or a part wholly outside, gives false.
    const Rect visible = part.Intersect(GetClientRect());
    if (m_pParent || visible.IsEmpty()) {
        return false;
    }
    return CWindowManager::Current().Paint(this, &visible);
}

void CWindow::Invalidate()
{
    // Without a handle there is nothing to mark, so setters may call this before the window is
    // created.
    if (m_hWindow != 0) {
        InvalidateWindowHandle(m_hWindow);
    }
}

CWindow* CWindow::SetFocus()
{
    CWindowManager& manager = CWindowManager::Current();
    CWindow* old = manager.m_pFocus;
    // Calling it on the window that already has the focus sends no messages.
    if (old == this || m_hWindow == 0) {
        return old;
    }
    // Set before the messages, so both handlers see the new owner. The order is kill focus on the
    // old window, activation of the top-level window, then set focus here.
    manager.m_pFocus = this;
    if (old) {
        old->SendMessage(kWmKillFocus, m_hWindow, 0);
    }
    GetTopLevel()->SetActiveWindow();
    SendMessage(kWmSetFocus, old ? old->m_hWindow : 0, 0);
    return old;
}

CWindow* CWindow::GetFocus()
{
    return CWindowManager::Current().m_pFocus;
}

void CWindow::SetActiveWindow()
{
    CWindow* top = GetTopLevel();
    // The backend is asked first and the manager's own state follows at once, without waiting for
    // the backend to report the activation.
    if (top->m_spNative) {
        top->m_spNative->Activate();
    }
    CWindowManager::Current().Activate(top);
}

void CWindow::SetCapture()
{
    // While set, moves and button events go to this window wherever the pointer is. The setting
    // lasts until ReleaseCapture, another SetCapture or the window's destruction.
    CWindowManager::Current().m_pCapture = this;
}

void CWindow::ReleaseCapture()
{
    CWindowManager::Current().m_pCapture = nullptr;
}

CWindow* CWindow::GetCapture()
{
    return CWindowManager::Current().m_pCapture;
}

bool CWindow::TrackMouseLeave(bool cancel)
{
    if (m_hWindow == 0) {
        return false;
    }
    CWindowManager& manager = CWindowManager::Current();
    if (cancel) {
        if (manager.m_hTracking == m_hWindow) {
            manager.m_hTracking = 0;
        }
        return true;
    }
    // The pointer has already gone, so no later move would trigger the message; it is posted
    // straight away.
    if (manager.m_hUnderPointer != m_hWindow) {
        return PostMessage(kWmMouseLeave);
    }
    manager.m_hTracking = m_hWindow;
    return true;
}

void CWindow::SetCursor(PointerShape cursor)
{
    m_cursor = cursor;
    CWindowManager& manager = CWindowManager::Current();
    CWindow* top = GetTopLevel();
    // The native cursor changes now only if the pointer is on this window; otherwise the next
    // PointerMove over it applies the stored shape.
    if (manager.m_hUnderPointer == m_hWindow && top->m_spNative) {
        top->m_spNative->SetCursor(cursor);
    }
}

LResult CWindow::SendMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    return ombrix::SendMessage(m_hWindow, message, wParam, lParam);
}

bool CWindow::PostMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    return ombrix::PostMessage(m_hWindow, message, wParam, lParam);
}

unsigned CWindow::GetDpi() const
{
    return DpiAt(GetWindowRect());
}

unsigned DpiAt(const Rect& screenRect)
{
    // The monitor that holds the centre decides. A window from x = 1800 to 2100 has its centre at
    // 1950 and belongs to the monitor that starts at 1920.
    const Point centre{screenRect.left + screenRect.Width() / 2, screenRect.top + screenRect.Height() / 2};
    for (const auto& monitor : CWindowManager::Current().Backend().Monitors()) {
        if (monitor.rect.Contains(centre)) {
            return monitor.dpi != 0 ? monitor.dpi : 96;
        }
    }
    // A centre on no monitor, as for a window pushed off the screen, falls back to 96 like a
    // monitor with a dpi of 0.
    return 96;
}

LResult CWindow::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case kWmCreate:
        return OnCreate();
    case kWmDestroy:
        OnDestroy();
        return 0;
    case kWmMouseMove:
        OnMouseMove(wParam, PointFromLParam(lParam));
        return 0;
    case kWmMouseLeave:
        OnMouseLeave();
        return 0;
    case kWmLButtonDown:
        OnLButtonDown(wParam, PointFromLParam(lParam));
        return 0;
    case kWmLButtonUp:
        OnLButtonUp(wParam, PointFromLParam(lParam));
        return 0;
    case kWmMouseWheel:
        // The high word is signed: 0xFF88 becomes -120 through the 16-bit cast, where the plain
        // value would be 65416.
        OnMouseWheel(wParam & 0xFFFF, static_cast<std::int16_t>((wParam >> 16) & 0xFFFF), PointFromLParam(lParam));
        return 0;
    case kWmKeyDown:
        OnKeyDown(static_cast<std::uint32_t>(wParam));
        return 0;
    case kWmKeyUp:
        OnKeyUp(static_cast<std::uint32_t>(wParam));
        return 0;
    case kWmChar:
        OnChar(static_cast<wchar>(wParam));
        return 0;
    case kWmSetFocus:
        OnSetFocus();
        return 0;
    case kWmKillFocus:
        OnKillFocus();
        return 0;
    case kWmTimer:
        OnTimer(wParam);
        return 0;
    case kWmSize: {
        // Width and height travel packed the way a point does.
        const Point size = PointFromLParam(lParam);
        OnSize(size.x, size.y);
        return 0;
    }
    case kWmActivate:
        OnActivate(wParam != kWaInactive);
        return 0;
    case kWmClose:
        OnClose();
        return 0;
    case kWmCommand:
        return OnCommand(wParam, lParam) ? 0 : DefWindowProc(message, wParam, lParam);
    case kWmSetFont:
        if (const auto* font = reinterpret_cast<const LogFont*>(wParam)) {
            // The font is copied, so the sender's LogFont need only live until the message has
            // been handled.
            m_font = *font;
            m_bHasFont = true;
            if (lParam != 0) {
                Invalidate();
            }
        }
        return 0;
    case kWmGetFont:
        // Hands out the address of the member, which holds as long as this object does; a later
        // kWmSetFont changes what it points to. Gives 0 when no font was set.
        return m_bHasFont ? reinterpret_cast<LResult>(&m_font) : 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

void CWindow::SetFont(const LogFont& font, bool redraw)
{
    // Passes the address of the caller's font, so this has to be sent and cannot be posted.
    SendMessage(kWmSetFont, reinterpret_cast<WParam>(&font), redraw ? 1 : 0);
}

TextFormat CWindow::GetTextFormat() const
{
    TextFormat format;
    if (m_bHasFont) {
        format.family = m_font.face;
        // The sign of the height is dropped, so -16 and 16 both give 16 pixels, and 0 gives 12.
        format.pixelSize = m_font.height < 0 ? -m_font.height : (m_font.height > 0 ? m_font.height : 12);
        format.bold = m_font.bold;
    }
    return format;
}

LResult CWindow::DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case kWmPaint:
        // A child has no surface of its own, so a paint message for it redraws the whole window it
        // lies in.
        CWindowManager::Current().Paint(GetTopLevel());
        return 0;
    case kWmDrawItem: {
        auto* item = reinterpret_cast<DrawItemStruct*>(lParam);
        // An owner-drawn control asks its parent to draw it; by default the parent hands the
        // request back to the control's own DrawItem. The answer 1 means it was drawn.
        CWindow* child = item ? FromHandle(item->window) : nullptr;
        if (child) {
            child->DrawItem(*item);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

bool CWindow::PreTranslateMessage(const ThreadMessage&)
{
    return false;
}

void CWindow::OnMouseWheel(WParam keys, int delta, Point point)
{
    // Climbs one parent at a time until an override deals with it, and ends at the top-level
    // window.
    if (m_pParent) {
        m_pParent->SendMessage(kWmMouseWheel,
                               MakeWParam(static_cast<std::uint32_t>(keys), static_cast<std::uint32_t>(delta)),
                               MakePointLParam(point));
    }
}

void CWindow::OnPaint(CCanvas&) {}

void CWindow::DrawItem(DrawItemStruct&) {}

void CWindow::OnClose()
{
    // Ends the window but not the object, whose owner still has to delete it.
    DestroyWindow();
}

void CWindow::PaintInto(cairo_t* cr, Point origin)
{
    // Skips the children as well, whatever their own style says.
    if (!(m_nStyle & kWsVisible)) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    // Each level clips inside the clip of its parent, so a child cannot draw beyond the window
    // that contains it.
    cairo_rectangle(cr, 0, 0, m_rect.Width(), m_rect.Height());
    cairo_clip(cr);
    {
        CCanvas canvas(cr);
        // The background goes first, beneath what OnPaint draws; a class without one shows what
        // the parent painted there.
        if (m_class.hasBackground) {
            canvas.FillRect(GetClientRect(), m_class.background);
        }
        try {
            // An exception in one window's OnPaint is held here, so its children and the rest of
            // the tree are still painted and the restore below still runs.
            OnPaint(canvas);
        } OMBRIX_CATCH_ALL()
    }
    // Iterates over a copy, so a paint handler that adds or removes windows does not break the
    // loop.
    const auto children = m_children;
    for (CWindow* child : children) {
        child->PaintInto(cr, Point{child->m_rect.left, child->m_rect.top});
    }
    cairo_restore(cr);
}

// ---- presentation and pumping ------------------------------------------------

namespace {

std::mutex& IdentityMutex()
{
    static auto* const mutex = new std::mutex();
    return *mutex;
}

WindowIdentity& Identity()
{
    static auto* const identity = [] {
        auto* made = new WindowIdentity();
        // The C library's short name of the running program, used until SetWindowIdentity gives
        // another.
        made->className = program_invocation_short_name;
        return made;
    }();
    return *identity;
}

}  // namespace

void SetWindowIdentity(WindowIdentity identity)
{
    if (identity.className.empty()) {
        identity.className = program_invocation_short_name;
    }
    std::lock_guard<std::mutex> lock(IdentityMutex());
    Identity() = std::move(identity);
}

WindowIdentity GetWindowIdentity()
{
    // Returned as a copy made under the lock, so another thread may set a new identity meanwhile.
    std::lock_guard<std::mutex> lock(IdentityMutex());
    return Identity();
}

bool SetIdentityIcon(WindowIdentity& identity, cairo_surface_t* picture)
{
    // Only image surfaces have pixels in memory that can be read directly.
    if (!picture || cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    const cairo_format_t format = cairo_image_surface_get_format(picture);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || width <= 0 || height <= 0) {
        return false;
    }
    // Brings pending drawing into the pixels before they are read.
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < width; ++x) {
            const bool opaque = format == CAIRO_FORMAT_RGB24;
            // The top byte of an RGB24 pixel is undefined, so it is masked off and full opacity is
            // put in its place.
            std::uint32_t pixel = opaque ? row[x] & 0xFFFFFF : row[x];
            const std::uint32_t alpha = opaque ? 0xFF : pixel >> 24;
            // Fully transparent pixels become 0, which also avoids a division by zero below.
            if (alpha == 0) {
                pixel = 0;
            } else if (alpha < 0xFF) {
                // cairo's pixels are premultiplied; the desktop's are not.
                auto channel = [&](int shift) {
                    // Divides by alpha with rounding: at alpha 128 a stored 64 becomes (64 * 255 +
                    // 64) / 128 = 128. The cap keeps a channel larger than its alpha from spilling
                    // into the next one.
                    return std::min<std::uint32_t>(0xFF, (((pixel >> shift) & 0xFF) * 0xFF + alpha / 2) / alpha)
                           << shift;
                };
                pixel = alpha << 24 | channel(16) | channel(8) | channel(0);
            }
            // Gives opaque pixels their alpha of 0xFF; for translucent ones the bits are already
            // there.
            pixels.push_back(pixel | alpha << 24);
        }
    }
    // The identity changes only once every check has passed, so on false it still has its earlier
    // icon.
    identity.iconWidth = width;
    identity.iconHeight = height;
    identity.iconPixels = std::move(pixels);
    return true;
}

void SetPresentationFactory(PresentationFactory factory)
{
    // Threads that already have a backend keep it; the factory is asked when a thread first needs
    // one.
    std::lock_guard<std::mutex> lock(FactoryMutex());
    Factory() = std::move(factory);
}

std::unique_ptr<IPresentationBackend> CreateDefaultPresentation()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset. The Wayland variable is consulted only when there is no X
    // display to try.
    if (display && *display) {
        if (auto x11 = CreateX11Presentation(display)) {
            return x11;
        }
        OMBRIX_LOG(2, "ombrix::CreateDefaultPresentation - the display \"" << display
                                                                         << "\" does not open: windows stay offscreen");
    } else if (wayland && *wayland) {
        // Once per process, since every new user-interface thread can come through here.
        static std::once_flag once;
        std::call_once(once, [] {
            OMBRIX_LOG(1, "ombrix::CreateDefaultPresentation - a Wayland session without X11: covering windows, "
                          "capture and input grabs are not available; windows stay offscreen");
        });
    }
    return std::make_unique<COffscreenPresentation>();
}

IPresentationBackend& GetPresentation()
{
    return CWindowManager::Current().Backend();
}

IPresentationBackend* ReplacePresentation(std::unique_ptr<IPresentationBackend> backend)
{
    CWindowManager& manager = CWindowManager::Current();
    // Taken before the move empties the pointer. The result is null when the backend was null or
    // the change was refused.
    IPresentationBackend* raw = backend.get();
    return manager.Install(std::move(backend)) ? raw : nullptr;
}

void PumpPendingMessages()
{
    // Turns waiting native events into messages first, so that the loop below handles them in the
    // same call.
    CWindowManager::Current().Backend().ProcessEvents();
    ThreadMessage message;
    while (PeekMessage(&message, true)) {
        // A message taken by the filter counts as handled, as with keys that PreTranslate has
        // already dispatched to the focus.
        if (FilterThreadMessage(message)) {
            continue;
        }
        if (message.window != 0) {
            DispatchMessage(message);
        } else if (message.deleter) {
            // A message without a window has no procedure to receive its lParam, so what it
            // carries is released here.
            message.deleter(message.lParam);
        }
    }
}

bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    IPresentationBackend& backend = CWindowManager::Current().Backend();
    for (;;) {
        PumpPendingMessages();
        // Checked after a pump and before the deadline, so even a deadline of zero pumps once and
        // can succeed.
        if (done()) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // Events read into the library's buffer meanwhile become messages now,
        // so that the wait below does not sit on them.
        backend.ProcessEvents();
        pollfd fd{backend.EventDescriptor(), POLLIN, 0};
        // Sleeps at most for the time left. Without a descriptor the count is 0, and only the
        // queue or the timeout ends the wait.
        WaitForQueueOrDescriptors(&fd, fd.fd >= 0 ? 1 : 0, static_cast<std::uint32_t>(left));
    }
}

}  // namespace ombrix::platform::window
