#pragma once
// Where top-level windows appear: X11 windows when a display is open, cairo
// image surfaces otherwise (and in tests). The window system talks to one
// backend per user-interface thread through these interfaces; a backend
// reports input and window-manager requests as native events on that thread.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/OmbrixGeometry.h"
#include "platform/base/OmbrixText.h"
#include "platform/window/OmbrixWindowTypes.h"

namespace ombrix::platform::window {

struct MonitorInfo {
    Rect rect;
    unsigned dpi = 96;
    bool primary = false;
    std::string name;
};

struct NativeWindowOptions {
    Rect rect;  // on the screen
    wstring title;
    bool topmost = false;
    bool covering = false;  // placed by us alone, above the window manager's windows
    bool activate = true;
};

struct NativeEvent {
    enum class Kind {
        PointerMove,
        ButtonDown,
        ButtonUp,
        Wheel,
        PointerLeft,
        KeyDown,
        KeyUp,
        Text,
        CloseRequest,
        Exposed,
        Moved,
        Activated,    // the window got the keyboard focus
        Deactivated,  // and lost it
        Minimized,    // the window manager iconified it (into its task list)
        Restored,     // and gave it back
        DisplayLost,  // the connection to the display broke (window 0)
    };
    Kind kind = Kind::PointerMove;
    WindowHandle window = 0;  // the top-level window
    Point point;              // in that window's client area
    int button = 1;           // 1 left, 2 middle, 3 right
    int wheel = 0;            // in wheel deltas, positive away from the user
    WParam keys = 0;          // mouse keys and modifiers
    std::uint32_t vk = 0;
    wstring text;
    Rect rect;  // Moved: the new rectangle on the screen
};

class INativeWindow {
public:
    virtual ~INativeWindow() = default;
    virtual void SetRect(const Rect& screenRect) = 0;
    virtual void Show(bool shown) = 0;
    virtual void SetTopmost(bool topmost) = 0;
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void SetTitle(const wstring& title) = 0;
    virtual void SetCursor(PointerShape cursor) = 0;
    // The smallest and largest size the user may give the window.
    virtual void SetSizeLimits(const Size& minimum, const Size& maximum) {}
    virtual void Activate() = 0;
    // What a paint draws on, the window's size; valid until the next SetRect.
    virtual cairo_surface_t* Surface() = 0;
    // Shows what was drawn on the surface.
    virtual void Present() = 0;
    // Shows only this part of it (window coordinates); the rest of the window
    // keeps what it showed.
    virtual void PresentPart(const Rect& part) { Present(); }
};

class IPresentationBackend {
public:
    virtual ~IPresentationBackend() = default;
    virtual const char* Name() const = 0;
    virtual std::vector<MonitorInfo> Monitors() = 0;
    virtual std::unique_ptr<INativeWindow> CreateNativeWindow(WindowHandle window,
                                                              const NativeWindowOptions& options) = 0;
    // Where native events go; called on the backend's thread.
    virtual void SetEventSink(std::function<void(const NativeEvent&)> sink) = 0;
    // A descriptor that is readable when events wait, or -1.
    virtual int EventDescriptor() const = 0;
    // Reports every event that waits, without waiting.
    virtual void ProcessEvents() = 0;
    // Returns once what this thread's windows presented is on the screen (a
    // present only sends it on its way); for whoever reads the screen back.
    virtual void AwaitPresented() {}
};

// What the desktop knows every top-level window of the process by: its class
// (the window manager's and task lists' grouping) and its picture. The
// picture is width x height ARGB pixels, not premultiplied, row by row; none
// when empty. Without a class set, the program's own name is taken.
struct WindowIdentity {
    std::string className;
    int iconWidth = 0;
    int iconHeight = 0;
    std::vector<std::uint32_t> iconPixels;
};
// Process-wide; windows made afterwards carry it.
void SetWindowIdentity(WindowIdentity identity);
WindowIdentity GetWindowIdentity();
// The picture of an image surface (ARGB32 or RGB24) as an identity's icon;
// false for another format or no pixels.
bool SetIdentityIcon(WindowIdentity& identity, cairo_surface_t* picture);

// Makes the backend of a new user-interface thread. The default opens the X
// display ($DISPLAY) and falls back to offscreen; tests put their own.
using PresentationFactory = std::function<std::unique_ptr<IPresentationBackend>()>;
void SetPresentationFactory(PresentationFactory factory);
std::unique_ptr<IPresentationBackend> CreateDefaultPresentation();

// The X11 backend on its own connection; null when the display does not open.
std::unique_ptr<IPresentationBackend> CreateX11Presentation(const std::string& display);

}  // namespace ombrix::platform::window
