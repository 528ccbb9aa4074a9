// Top-level windows as X11 windows on a connection of the user-interface
// thread's own. What a paint draws is put on the window from a block of
// memory shared with the server (MIT-SHM); a server that cannot share memory
// with us (one on another machine, say) gets it through cairo-xlib instead.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/logging/OmbrixLog.h"
#include "platform/window/OmbrixPresentation.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "platform/x11/OmbrixX11Connection.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::base::ReplaceIllFormedUtf8;
using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;

namespace ombrix::platform::window {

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

// The covering windows of every connection of the process that stay above
// everything: a window of one of them mapped or raised is no reason for
// another to raise itself (two features would take turns for ever).
std::mutex& KeptAboveMutex()
{
    static auto* const mutex = new std::mutex();
    return *mutex;
}

std::set<unsigned long>& KeptAboveWindows()
{
    static auto* const windows = new std::set<unsigned long>();
    return *windows;
}

bool IsKeptAbove(Window window)
{
    std::lock_guard<std::mutex> lock(KeptAboveMutex());
    return KeptAboveWindows().count(window) != 0;
}

// Xft.dpi's value in a resource database's text ("Xft.dpi:\t144" on a line
// of its own), rounded; 0 where it is missing or not a sensible DPI.
unsigned ParseXftDpi(const std::string& resources)
{
    const std::string name = "Xft.dpi:";
    std::size_t line = 0;
    while (line < resources.size()) {
        std::size_t end = resources.find('\n', line);
        if (end == std::string::npos) {
            end = resources.size();
        }
        if (resources.compare(line, name.size(), name) == 0) {
            const std::string value = resources.substr(line + name.size(), end - line - name.size());
            char* rest = nullptr;
            const double dpi = std::strtod(value.c_str(), &rest);
            while (rest && (*rest == ' ' || *rest == '\t' || *rest == '\r')) {
                ++rest;
            }
            return rest && *rest == '\0' && dpi >= 24 && dpi <= 960 ? static_cast<unsigned>(std::lround(dpi)) : 0;
        }
        line = end + 1;
    }
    return 0;
}

// True where the default visual's pixels are cairo's RGB24 pixels: 24 bits
// of red, green and blue in a 32-bit word, so a frame can be drawn straight
// into what the server reads.
bool VisualTakesFramesAsDrawn(Display* display)
{
    const int screen = DefaultScreen(display);
    const Visual* visual = DefaultVisual(display, screen);
    return DefaultDepth(display, screen) == 24 && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

// One window's frame in a block of shared memory that the server reads when
// it is put: a paint draws into the block, and showing it copies nothing on
// our side. The block is marked for removal as soon as the server holds it,
// so it goes with the last of the two that lets go, whatever way this
// process ends.
class CSharedFrame {
public:
    // Null when no block can be made or the server does not take it (the
    // connection's error then tells which).
    static std::unique_ptr<CSharedFrame> Create(ombrix::platform::x11::COmbrixX11Connection& connection, int width,
                                                int height)
    {
        Display* display = connection.Get();
        const int screen = DefaultScreen(display);
        std::unique_ptr<CSharedFrame> frame(new CSharedFrame(display));
        frame->m_pImage = XShmCreateImage(display, DefaultVisual(display, screen),
                                          static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                          &frame->m_info, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XImage* image = frame->m_pImage;
        const bool hostLsbFirst = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        if (!image || image->bits_per_pixel != 32 || image->byte_order != (hostLsbFirst ? LSBFirst : MSBFirst) ||
            image->bytes_per_line < width * 4 || image->bytes_per_line % 4 != 0) {
            return nullptr;
        }
        const std::size_t size = std::size_t(image->bytes_per_line) * static_cast<std::size_t>(height);
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) {
            OMBRIX_LOG(3, "CX11Presentation::CreateSharedFrame - shmget failed with: " << errno);
            return nullptr;
        }
        void* address = shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            OMBRIX_LOG(3, "CX11Presentation::CreateSharedFrame - shmat failed with: " << errno);
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        frame->m_info.shmid = id;
        frame->m_info.shmaddr = static_cast<char*>(address);
        frame->m_info.readOnly = True;  // the server only reads it
        connection.TakeError();         // an earlier request's error is not this one's
        XShmAttach(display, &frame->m_info);
        XSync(display, False);
        shmctl(id, IPC_RMID, nullptr);
        if (connection.IsBroken() || connection.TakeError() != 0) {
            frame->m_info.shmaddr = nullptr;
            shmdt(address);
            return nullptr;
        }
        frame->m_bAttached = true;
        frame->m_nCompletion = XShmGetEventBase(display) + ShmCompletion;
        image->data = frame->m_info.shmaddr;
        frame->m_pSurface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image->data),
                                                                CAIRO_FORMAT_RGB24, width, height,
                                                                image->bytes_per_line);
        if (cairo_surface_status(frame->m_pSurface) != CAIRO_STATUS_SUCCESS) {
            return nullptr;
        }
        return frame;
    }

