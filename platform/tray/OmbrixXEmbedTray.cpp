// The tray icon docked in an XEmbed system tray: a small window handed to
// the tray manager that owns _NET_SYSTEM_TRAY_S<screen>, drawn with cairo,
// its clicks turned into tray events. The root window tells of every new
// manager (the MANAGER client message): the first one, when the icon was
// made before the tray, and each one that follows a tray that ended.
#include <cairo-xlib.h>
#include <cairo.h>

#include <string>

#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "platform/tray/OmbrixTrayBackends.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/x11/OmbrixX11Connection.h"

// X11 headers after our own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using ombrix::platform::graphics::Utf16ToDisplayUtf8;

namespace ombrix::platform::tray {

namespace {

constexpr long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;
// The side the icon asks for; the tray may give it another size, which it is
// drawn to. Trays built on GtkSocket size the icon from its normal hints
// alone, and leave out one without them.
constexpr int kDefaultSide = 22;

class CXEmbedTrayIcon : public ITrayIcon {
public:
    CXEmbedTrayIcon(TrayIconOptions options, TrayEventSink sink, detail::TrayShownSink shown)
        : m_options(std::move(options)),
          m_sink(std::move(sink)),
          m_shown(std::move(shown)),
          m_strTitle(Utf16ToDisplayUtf8(m_options.tooltip.empty() ? m_options.title : m_options.tooltip))
    {
    }
    ~CXEmbedTrayIcon() override
    {
        if (m_nFd >= 0) {
            RemoveLoopDescriptor(m_nFd);
        }
        if (m_spConnection && !m_spConnection->IsBroken()) {
            DestroyIconWindow();
            XFlush(Dpy());
        }
    }

    bool Start(const std::string& display, bool waitForManager, std::string* why)
    {
        m_spConnection = ombrix::platform::x11::COmbrixX11Connection::Open(display);
        if (!m_spConnection) {
            if (why) {
                *why = "no X display";
            }
            return false;
        }
        Display* d = Dpy();
        const int screen = DefaultScreen(d);
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        m_atomSelection = XInternAtom(d, selection.c_str(), False);
        m_atomManager = XInternAtom(d, "MANAGER", False);
        m_atomInfo = XInternAtom(d, "_XEMBED_INFO", False);
        m_root = RootWindow(d, screen);
        // Before the owner is looked up, so that a manager coming now is
        // either found or announced.
        XSelectInput(d, m_root, StructureNotifyMask);
        const ::Window owner = XGetSelectionOwner(d, m_atomSelection);
        if (owner != 0) {
            Dock(owner);
        }
        if (m_manager == 0 && !waitForManager) {
            if (why) {
                *why = owner == 0 ? "no tray manager owns " + selection : "the tray manager refused the icon";
            }
            return false;
        }
        m_nFd = ConnectionNumber(d);
        AddLoopDescriptor(m_nFd, [this] { Process(); });
        return true;
    }

    const char* Name() const override { return "XEmbed"; }

    bool SetVisible(bool visible) override
    {
        m_bVisible = visible;
        if (m_window != 0) {
            SetInfo();
            XFlush(Dpy());
        }
        return !m_spConnection->IsBroken();
    }

    bool SetTooltip(const wstring& text) override
    {
        // The XEmbed tray has no tooltips of its own: trays show the window's name.
        m_strTitle = Utf16ToDisplayUtf8(text);
        if (m_window != 0) {
            SetTitle();
            XFlush(Dpy());
        }
        return !m_spConnection->IsBroken();
    }

    // The tray has no menus: a right click asks for the application's own.
    bool SetMenu(const std::vector<TrayMenuItem>&) override { return true; }

private:
    Display* Dpy() const { return m_spConnection->Get(); }

