#pragma once
// Windows as objects, in the manner the desktop code was written: a CWindow
// is created on a thread, gets its messages there through WindowProc and its
// virtual handlers, paints there, and is destroyed there (its destructor
// destroys it). Other threads only post to its handle or invalidate it.
//
// Child windows are drawn into their top-level window's surface: a paint of
// any window repaints its whole top-level window, parent before children,
// each clipped to its own rectangle. Mouse input goes to the deepest visible,
// enabled child under the pointer (or to the capture, but for the wheel);
// keys to the focus.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/OmbrixCanvas.h"
#include "platform/window/OmbrixPresentation.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/window/OmbrixWindowTypes.h"

namespace ombrix::platform::window {

struct WindowClass {
    std::string name;
    PointerShape cursor = PointerShape::Arrow;
    bool hasBackground = false;
    ColorRef background = 0;
};

// Registers a class once per process; false when the name is taken or
// empty. "Button" and "Static" exist from the start.
bool RegisterWindowClass(const WindowClass& windowClass);

class CWindowManager;

class CWindow {
public:
    CWindow();
    virtual ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    // A window of a registered class: a child (kWsChild) at rect in its
    // parent's client area, or a top-level window at rect on the screen.
    // Sends kWmCreate (OnCreate; -1 fails the creation). Shown at once with
    // kWsVisible.
    bool Create(const std::string& className, const wstring& text, std::uint32_t style, const Rect& rect,
                CWindow* parent, std::uint32_t id = 0, std::uint32_t exStyle = 0);
    // A window that only receives messages: never shown, no parent.
    bool CreateMessageOnly(const std::string& className = "Static");
    bool DestroyWindow();

    WindowHandle GetSafeHwnd() const { return m_hWindow; }
    static CWindow* FromHandle(WindowHandle window);  // a window of the calling thread, or null
    // A top-level window of the calling thread of that class (not a
    // message-only one), or null.
    static CWindow* FindWindow(const std::string& className);
    CWindow* GetParent() const { return m_pParent; }
    // Moves a child window under another window of the same thread, at the
    // same place in the new parent's client area; returns the old parent, or
    // null (nothing changed) for a top-level window, a parent that does not
    // exist or one inside the window itself.
    CWindow* SetParent(CWindow* parent);
    CWindow* GetTopLevel();
    const std::vector<CWindow*>& Children() const { return m_children; }
    std::uint32_t GetDlgCtrlID() const { return m_nId; }
    CWindow* GetDlgItem(std::uint32_t id) const;
    std::uint32_t GetStyle() const { return m_nStyle; }
    std::uint32_t GetExStyle() const { return m_nExStyle; }
    bool IsMessageOnly() const { return m_bMessageOnly; }
    const std::string& GetClassName() const { return m_class.name; }

    bool ShowWindow(int command);  // true when it was visible before
    // Visible itself and every parent too.
    bool IsWindowVisible() const;
    bool IsIconic() const;
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const { return (m_nStyle & kWsDisabled) == 0; }

    // In the parent's client area, or on the screen; a top-level window's
    // size is kept within what it answered to kWmGetMinMaxInfo.
    void MoveWindow(const Rect& rect);
    Rect GetWindowRect() const;         // on the screen
    Rect GetClientRect() const;         // (0, 0, width, height)
    Point ClientToScreen(Point p) const;
    void SetTopmost(bool topmost);
    void SetFullscreen(bool fullscreen);

    // The font the window draws its text with (kWmSetFont); null when none was set.
    void SetFont(const LogFont& font, bool redraw = true);
    const LogFont* GetFont() const { return m_bHasFont ? &m_font : nullptr; }
    // Text drawn in the window's font (12-pixel Sans without one).
    ombrix::platform::graphics::TextFormat GetTextFormat() const;

    void SetWindowText(const wstring& text);
    const wstring& GetWindowText() const { return m_strText; }

    // From any thread (a paint is queued for the owner).
    void Invalidate();
    // Paints this part of a top-level window at once, on its own thread, and
    // shows only that part: for a small change over a large picture (a
    // pointer that moved), where a whole paint would be wasted. False for a
    // child, or a window not shown.
    bool PaintPart(const Rect& part);