    ~CSharedFrame()
    {
        if (m_pSurface) {
            cairo_surface_finish(m_pSurface);
            cairo_surface_destroy(m_pSurface);
        }
        // No completion of this block may stay behind in the connection's queue.
        AwaitPuts();
        if (m_bAttached) {
            XShmDetach(m_pDisplay, &m_info);
            XFlush(m_pDisplay);
        }
        if (m_info.shmaddr) {
            shmdt(m_info.shmaddr);
        }
        if (m_pImage) {
            m_pImage->data = nullptr;  // the block, not Xlib's to free
            XDestroyImage(m_pImage);
        }
    }
    CSharedFrame(const CSharedFrame&) = delete;
    CSharedFrame& operator=(const CSharedFrame&) = delete;

    cairo_surface_t* Surface() const { return m_pSurface; }
    int Width() const { return m_pImage->width; }
    int Height() const { return m_pImage->height; }

    // Puts this part of the frame (within it) at the same place of the window.
    void Put(Window window, GC gc, const Rect& part)
    {
        cairo_surface_flush(m_pSurface);
        const auto width = static_cast<unsigned>(part.Width());
        const auto height = static_cast<unsigned>(part.Height());
        if (std::size_t(width) * height <= kCopiedPixels) {
            // Small (a pointer that moved): its pixels go in the request, and
            // the block may be drawn on again at once.
            XPutImage(m_pDisplay, window, gc, m_pImage, part.left, part.top, part.left, part.top, width, height);
            XFlush(m_pDisplay);
            return;
        }
        // The server reads the block while it runs the put, and the next
        // paint must not draw into it before then (AwaitPuts). Its completion
        // is asked for rather than waited for here: by the next paint it has
        // nearly always arrived, and is taken without a round trip.
        XShmPutImage(m_pDisplay, window, gc, m_pImage, part.left, part.top, part.left, part.top, width, height,
                     True);
        ++m_nPending;
        XFlush(m_pDisplay);
    }

    // Before the block is drawn on: every put of it has been read by the server.
    void AwaitPuts()
    {
        while (m_nPending > 0 && TakeCompletion()) {
            --m_nPending;
        }
        if (m_nPending == 0) {
            return;
        }
        // The server answers in order: after the round trip every completion
        // asked for is in the queue.
        XSync(m_pDisplay, False);
        while (TakeCompletion()) {
        }
        m_nPending = 0;
    }

private:
    // Parts up to this many pixels (64 KiB) are copied into the request
    // rather than waited for.
    static constexpr std::size_t kCopiedPixels = 16384;

    explicit CSharedFrame(Display* display) : m_pDisplay(display) {}

    // One completion of a put of this block, if the server's answer is here
    // already (read without waiting).
    bool TakeCompletion()
    {
        XEvent event;
        return XCheckIfEvent(m_pDisplay, &event, &CSharedFrame::IsCompletionOf, reinterpret_cast<XPointer>(this)) ==
               True;
    }
    static Bool IsCompletionOf(Display*, XEvent* event, XPointer arg)
    {
        const auto* frame = reinterpret_cast<const CSharedFrame*>(arg);
        return event->type == frame->m_nCompletion &&
                       reinterpret_cast<const XShmCompletionEvent*>(event)->shmseg == frame->m_info.shmseg
                   ? True
                   : False;
    }