    // A new window for this manager, with everything a tray reads before it
    // embeds one, and the request to dock it. The manager is followed, so
    // that the icon knows when the tray ends.
    void Dock(::Window manager)
    {
        Display* d = Dpy();
        DestroyIconWindow();
        m_spConnection->TakeError();
        XSelectInput(d, manager, StructureNotifyMask);
        m_manager = manager;
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0;
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
        int depth = CopyFromParent;
        m_pVisual = TrayVisual(manager, &depth);
        if (m_pVisual) {
            m_colormap = XCreateColormap(d, m_root, m_pVisual, AllocNone);
            attributes.colormap = m_colormap;
            mask |= CWColormap;
        }
        m_window = XCreateWindow(d, m_root, 0, 0, kDefaultSide, kDefaultSide, 0, depth, InputOutput,
                                 m_pVisual ? m_pVisual : CopyFromParent, mask, &attributes);
        m_nWidth = kDefaultSide;
        m_nHeight = kDefaultSide;
        XSizeHints* hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PMinSize | PBaseSize;
            hints->min_width = hints->base_width = kDefaultSide;
            hints->min_height = hints->base_height = kDefaultSide;
            XSetWMNormalHints(d, m_window, hints);
            XFree(hints);
        }
        XClassHint* classHint = XAllocClassHint();
        if (classHint) {
            std::string name = m_options.id;
            classHint->res_name = name.data();
            classHint->res_class = name.data();
            XSetClassHint(d, m_window, classHint);
            XFree(classHint);
        }
        SetTitle();
        SetInfo();

        XEvent dock{};
        dock.xclient.type = ClientMessage;
        dock.xclient.window = manager;
        dock.xclient.message_type = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
        dock.xclient.format = 32;
        dock.xclient.data.l[0] = CurrentTime;
        dock.xclient.data.l[1] = kRequestDock;
        dock.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(d, manager, False, NoEventMask, &dock);
        XSync(d, False);
        if (const int error = m_spConnection->TakeError()) {
            // The manager went away meanwhile; its successor will announce itself.
            OMBRIX_LOG(2, "CXEmbedTrayIcon::Dock - the tray manager could not be asked: X error " << error);
            Undock();
        }
    }

    // The tray ended: the server has handed the icon's window back to the
    // root, where it must not stay on the screen.
    void Undock()
    {
        DestroyIconWindow();
        m_manager = 0;
        XFlush(Dpy());
    }

    void DestroyIconWindow()
    {
        if (m_window != 0) {
            XDestroyWindow(Dpy(), m_window);
            m_window = 0;
        }
        if (m_colormap != 0) {
            XFreeColormap(Dpy(), m_colormap);
            m_colormap = 0;
        }
        m_pVisual = nullptr;
    }

    // The visual the tray offers its icons, where it has an alpha channel:
    // the icon's transparent parts then show the tray, not black.
    Visual* TrayVisual(::Window manager, int* depth)
    {
        Display* d = Dpy();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        VisualID id = 0;
        if (XGetWindowProperty(d, manager, XInternAtom(d, "_NET_SYSTEM_TRAY_VISUAL", False), 0, 1, False, XA_VISUALID,
                               &type, &format, &count, &after, &data) == Success &&
            data && type == XA_VISUALID && format == 32 && count == 1) {
            id = static_cast<VisualID>(reinterpret_cast<unsigned long*>(data)[0]);
        }
        if (data) {
            XFree(data);
        }
        XVisualInfo wanted{};
        wanted.visualid = id;
        int found = 0;
        XVisualInfo* info = id != 0 ? XGetVisualInfo(d, VisualIDMask, &wanted, &found) : nullptr;
        Visual* visual = nullptr;
        if (info && found > 0 && info->depth == 32) {
            visual = info->visual;
            *depth = 32;
        }
        if (info) {
            XFree(info);
        }
        return visual;
    }

    void SetInfo()
    {
        const long info[2] = {kXEmbedVersion, m_bVisible ? kXEmbedMapped : 0};
        XChangeProperty(Dpy(), m_window, m_atomInfo, m_atomInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    }

    void SetTitle()
    {
        Display* d = Dpy();
        XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(m_strTitle.data()),
                        static_cast<int>(m_strTitle.size()));
    }

    void Process()
    {
        Display* d = Dpy();
        while (!m_spConnection->IsBroken() && XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            Handle(event);
        }
        if (m_spConnection->IsBroken() && m_nFd >= 0) {
            // A dead connection stays readable: left in the loop's poll it
            // would wake the loop for ever.
            RemoveLoopDescriptor(m_nFd);
            m_nFd = -1;
            m_window = 0;
            OMBRIX_LOG(2, "CXEmbedTrayIcon - the connection to the X server was lost: the tray icon is gone");
        }
    }

