// Top-level windows as X11 windows on a connection of the user-interface
// thread's own, drawn with cairo-xlib.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <cmath>
#include <map>
#include <mutex>

#include "OmbrixLog.h"
#include "OmbrixPresentation.h"
#include "OmbrixTextRanges.h"
#include "OmbrixX11Connection.h"
#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix {

namespace {

std::string ToUtf8(const wstring& text)
{
    return Utf16ToDisplayUtf8(text);
}

// What Xutf8LookupString gave, as UTF-16; a malformed sequence becomes U+FFFD.
wstring KeyText(const char* text, int length)
{
    return Utf8ToUtf16(ReplaceIllFormedUtf8(std::string(text, static_cast<std::size_t>(length))));
}

// Keysyms to the key codes the desktop code tests for.
std::uint32_t VirtualKey(KeySym sym)
{
    if (sym >= XK_a && sym <= XK_z) {
        return static_cast<std::uint32_t>('A' + (sym - XK_a));
    }
    if ((sym >= XK_A && sym <= XK_Z) || (sym >= XK_0 && sym <= XK_9)) {
        return static_cast<std::uint32_t>(sym);
    }
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter: return kVkReturn;
    case XK_Escape: return kVkEscape;
    case XK_Tab:
    case XK_ISO_Left_Tab: return kVkTab;
    case XK_space: return kVkSpace;
    case XK_BackSpace: return kVkBack;
    case XK_Delete: return kVkDelete;
    case XK_Left: return kVkLeft;
    case XK_Right: return kVkRight;
    case XK_Up: return kVkUp;
    case XK_Down: return kVkDown;
    case XK_Home: return kVkHome;
    case XK_End: return kVkEnd;
    case XK_Prior: return kVkPrior;
    case XK_Next: return kVkNext;
    case XK_Shift_L:
    case XK_Shift_R: return kVkShift;
    case XK_Control_L:
    case XK_Control_R: return kVkControl;
    default: return 0;
    }
}

WParam MouseKeys(unsigned state)
{
    WParam keys = 0;
    if (state & Button1Mask) keys |= kMkLButton;
    if (state & ShiftMask) keys |= kMkShift;
    if (state & ControlMask) keys |= kMkControl;
    return keys;
}

class CX11Presentation;

class CX11Window : public INativeWindow {
public:
    CX11Window(CX11Presentation* owner, WindowHandle handle, Window window, const Rect& rect)
        : m_pOwner(owner), m_hWindow(handle), m_window(window), m_rect(rect)
    {
    }
    ~CX11Window() override;
    void SetRect(const Rect& screenRect) override;
    void Show(bool shown) override;
    void SetTopmost(bool topmost) override { SetState("_NET_WM_STATE_ABOVE", topmost); }
    void SetFullscreen(bool fullscreen) override { SetState("_NET_WM_STATE_FULLSCREEN", fullscreen); }
    void SetTitle(const wstring& title) override;
    void SetCursor(PointerShape cursor) override;
    void SetSizeLimits(const Size& minimum, const Size& maximum) override;
    void Activate() override;
    cairo_surface_t* Surface() override;
    void Present() override;

    void SetState(const char* state, bool on);

    CX11Presentation* m_pOwner;
    WindowHandle m_hWindow;
    Window m_window;
    Rect m_rect;
    bool m_bMapped = false;
    std::vector<Atom> m_states;
    cairo_surface_t* m_pSurface = nullptr;  // the window's own
    cairo_surface_t* m_pImage = nullptr;    // what paints draw on
    XIC m_ic = nullptr;
};

class CX11Presentation : public IPresentationBackend {
public:
    explicit CX11Presentation(std::unique_ptr<platform::COmbrixX11Connection> connection)
        : m_spConnection(std::move(connection)), m_pDisplay(m_spConnection->Get())
    {
        // An input method for Xutf8LookupString (the built-in one when the
        // session runs none); without one, keys give ASCII text only.
        if (XSupportsLocale()) {
            m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
        }
    }
    ~CX11Presentation() override
    {
        // cairo keeps what it made for this display (glyph caches among it)
        // until its device is finished; the connection closes after this.
        if (m_pDevice) {
            cairo_device_finish(m_pDevice);
            cairo_device_destroy(m_pDevice);
        }
        for (auto& cursor : m_cursors) {
            XFreeCursor(m_pDisplay, cursor.second);
        }
        if (m_im) {
            XCloseIM(m_im);
        }
    }

    const char* Name() const override { return "x11"; }