    Display* m_pDisplay;
    int m_nCompletion = -1;
    std::size_t m_nPending = 0;  // puts whose completion has not been taken
    XShmSegmentInfo m_info{};
    XImage* m_pImage = nullptr;
    cairo_surface_t* m_pSurface = nullptr;
    bool m_bAttached = false;
};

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
    void PresentPart(const Rect& part) override;

    void SetState(const char* state, bool on);

    CX11Presentation* m_pOwner;
    WindowHandle m_hWindow;
    Window m_window;
    Rect m_rect;
    bool m_bMapped = false;
    bool m_bShown = false;          // asked to be on the screen
    bool m_bIconic = false;         // iconified by the window manager meanwhile
    bool m_bActivateOnMap = false;  // asked to be active before it was mapped
    bool m_bCovering = false;
    bool m_bKeptAbove = false;
    std::vector<Atom> m_states;
    std::unique_ptr<CSharedFrame> m_spShared;  // what paints draw on, where the server shares memory
    cairo_surface_t* m_pSurface = nullptr;     // the window's own, where it does not
    cairo_surface_t* m_pImage = nullptr;       // what paints draw on then
    XIC m_ic = nullptr;
};

class CX11Presentation : public IPresentationBackend {
public:
    explicit CX11Presentation(std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> connection)
        : m_spConnection(std::move(connection)), m_pDisplay(m_spConnection->Get())
    {
        // An input method for Xutf8LookupString (the built-in one when the
        // session runs none); without one, keys give ASCII text only.
        if (XSupportsLocale()) {
            m_im = XOpenIM(m_pDisplay, nullptr, nullptr, nullptr);
        }
        m_bShared = XShmQueryExtension(m_pDisplay) == True && VisualTakesFramesAsDrawn(m_pDisplay);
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
        if (m_gc) {
            XFreeGC(PutDisplay(), m_gc);
        }
        if (m_im) {
            XCloseIM(m_im);
        }
    }

    const char* Name() const override { return "x11"; }

