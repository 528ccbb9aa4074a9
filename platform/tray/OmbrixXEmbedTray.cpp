// The tray icon docked in an XEmbed system tray: a small window handed to
// the tray manager that owns _NET_SYSTEM_TRAY_S<screen>, drawn with cairo,
// its clicks turned into tray events.
#include <cairo-xlib.h>
#include <cairo.h>

#include <string>

#include "OmbrixLog.h"
#include "OmbrixTextRanges.h"
#include "OmbrixTrayIcon.h"
#include "OmbrixWindowMessages.h"
#include "OmbrixX11Connection.h"

// X11 headers after our own.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ombrix::tray {

namespace {

constexpr long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;
constexpr int kDefaultSide = 22;

class CXEmbedTrayIcon : public ITrayIcon {
public:
    CXEmbedTrayIcon(TrayIconOptions options, TrayEventSink sink)
        : m_options(std::move(options)), m_sink(std::move(sink))
    {
    }
    ~CXEmbedTrayIcon() override
    {
        if (m_nFd >= 0) {
            RemoveLoopDescriptor(m_nFd);
        }
        if (m_spConnection && m_window != 0 && !m_spConnection->IsBroken()) {
            XDestroyWindow(Dpy(), m_window);
            XFlush(Dpy());
        }
    }

    bool Start(const std::string& display, std::string* why)
    {
        m_spConnection = platform::COmbrixX11Connection::Open(display);
        if (!m_spConnection) {
            if (why) {
                *why = "no X display";
            }
            return false;
        }
        Display* d = Dpy();
        const int screen = DefaultScreen(d);
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        const Atom trayAtom = XInternAtom(d, selection.c_str(), False);
        const ::Window owner = XGetSelectionOwner(d, trayAtom);
        if (owner == 0) {
            if (why) {
                *why = "no tray manager owns " + selection;
            }
            return false;
        }
        const ::Window root = RootWindow(d, screen);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = 0;
        attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
        m_window = XCreateWindow(d, root, 0, 0, kDefaultSide, kDefaultSide, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        m_atomInfo = XInternAtom(d, "_XEMBED_INFO", False);
        SetTitle(Utf16ToDisplayUtf8(m_options.tooltip.empty() ? m_options.title : m_options.tooltip));
        SetInfo(true);

        XEvent dock{};
        dock.xclient.type = ClientMessage;
        dock.xclient.window = owner;
        dock.xclient.message_type = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
        dock.xclient.format = 32;
        dock.xclient.data.l[0] = CurrentTime;
        dock.xclient.data.l[1] = kRequestDock;
        dock.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(d, owner, False, NoEventMask, &dock);
        XSync(d, False);
        if (const int error = m_spConnection->TakeError()) {
            if (why) {
                *why = "the dock request failed with X error " + std::to_string(error);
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
        SetInfo(visible);
        XFlush(Dpy());
        return !m_spConnection->IsBroken();
    }

    bool SetTooltip(const wstring& text) override
    {
        // The XEmbed tray has no tooltips of its own: trays show the window's name.
        SetTitle(Utf16ToDisplayUtf8(text));
        XFlush(Dpy());
        return !m_spConnection->IsBroken();
    }

private:
    Display* Dpy() const { return m_spConnection->Get(); }

    void SetInfo(bool mapped)
    {
        const long info[2] = {kXEmbedVersion, mapped ? kXEmbedMapped : 0};
        XChangeProperty(Dpy(), m_window, m_atomInfo, m_atomInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
    }

    void SetTitle(const std::string& utf8)
    {
        Display* d = Dpy();
        XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                        static_cast<int>(utf8.size()));
    }

    void Process()
    {
        if (m_spConnection->IsBroken()) {
            return;
        }
        Display* d = Dpy();
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.xany.window != m_window) {
                continue;
            }
            switch (event.type) {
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
                    m_sink(TrayEvent{event.xbutton.button == Button1 ? TrayEvent::Kind::Select
                                                                      : TrayEvent::Kind::ContextMenu,
                                     event.xbutton.x_root, event.xbutton.y_root});
                }
                break;
            default:
                break;
            }
        }
    }

    void Draw()
    {
        const TrayImage& icon = m_options.icon;
        if (!icon.Valid() || m_nWidth <= 0 || m_nHeight <= 0) {
            return;
        }
        Display* d = Dpy();
        cairo_surface_t* target =
            cairo_xlib_surface_create(d, m_window, DefaultVisual(d, DefaultScreen(d)), m_nWidth, m_nHeight);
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
    std::unique_ptr<platform::COmbrixX11Connection> m_spConnection;
    ::Window m_window = 0;
    Atom m_atomInfo = 0;
    int m_nFd = -1;
    int m_nWidth = kDefaultSide;
    int m_nHeight = kDefaultSide;
};

}  // namespace

std::unique_ptr<ITrayIcon> CreateXEmbedTrayIcon(const std::string& display, const TrayIconOptions& options,
                                                TrayEventSink sink, std::string* why)
{
    auto icon = std::make_unique<CXEmbedTrayIcon>(options, std::move(sink));
    if (!icon->Start(display, why)) {
        return nullptr;
    }
    return icon;
}

}  // namespace ombrix::tray