    std::vector<MonitorInfo> Monitors() override
    {
        std::vector<MonitorInfo> monitors;
        const Window root = DefaultRootWindow(m_pDisplay);
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(m_pDisplay, root, True, &count);
        for (int i = 0; info && i < count; ++i) {
            MonitorInfo monitor;
            monitor.rect = Rect{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height};
            monitor.primary = info[i].primary != 0;
            monitor.dpi = info[i].mwidth > 0
                              ? static_cast<unsigned>(std::lround(info[i].width * 25.4 / info[i].mwidth))
                              : 96;
            char* name = XGetAtomName(m_pDisplay, info[i].name);
            monitor.name = name ? name : "";
            if (name) {
                XFree(name);
            }
            monitors.push_back(monitor);
        }
        if (info) {
            XRRFreeMonitors(info);
        }
        if (monitors.empty()) {
            const int screen = DefaultScreen(m_pDisplay);
            monitors.push_back(MonitorInfo{
                Rect{0, 0, DisplayWidth(m_pDisplay, screen), DisplayHeight(m_pDisplay, screen)}, 96, true, "screen"});
        }
        return monitors;
    }

    std::unique_ptr<INativeWindow> CreateNativeWindow(WindowHandle handle, const NativeWindowOptions& options) override
    {
        const int screen = DefaultScreen(m_pDisplay);
        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                                ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                                KeyReleaseMask | FocusChangeMask;
        attributes.override_redirect = options.covering ? True : False;
        attributes.background_pixel = BlackPixel(m_pDisplay, screen);
        const Rect& r = options.rect;
        const Window window =
            XCreateWindow(m_pDisplay, RootWindow(m_pDisplay, screen), r.left, r.top,
                          static_cast<unsigned>(std::max(1, r.Width())), static_cast<unsigned>(std::max(1, r.Height())),
                          0, CopyFromParent, InputOutput, CopyFromParent,
                          CWEventMask | CWOverrideRedirect | CWBackPixel, &attributes);
        if (window == 0) {
            return nullptr;
        }
        Atom deleteWindow = AtomOf("WM_DELETE_WINDOW");
        XSetWMProtocols(m_pDisplay, window, &deleteWindow, 1);
        // Where we put it, not where the window manager would.
        XSizeHints hints{};
        hints.flags = USPosition | USSize | PPosition | PSize;
        hints.x = r.left;
        hints.y = r.top;
        hints.width = r.Width();
        hints.height = r.Height();
        XSetWMNormalHints(m_pDisplay, window, &hints);
        auto native = std::make_unique<CX11Window>(this, handle, window, r);
        if (m_im) {
            native->m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                                     XNFocusWindow, window, nullptr);
        }
        native->SetTitle(options.title);
        if (options.topmost) {
            native->SetTopmost(true);
        }
        m_windows[window] = native.get();
        XFlush(m_pDisplay);
        return native;
    }

    void SetEventSink(std::function<void(const NativeEvent&)> sink) override { m_sink = std::move(sink); }
    int EventDescriptor() const override { return ConnectionNumber(m_pDisplay); }

    void ProcessEvents() override
    {
        if (m_spConnection->IsBroken()) {
            return;
        }
        while (XPending(m_pDisplay) > 0) {
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (XFilterEvent(&event, None)) {
                continue;
            }
            Translate(event);
        }
    }

    Atom AtomOf(const char* name)
    {
        auto it = m_atoms.find(name);
        if (it != m_atoms.end()) {
            return it->second;
        }
        const Atom atom = XInternAtom(m_pDisplay, name, False);
        m_atoms[name] = atom;
        return atom;
    }

    Cursor CursorFor(PointerShape shape)
    {
        auto it = m_cursors.find(shape);
        if (it != m_cursors.end()) {
            return it->second;
        }
        unsigned glyph = XC_left_ptr;
        switch (shape) {
        case PointerShape::Arrow: glyph = XC_left_ptr; break;
        case PointerShape::Hand: glyph = XC_hand2; break;
        case PointerShape::IBeam: glyph = XC_xterm; break;
        case PointerShape::Wait: glyph = XC_watch; break;
        case PointerShape::Cross: glyph = XC_crosshair; break;
        }
        const Cursor cursor = XCreateFontCursor(m_pDisplay, glyph);
        m_cursors[shape] = cursor;
        return cursor;
    }

    void Forget(Window window) { m_windows.erase(window); }

    std::unique_ptr<platform::COmbrixX11Connection> m_spConnection;
    Display* m_pDisplay;
    XIM m_im = nullptr;
    cairo_device_t* m_pDevice = nullptr;