    CWindow* SetFocus();  // returns the window that had it
    static CWindow* GetFocus();
    void SetActiveWindow();
    void SetCapture();
    static void ReleaseCapture();
    static CWindow* GetCapture();
    // Leave tracking: one kWmMouseLeave when the pointer leaves this window
    // (at once when it is not over it). cancel stops it. False for a window
    // that does not exist.
    bool TrackMouseLeave(bool cancel = false);
    void SetCursor(PointerShape cursor);
    PointerShape GetCursor() const { return m_cursor; }

    // kWmTimer with wParam = id every intervalMs; a live id set again keeps it.
    std::uintptr_t SetTimer(std::uintptr_t id, std::uint32_t intervalMs)
    {
        return SetWindowTimer(m_hWindow, id, intervalMs);
    }
    bool KillTimer(std::uintptr_t id) { return KillWindowTimer(m_hWindow, id); }

    LResult SendMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
    bool PostMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0);

    // The monitor's DPI under the window's centre (96 when unknown).
    unsigned GetDpi() const;

    // Everything the window gets; the default calls the handlers below.
    virtual LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    // Called for each message the loop takes for this window or one of its
    // children, before it is dispatched; true consumes it.
    virtual bool PreTranslateMessage(const ThreadMessage& message);
    // Draws the client area; the canvas is clipped to it.
    virtual void OnPaint(ombrix::platform::graphics::CCanvas& canvas);
    // An owner-drawn child's drawing, reflected to it by its parent.
    virtual void DrawItem(DrawItemStruct& item);

protected:
    virtual LResult DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnMouseMove(WParam keys, Point point) {}
    virtual void OnMouseLeave() {}
    virtual void OnLButtonDown(WParam keys, Point point) {}
    virtual void OnLButtonUp(WParam keys, Point point) {}
    // The wheel, point on the screen; by default the parent's to take.
    virtual void OnMouseWheel(WParam keys, int delta, Point point);
    virtual void OnKeyDown(std::uint32_t vk) {}
    virtual void OnKeyUp(std::uint32_t vk) {}
    virtual void OnChar(wchar c) {}
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    virtual void OnTimer(std::uintptr_t id) {}
    virtual void OnSize(int width, int height) {}
    virtual void OnActivate(bool active) {}
    // A close request (the window manager's close button); destroys by default.
    virtual void OnClose();
    virtual bool OnCommand(WParam wParam, LParam lParam) { return false; }

private:
    friend class CWindowManager;
    class CLink;
    void PaintInto(cairo_t* cr, Point origin);
    Rect WithinLimits(const Rect& rect) const;

    WindowHandle m_hWindow = 0;
    std::shared_ptr<CLink> m_spLink;
    WindowClass m_class;
    CWindow* m_pParent = nullptr;
    std::vector<CWindow*> m_children;
    std::uint32_t m_nId = 0;
    std::uint32_t m_nStyle = 0;
    std::uint32_t m_nExStyle = 0;
    bool m_bMessageOnly = false;
    bool m_bMinimized = false;
    bool m_bFullscreen = false;
    Rect m_rect;  // in the parent's client area, or on the screen
    MinMaxInfo m_limits;  // of a top-level window
    wstring m_strText;
    LogFont m_font;
    bool m_bHasFont = false;
    PointerShape m_cursor = PointerShape::Arrow;
    std::unique_ptr<INativeWindow> m_spNative;
};

// The DPI of the monitor under the rectangle's centre (on the screen), as
// the calling thread's presentation tells it; 96 when unknown.
unsigned DpiAt(const Rect& screenRect);

// The calling thread's presentation (made by the factory on first use).
IPresentationBackend& GetPresentation();
// Puts a presentation in place for the calling thread; only while it has no
// top-level window. Returns it.
template <typename Backend>
Backend* UsePresentation(std::unique_ptr<Backend> backend);
IPresentationBackend* ReplacePresentation(std::unique_ptr<IPresentationBackend> backend);

// Runs the calling thread's loop without waiting: reads the presentation's
// events and handles every message that waits (through the message filter).
void PumpPendingMessages();
// Handles messages (waiting for them) until done() or the deadline; true
// when done() became true.
bool PumpMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);

template <typename Backend>
Backend* UsePresentation(std::unique_ptr<Backend> backend)
{
    Backend* raw = backend.get();
    return ReplacePresentation(std::move(backend)) ? raw : nullptr;
}

}  // namespace ombrix::platform::window

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::window::RegisterWindowClass;
using platform::window::WindowClass;
}  // namespace ombrix
