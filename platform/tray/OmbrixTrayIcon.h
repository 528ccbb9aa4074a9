#pragma once
// The application's icon in the desktop's notification area, and the
// desktop's notifications, behind two small interfaces:
//  - a StatusNotifierItem on the session bus (D-Bus through sd-bus), the
//    convention of current desktops, where a StatusNotifierWatcher runs, with
//    its menu as a com.canonical.dbusmenu object;
//  - else an icon docked in the XEmbed system tray, where a tray manager owns
//    the selection _NET_SYSTEM_TRAY_S<screen>;
//  - else, while neither exists, an icon that waits for the first of them to
//    appear (a program started before the panel) and shows nothing until
//    then (logged once);
//  - a recorder, where there is neither a session bus nor a display, and for
//    tests.
// Either kind of icon shows again in a notification area that starts again.
// Notifications go to org.freedesktop.Notifications on the session bus.
//
// Everything runs on the user-interface thread that made the object: its
// connection is served by that thread's message loop (AddLoopDescriptor),
// and events reach the sink there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/OmbrixText.h"

namespace ombrix::platform::tray {

// A picture: width x height pixels, 4 bytes each in the order R, G, B, A,
// not premultiplied.
struct TrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool Valid() const
    {
        return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

// The icon's menu, as the desktop shows it itself: a StatusNotifierItem's
// host draws it and reports the choice.
struct TrayMenuItem {
    std::uint32_t command = 0;  // 0 for a separator or a sub-menu
    wstring text;               // '&' before the access key, "&&" for an ampersand
    bool separator = false;
    std::vector<TrayMenuItem> items;  // a sub-menu when not empty
};

struct TrayEvent {
    enum class Kind {
        Select,       // the icon was activated (a left click)
        ContextMenu,  // the menu was asked for (a right click) where the icon shows no menu of its own
        Command,      // a command of the icon's menu was chosen
    };
    Kind kind = Kind::Select;
    int x = 0;  // where, on the screen
    int y = 0;
    std::uint32_t command = 0;  // Command: the item's command
};
using TrayEventSink = std::function<void(const TrayEvent& event)>;

class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;
    virtual const char* Name() const = 0;
    virtual bool SetVisible(bool visible) = 0;
    virtual bool SetTooltip(const wstring& text) = 0;
    // Replaces the menu the icon shows itself; an icon without one reports
    // ContextMenu instead.
    virtual bool SetMenu(const std::vector<TrayMenuItem>& menu) = 0;
};

struct Notification {
    wstring title;
    wstring text;
    TrayImage image;        // none when not valid
    std::string imagePath;  // a picture file the desktop shows when there is no image; none when empty
};

class INotifier {
public:
    virtual ~INotifier() = default;
    virtual const char* Name() const = 0;
    // True when the notification was handed to the desktop.
    virtual bool Notify(const Notification& notification) = 0;
};

struct TrayIconOptions {
    std::string id;     // the application's identifier
    wstring title;      // its name
    TrayImage icon;
    wstring tooltip;
    std::vector<TrayMenuItem> menu;
};

// The recorder: what was asked of it, and events made up by a test.
class CTrayRecorder : public ITrayIcon {
public:
    CTrayRecorder(TrayIconOptions options, TrayEventSink sink)
        : m_options(std::move(options)), m_sink(std::move(sink)), m_tooltip(m_options.tooltip)
    {
    }
    const char* Name() const override { return "recorder"; }
    bool SetVisible(bool visible) override
    {
        m_bVisible = visible;
        return true;
    }
    bool SetTooltip(const wstring& text) override
    {
        m_tooltip = text;
        return true;
    }
    bool SetMenu(const std::vector<TrayMenuItem>& menu) override
    {
        m_options.menu = menu;
        return true;
    }
    bool IsVisible() const { return m_bVisible; }
    const wstring& Tooltip() const { return m_tooltip; }
    const TrayIconOptions& Options() const { return m_options; }
    void Emit(const TrayEvent& event)
    {
        if (m_sink) {
            m_sink(event);
        }
    }

private:
    TrayIconOptions m_options;
    TrayEventSink m_sink;
    wstring m_tooltip;
    bool m_bVisible = true;
};

class CNotificationRecorder : public INotifier {
public:
    const char* Name() const override { return "recorder"; }
    bool Notify(const Notification& notification) override
    {
        m_shown.push_back(notification);
        return true;
    }
    std::vector<Notification> m_shown;
};

// The StatusNotifierItem on the session bus; null (why says it) when there
// is no session bus or no watcher takes the item.
std::unique_ptr<ITrayIcon> CreateStatusNotifierItem(const TrayIconOptions& options, TrayEventSink sink,
                                                    std::string* why = nullptr);
// The icon docked in the XEmbed tray of the display ("" for $DISPLAY); null
// when no tray manager owns the selection.
std::unique_ptr<ITrayIcon> CreateXEmbedTrayIcon(const std::string& display, const TrayIconOptions& options,
                                                TrayEventSink sink, std::string* why = nullptr);
// The first of these that works here: the StatusNotifierItem, the XEmbed
// icon, the icon that waits for either on the session bus and $DISPLAY,
// the recorder.
std::unique_ptr<ITrayIcon> CreateTrayIcon(const TrayIconOptions& options, TrayEventSink sink);

// Notifications on the session bus; null when there is no session bus.
std::unique_ptr<INotifier> CreateDbusNotifier(const std::string& appName, std::string* why = nullptr);
// That, else the recorder (logged once).
std::unique_ptr<INotifier> CreateNotifier(const std::string& appName);

// Factories a test puts in place of the real ones for the calling process;
// null puts the real ones back.
using TrayIconFactory = std::function<std::unique_ptr<ITrayIcon>(const TrayIconOptions&, TrayEventSink)>;
using NotifierFactory = std::function<std::unique_ptr<INotifier>(const std::string& appName)>;
void SetTrayIconFactory(TrayIconFactory factory);
void SetNotifierFactory(NotifierFactory factory);

}  // namespace ombrix::platform::tray