private:
    void Emit(NativeEvent event)
    {
        if (m_sink) {
            m_sink(event);
        }
    }

    void Translate(XEvent& event)
    {
        auto it = m_windows.find(event.xany.window);
        if (it == m_windows.end()) {
            return;
        }
        CX11Window* native = it->second;
        NativeEvent out;
        out.window = native->m_hWindow;
        switch (event.type) {
        case MotionNotify:
            out.kind = NativeEvent::Kind::PointerMove;
            out.point = Point{event.xmotion.x, event.xmotion.y};
            out.keys = MouseKeys(event.xmotion.state);
            Emit(out);
            break;
        case EnterNotify:
            out.kind = NativeEvent::Kind::PointerMove;
            out.point = Point{event.xcrossing.x, event.xcrossing.y};
            out.keys = MouseKeys(event.xcrossing.state);
            Emit(out);
            break;
        case LeaveNotify:
            if (event.xcrossing.mode == NotifyNormal) {
                out.kind = NativeEvent::Kind::PointerLeft;
                Emit(out);
            }
            break;
        case ButtonPress:
        case ButtonRelease:
            out.point = Point{event.xbutton.x, event.xbutton.y};
            out.keys = MouseKeys(event.xbutton.state);
            if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
                if (event.type == ButtonPress) {
                    out.kind = NativeEvent::Kind::Wheel;
                    out.wheel = event.xbutton.button == Button4 ? kWheelDelta : -kWheelDelta;
                    Emit(out);
                }
                break;
            }
            out.kind = event.type == ButtonPress ? NativeEvent::Kind::ButtonDown : NativeEvent::Kind::ButtonUp;
            out.button = static_cast<int>(event.xbutton.button);
            Emit(out);
            break;
        case KeyPress: {
            char text[64];
            KeySym sym = NoSymbol;
            int length = 0;
            if (native->m_ic) {
                Status status = 0;
                length = Xutf8LookupString(native->m_ic, &event.xkey, text, sizeof(text), &sym, &status);
                if (status == XBufferOverflow) {
                    length = 0;
                }
            } else {
                length = XLookupString(&event.xkey, text, sizeof(text), &sym, nullptr);
                // Latin-1 without an input method: only its ASCII part is sure.
                int kept = 0;
                while (kept < length && static_cast<unsigned char>(text[kept]) < 0x80) {
                    ++kept;
                }
                length = kept;
            }
            out.kind = NativeEvent::Kind::KeyDown;
            out.vk = VirtualKey(sym);
            if (out.vk != 0) {
                Emit(out);
            }
            if (length > 0 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F) {
                out.kind = NativeEvent::Kind::Text;
                out.text = KeyText(text, length);
                Emit(out);
            }
            break;
        }
        case KeyRelease:
            out.kind = NativeEvent::Kind::KeyUp;
            out.vk = VirtualKey(XLookupKeysym(&event.xkey, 0));
            if (out.vk != 0) {
                Emit(out);
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == AtomOf("WM_PROTOCOLS") &&
                static_cast<Atom>(event.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW")) {
                out.kind = NativeEvent::Kind::CloseRequest;
                Emit(out);
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) {
                out.kind = NativeEvent::Kind::Exposed;
                Emit(out);
            }
            break;
        case ConfigureNotify: {
            int x = event.xconfigure.x;
            int y = event.xconfigure.y;
            Window child = 0;
            XTranslateCoordinates(m_pDisplay, native->m_window, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
            out.kind = NativeEvent::Kind::Moved;
            out.rect = Rect{x, y, x + event.xconfigure.width, y + event.xconfigure.height};
            native->m_rect = out.rect;
            if (native->m_pSurface) {
                cairo_xlib_surface_set_size(native->m_pSurface, event.xconfigure.width, event.xconfigure.height);
            }
            Emit(out);
            break;
        }
        case MapNotify:
            native->m_bMapped = true;
            break;
        case UnmapNotify:
            native->m_bMapped = false;
            break;
        case FocusIn:
            if (native->m_ic) {
                XSetICFocus(native->m_ic);
            }
            out.kind = NativeEvent::Kind::Activated;
            Emit(out);
            break;
        case FocusOut:
            if (native->m_ic) {
                XUnsetICFocus(native->m_ic);
            }
            out.kind = NativeEvent::Kind::Deactivated;
            Emit(out);
            break;
        default:
            break;
        }
    }

    std::function<void(const NativeEvent&)> m_sink;
    std::map<Window, CX11Window*> m_windows;
    std::map<std::string, Atom> m_atoms;
    std::map<PointerShape, Cursor> m_cursors;
};

CX11Window::~CX11Window()
{
    Display* display = m_pOwner->m_pDisplay;
    if (m_pSurface) {
        cairo_surface_destroy(m_pSurface);
    }
    if (m_pImage) {
        cairo_surface_destroy(m_pImage);
    }
    if (m_ic) {
        XDestroyIC(m_ic);
    }
    m_pOwner->Forget(m_window);
    XDestroyWindow(display, m_window);
    XFlush(display);
}