    void Handle(const XEvent& event)
    {
        if (event.type == ClientMessage && event.xclient.window == m_root &&
            event.xclient.message_type == m_atomManager &&
            static_cast<Atom>(event.xclient.data.l[1]) == m_atomSelection) {
            const auto manager = static_cast<::Window>(event.xclient.data.l[2]);
            if (manager != m_manager || m_window == 0) {
                Dock(manager);
            }
            return;
        }
        if (event.type == DestroyNotify && event.xdestroywindow.window == m_manager && m_manager != 0) {
            Undock();
            return;
        }
        if (event.xany.window != m_window || m_window == 0) {
            return;
        }
        switch (event.type) {
        case ReparentNotify:
            if (event.xreparent.parent != m_root && m_shown) {
                m_shown();
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) {
                Draw();
            }
            break;
        case ConfigureNotify:
            m_nWidth = event.xconfigure.width;
            m_nHeight = event.xconfigure.height;
            Draw();
            break;
        case ButtonPress:
            if (m_sink && (event.xbutton.button == Button1 || event.xbutton.button == Button3)) {
                m_sink(
                    TrayEvent{event.xbutton.button == Button1 ? TrayEvent::Kind::Select : TrayEvent::Kind::ContextMenu,
                              event.xbutton.x_root, event.xbutton.y_root});
            }
            break;
        default:
            break;
        }
    }

    void Draw()
    {
        const TrayImage& icon = m_options.icon;
        if (!icon.Valid() || m_nWidth <= 0 || m_nHeight <= 0) {
            return;
        }
        Display* d = Dpy();
        cairo_surface_t* target = cairo_xlib_surface_create(
            d, m_window, m_pVisual ? m_pVisual : DefaultVisual(d, DefaultScreen(d)), m_nWidth, m_nHeight);
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon.width, icon.height);
        cairo_surface_flush(picture);
        unsigned char* pixels = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int y = 0; y < icon.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * stride);
            for (int x = 0; x < icon.width; ++x) {
                const std::uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
                const std::uint32_t a = p[3];
                row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
            }
        }
        cairo_surface_mark_dirty(picture);
        cairo_t* cr = cairo_create(target);
        if (m_pVisual) {
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        }
        cairo_scale(cr, static_cast<double>(m_nWidth) / icon.width, static_cast<double>(m_nHeight) / icon.height);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(picture);
        cairo_surface_destroy(target);
        XFlush(d);
    }

    TrayIconOptions m_options;
    TrayEventSink m_sink;
    detail::TrayShownSink m_shown;
    std::string m_strTitle;
    bool m_bVisible = true;
    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spConnection;
    ::Window m_root = 0;
    ::Window m_manager = 0;       // the tray the icon is docked in, 0 while there is none
    ::Window m_window = 0;        // the icon's window while docked
    Visual* m_pVisual = nullptr;  // the tray's, with alpha; null for the screen's
    Colormap m_colormap = 0;
    Atom m_atomSelection = 0;
    Atom m_atomManager = 0;
    Atom m_atomInfo = 0;
    int m_nFd = -1;
    int m_nWidth = kDefaultSide;
    int m_nHeight = kDefaultSide;
};

}  // namespace

std::unique_ptr<ITrayIcon> detail::StartXEmbedTrayIcon(const std::string& display, const TrayIconOptions& options,
                                                       TrayEventSink sink, TrayShownSink shown, bool waitForHost,
                                                       std::string* why)
{
    auto icon = std::make_unique<CXEmbedTrayIcon>(options, std::move(sink), std::move(shown));
    if (!icon->Start(display, waitForHost, why)) {
        return nullptr;
    }
    return icon;
}

std::unique_ptr<ITrayIcon> CreateXEmbedTrayIcon(const std::string& display, const TrayIconOptions& options,
                                                TrayEventSink sink, std::string* why)
{
    return detail::StartXEmbedTrayIcon(display, options, std::move(sink), nullptr, false, why);
}

}  // namespace ombrix::platform::tray