    // The DPI the session chose for its text (Xft.dpi in the resource
    // database on the root window, as desktops set it), 0 where none is set.
    unsigned SessionDpi()
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string resources;
        if (XGetWindowProperty(m_pDisplay, DefaultRootWindow(m_pDisplay), XA_RESOURCE_MANAGER, 0, 1 << 16, False,
                               XA_STRING, &type, &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_STRING && format == 8) {
                resources.assign(reinterpret_cast<const char*>(data), count);
            }
            XFree(data);
        }
        return ParseXftDpi(resources);
    }

    std::vector<MonitorInfo> Monitors() override
    {
        const unsigned sessionDpi = SessionDpi();
        std::vector<MonitorInfo> monitors = RandrMonitors();
        if (sessionDpi != 0) {
            for (auto& monitor : monitors) {
                monitor.dpi = sessionDpi;
            }
        }
        return monitors;
    }

    std::vector<MonitorInfo> RandrMonitors()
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
        if (m_spConnection->IsBroken()) {
            return nullptr;  // nothing more is shown on a lost display
        }
        const int screen = DefaultScreen(m_pDisplay);
        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                                ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | KeyPressMask |
                                KeyReleaseMask | FocusChangeMask | PropertyChangeMask;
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
        SetIdentity(window);
        auto native = std::make_unique<CX11Window>(this, handle, window, r);
        native->m_bCovering = options.covering;
        if (m_im) {
            native->m_ic = XCreateIC(m_im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                                     XNFocusWindow, window, nullptr);
        }
        native->SetTitle(options.title);
        if (options.topmost) {
            native->SetTopmost(true);
        }
        m_windows[window] = native.get();
        if (options.covering && options.topmost) {
            KeepAbove(*native, true);
        }
        XFlush(m_pDisplay);
        return native;
    }

    // The process's class and picture, and that the window takes the keyboard
    // focus and starts in the normal state.
    void SetIdentity(Window window)
    {
        const WindowIdentity identity = GetWindowIdentity();
        std::string name = identity.className;
        XClassHint classHint{};
        classHint.res_name = name.data();
        classHint.res_class = name.data();
        XSetClassHint(m_pDisplay, window, &classHint);
        XWMHints wmHints{};
        wmHints.flags = InputHint | StateHint;
        wmHints.input = True;
        wmHints.initial_state = NormalState;
        XSetWMHints(m_pDisplay, window, &wmHints);
        const std::size_t pixels =
            std::size_t(std::max(0, identity.iconWidth)) * std::size_t(std::max(0, identity.iconHeight));
        if (pixels == 0 || identity.iconPixels.size() != pixels) {
            return;
        }
        // Format 32 goes as longs, whatever their size.
        std::vector<unsigned long> icon;
        icon.reserve(pixels + 2);
        icon.push_back(static_cast<unsigned long>(identity.iconWidth));
        icon.push_back(static_cast<unsigned long>(identity.iconHeight));
        icon.insert(icon.end(), identity.iconPixels.begin(), identity.iconPixels.end());
        m_spConnection->ReplaceProperty32(window, AtomOf("_NET_WM_ICON"), XA_CARDINAL, icon);
    }

    void SetEventSink(std::function<void(const NativeEvent&)> sink) override { m_sink = std::move(sink); }
    // None once the connection is lost: a dead connection is readable for
    // ever, and a loop that waited on it would never wait again.
    int EventDescriptor() const override { return m_bLost ? -1 : ConnectionNumber(m_pDisplay); }

    void ProcessEvents() override
    {
        while (!m_spConnection->IsBroken() && XPending(m_pDisplay) > 0) {
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (XFilterEvent(&event, None)) {
                continue;
            }
            Translate(event);
        }
        if (m_spConnection->IsBroken() && !m_bLost) {
            m_bLost = true;
            OMBRIX_LOG(2, "CX11Presentation::ProcessEvents - the connection to the display is lost");
            NativeEvent lost;
            lost.kind = NativeEvent::Kind::DisplayLost;
            Emit(lost);
        }
    }

    // A window manager runs that activates windows on request
    // (_NET_ACTIVE_WINDOW): its check window names itself, as a live one's
    // does, and it lists the request among those it supports.
    bool WindowManagerActivates()
    {
        const Window root = DefaultRootWindow(m_pDisplay);
        const Atom check = AtomOf("_NET_SUPPORTING_WM_CHECK");
        const std::vector<unsigned long> owner = ReadCardinals(root, check, XA_WINDOW);
        if (owner.empty() || owner[0] == 0) {
            return false;
        }
        const std::vector<unsigned long> self = ReadCardinals(static_cast<Window>(owner[0]), check, XA_WINDOW);
        m_spConnection->TakeError();  // a check window left by a window manager that died
        if (self.empty() || self[0] != owner[0]) {
            return false;
        }
        const Atom active = AtomOf("_NET_ACTIVE_WINDOW");
        for (unsigned long atom : ReadCardinals(root, AtomOf("_NET_SUPPORTED"), XA_ATOM)) {
            if (atom == active) {
                return true;
            }
        }
        return false;
    }

    // Gives the window the keyboard focus: asked of the window manager as a
    // pager asks (which no focus-stealing rule refuses), or set directly where
    // none runs or the window is not its to manage.
    void Focus(CX11Window& window)
    {
        if (!window.m_bCovering && WindowManagerActivates()) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window.m_window;
            event.xclient.message_type = AtomOf("_NET_ACTIVE_WINDOW");
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;  // from a pager
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(m_pDisplay, DefaultRootWindow(m_pDisplay), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            // Refused (an error the connection records, nothing more) while
            // the window is not viewable.
            XSetInputFocus(m_pDisplay, window.m_window, RevertToParent, CurrentTime);
        }
    }

    // A property of format 32 of the given type; empty when it is missing.
    std::vector<unsigned long> ReadCardinals(Window window, Atom property, Atom type)
    {
        std::vector<unsigned long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_pDisplay, window, property, 0, 64, False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data) {
            if (actualType == type && format == 32) {
                const auto* longs = reinterpret_cast<const unsigned long*>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
    }

    // Iconified by the window manager: in the ICCCM's Iconic state where it
    // keeps that state (its word holds: some leave the EWMH's hidden state
    // behind), else hidden in the EWMH's terms.
    bool ReadIconic(Window window)
    {
        const std::vector<unsigned long> state = ReadCardinals(window, AtomOf("WM_STATE"), AtomOf("WM_STATE"));
        if (!state.empty()) {
            return state[0] == IconicState;
        }
        const Atom hidden = AtomOf("_NET_WM_STATE_HIDDEN");
        for (unsigned long atom : ReadCardinals(window, AtomOf("_NET_WM_STATE"), XA_ATOM)) {
            if (atom == hidden) {
                return true;
            }
        }
        return false;
    }

    // Puts the covering windows that stay above everything back on top.
    void RaiseKeptAbove()
    {
        for (const auto& entry : m_windows) {
            if (entry.second->m_bKeptAbove && entry.second->m_bMapped) {
                XRaiseWindow(m_pDisplay, entry.first);
            }
        }
        XFlush(m_pDisplay);
    }

    void KeepAbove(CX11Window& window, bool keep)
    {
        if (window.m_bKeptAbove == keep) {
            return;
        }
        window.m_bKeptAbove = keep;
        {
            std::lock_guard<std::mutex> lock(KeptAboveMutex());
            if (keep) {
                KeptAboveWindows().insert(window.m_window);
            } else {
                KeptAboveWindows().erase(window.m_window);
            }
        }
        m_nKeptAbove += keep ? 1 : -1;
        // Where no window manager keeps them there, every window mapped or
        // raised later would land above them: the root tells of each.
        if ((keep && m_nKeptAbove == 1) || (!keep && m_nKeptAbove == 0)) {
            XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), m_nKeptAbove > 0 ? SubstructureNotifyMask : 0);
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

    // A frame in shared memory for a window of this size; null where the
    // server does not share memory with us, and from then on for every window.
    std::unique_ptr<CSharedFrame> CreateSharedFrame(int width, int height)
    {
        if (!m_bShared) {
            return nullptr;
        }
        auto frame = CSharedFrame::Create(PutConnection(), width, height);
        if (!frame && !PutConnection().IsBroken()) {
            m_bShared = false;
            OMBRIX_LOG(1, "CX11Presentation::CreateSharedFrame - the display does not share memory with this "
                          "process: windows are drawn through the connection");
        }
        return frame;
    }

    void AwaitPresented() override
    {
        XSync(PutDisplay(), False);
    }

    // Frames in shared memory are put through a connection of their own
    // that no event loop reads: the completions of the puts wait there for
    // the next paint instead of waking the thread (the window's own
    // connection wakes its loop). The primary one where no second opens.
    ombrix::platform::x11::COmbrixX11Connection& PutConnection()
    {
        if (!m_spPuts && !m_bPutsOnPrimary) {
            m_spPuts = ombrix::platform::x11::COmbrixX11Connection::Open(DisplayString(m_pDisplay));
            m_bPutsOnPrimary = !m_spPuts;
        }
        return m_spPuts ? *m_spPuts : *m_spConnection;
    }
    Display* PutDisplay() { return PutConnection().Get(); }

    // Made on the root, not the window: the window's creation may still be
    // on its way through the other connection.
    GC PutContext()
    {
        if (!m_gc) {
            XGCValues values{};
            values.graphics_exposures = False;
            m_gc = XCreateGC(PutDisplay(), DefaultRootWindow(PutDisplay()), GCGraphicsExposures, &values);
        }
        return m_gc;
    }

    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spConnection;
    Display* m_pDisplay;
    XIM m_im = nullptr;
    cairo_device_t* m_pDevice = nullptr;
    bool m_bShared = false;
    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spPuts;
    bool m_bPutsOnPrimary = false;
    GC m_gc = nullptr;  // on the puts' connection
    bool m_bLost = false;
    int m_nKeptAbove = 0;

private:
    void Emit(NativeEvent event)
    {
        if (m_sink) {
            m_sink(event);
        }
    }

    // Another client's window mapped or restacked at the top level.
    void TranslateRootEvent(const XEvent& event)
    {
        Window other = 0;
        switch (event.type) {
        case MapNotify: other = event.xmap.window; break;
        case ConfigureNotify: other = event.xconfigure.window; break;
        case CirculateNotify: other = event.xcirculate.place == PlaceOnTop ? event.xcirculate.window : 0; break;
        default: break;
        }
        if (other != 0 && !IsKeptAbove(other)) {
            RaiseKeptAbove();
        }
    }

    void Translate(XEvent& event)
    {
        if (event.xany.window == DefaultRootWindow(m_pDisplay)) {
            TranslateRootEvent(event);
            return;
        }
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
            if (native->m_bActivateOnMap) {
                native->m_bActivateOnMap = false;
                Focus(*native);
                XFlush(m_pDisplay);
            }
            break;
        case PropertyNotify:
            if (native->m_bShown &&
                (event.xproperty.atom == AtomOf("WM_STATE") || event.xproperty.atom == AtomOf("_NET_WM_STATE"))) {
                const bool iconic = ReadIconic(native->m_window);
                if (iconic != native->m_bIconic) {
                    native->m_bIconic = iconic;
                    out.kind = iconic ? NativeEvent::Kind::Minimized : NativeEvent::Kind::Restored;
                    Emit(out);
                }
            }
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
    m_spShared.reset();
    if (m_pSurface) {
        cairo_surface_destroy(m_pSurface);
    }
    if (m_pImage) {
        cairo_surface_destroy(m_pImage);
    }
    if (m_ic) {
        XDestroyIC(m_ic);
    }
    m_pOwner->KeepAbove(*this, false);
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
    m_bShown = shown;
    m_bIconic = false;
    if (shown) {
        XMapRaised(display, m_window);
        // A window manager may have placed it elsewhere on mapping.
        XMoveWindow(display, m_window, m_rect.left, m_rect.top);
    } else {
        m_bActivateOnMap = false;
        // Withdrawn, not only unmapped: an iconified window is unmapped
        // already, and stays in the window manager's task list until told.
        XWithdrawWindow(display, m_window, DefaultScreen(display));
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
        m_pOwner->Focus(*this);
    } else if (m_bShown && !m_bCovering) {
        // Just shown: neither a window manager nor the server takes a window
        // that is not mapped yet.
        m_bActivateOnMap = true;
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
    if (m_spShared && (m_spShared->Width() != width || m_spShared->Height() != height)) {
        m_spShared.reset();
    }
    if (!m_spShared && !m_pImage) {
        m_spShared = m_pOwner->CreateSharedFrame(width, height);
    }
    if (m_spShared) {
        m_spShared->AwaitPuts();
        return m_spShared->Surface();
    }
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
    PresentPart(Rect{0, 0, std::max(1, m_rect.Width()), std::max(1, m_rect.Height())});
}

void CX11Window::PresentPart(const Rect& requested)
{
    Display* display = m_pOwner->m_pDisplay;
    if (m_spShared) {
        const Rect part = requested.Intersect(Rect{0, 0, m_spShared->Width(), m_spShared->Height()});
        if (!part.IsEmpty() && !m_pOwner->m_spConnection->IsBroken() && !m_pOwner->PutConnection().IsBroken()) {
            // What this thread asked of the window so far goes ahead of the put.
            XFlush(display);
            m_spShared->Put(m_window, m_pOwner->PutContext(), part);
        }
        return;
    }
    if (!m_pImage) {
        return;
    }
    const Rect part = requested.Intersect(
        Rect{0, 0, cairo_image_surface_get_width(m_pImage), cairo_image_surface_get_height(m_pImage)});
    if (part.IsEmpty()) {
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
    cairo_rectangle(cr, part.left, part.top, part.Width(), part.Height());
    cairo_clip(cr);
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
    auto connection = ombrix::platform::x11::COmbrixX11Connection::Open(display);
    if (!connection) {
        return nullptr;
    }
    return std::make_unique<CX11Presentation>(std::move(connection));
}

}  // namespace ombrix::platform::window