void CX11Window::SetRect(const Rect& screenRect)
{
    m_rect = screenRect;
    XMoveResizeWindow(m_pOwner->m_pDisplay, m_window, screenRect.left, screenRect.top,
                      static_cast<unsigned>(std::max(1, screenRect.Width())),
                      static_cast<unsigned>(std::max(1, screenRect.Height())));
    if (m_pSurface) {
        cairo_xlib_surface_set_size(m_pSurface, std::max(1, screenRect.Width()), std::max(1, screenRect.Height()));
    }
    XFlush(m_pOwner->m_pDisplay);
}

void CX11Window::SetSizeLimits(const Size& minimum, const Size& maximum)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) {
        return;
    }
    // With the place and size it was made with, which the hints also carry.
    hints->flags = USPosition | USSize | PPosition | PSize | PMinSize | PMaxSize;
    hints->x = m_rect.left;
    hints->y = m_rect.top;
    hints->width = m_rect.Width();
    hints->height = m_rect.Height();
    hints->min_width = minimum.cx;
    hints->min_height = minimum.cy;
    hints->max_width = maximum.cx;
    hints->max_height = maximum.cy;
    XSetWMNormalHints(m_pOwner->m_pDisplay, m_window, hints);
    XFree(hints);
    XFlush(m_pOwner->m_pDisplay);
}

void CX11Window::Show(bool shown)
{
    Display* display = m_pOwner->m_pDisplay;
    if (shown) {
        XMapRaised(display, m_window);
        // A window manager may have placed it elsewhere on mapping.
        XMoveWindow(display, m_window, m_rect.left, m_rect.top);
    } else {
        XUnmapWindow(display, m_window);
    }
    XFlush(display);
}

void CX11Window::SetState(const char* state, bool on)
{
    Display* display = m_pOwner->m_pDisplay;
    const Atom atom = m_pOwner->AtomOf(state);
    const Atom wmState = m_pOwner->AtomOf("_NET_WM_STATE");
    m_states.erase(std::remove(m_states.begin(), m_states.end(), atom), m_states.end());
    if (on) {
        m_states.push_back(atom);
    }
    // Read by the window manager when the window is mapped...
    XChangeProperty(display, m_window, wmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_states.data()), static_cast<int>(m_states.size()));
    // ...and asked for while it is.
    if (m_bMapped) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = wmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = static_cast<long>(atom);
        event.xclient.data.l[3] = 1;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XFlush(display);
}

void CX11Window::SetTitle(const wstring& title)
{
    Display* display = m_pOwner->m_pDisplay;
    const std::string utf8 = ToUtf8(title);
    XChangeProperty(display, m_window, m_pOwner->AtomOf("_NET_WM_NAME"), m_pOwner->AtomOf("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XStoreName(display, m_window, utf8.c_str());
}

void CX11Window::SetCursor(PointerShape cursor)
{
    XDefineCursor(m_pOwner->m_pDisplay, m_window, m_pOwner->CursorFor(cursor));
    XFlush(m_pOwner->m_pDisplay);
}

void CX11Window::Activate()
{
    Display* display = m_pOwner->m_pDisplay;
    XRaiseWindow(display, m_window);
    if (m_bMapped) {
        // Refused (an error the connection records, nothing more) while the
        // window is not viewable.
        XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
    }
    XFlush(display);
}

// Paints draw on an image surface, put on the window in one step when they
// are done: the window never shows half a paint, and text is rendered by
// cairo's image backend rather than through the server's glyph caches.
cairo_surface_t* CX11Window::Surface()
{
    const int width = std::max(1, m_rect.Width());
    const int height = std::max(1, m_rect.Height());
    if (m_pImage && (cairo_image_surface_get_width(m_pImage) != width ||
                     cairo_image_surface_get_height(m_pImage) != height)) {
        cairo_surface_destroy(m_pImage);
        m_pImage = nullptr;
    }
    if (!m_pImage) {
        m_pImage = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    return m_pImage;
}

void CX11Window::Present()
{
    Display* display = m_pOwner->m_pDisplay;
    if (!m_pImage) {
        return;
    }
    if (!m_pSurface) {
        m_pSurface = cairo_xlib_surface_create(display, m_window, DefaultVisual(display, DefaultScreen(display)),
                                               std::max(1, m_rect.Width()), std::max(1, m_rect.Height()));
        if (!m_pOwner->m_pDevice && cairo_surface_get_device(m_pSurface)) {
            m_pOwner->m_pDevice = cairo_device_reference(cairo_surface_get_device(m_pSurface));
        }
    }
    cairo_surface_flush(m_pImage);
    cairo_t* cr = cairo_create(m_pSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m_pImage, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_pSurface);
    XFlush(display);
}

}  // namespace

std::unique_ptr<IPresentationBackend> CreateX11Presentation(const std::string& display)
{
    auto connection = platform::COmbrixX11Connection::Open(display);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<CX11Presentation>(std::move(connection));
}

}  // namespace ombrix
