#pragma once
// The application's icon in the notification area: a hidden message-only
// window that gets the icon's notifications through the registered message
// WM_TRAY_ICON_NOTIFY and forwards them to a command target window: a right
// click opens the first sub-menu of the context menu at the click point, its
// command going to the target; a left click (a selection) shows the target.
// Where the desktop draws the icon's menu itself (a StatusNotifierItem's
// host), it is given that sub-menu, and the command chosen there reaches
// the target the same way. Balloons are desktop notifications.
#include <cstdint>
#include <memory>

#include "uikit/CGdiplusWrapper.h"
#include "uikit/OmbrixMenu.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

// Icon events, in the low word of the notification's lParam.
constexpr std::uint32_t NIN_SELECT = 0x0400;
constexpr std::uint32_t NIN_KEYSELECT = 0x0401;
constexpr std::uint32_t NIN_BALLOONSHOW = 0x0402;
constexpr std::uint32_t NIN_BALLOONHIDE = 0x0403;
constexpr std::uint32_t NIN_BALLOONTIMEOUT = 0x0404;
constexpr std::uint32_t NIN_BALLOONUSERCLICK = 0x0405;
constexpr std::uint32_t NIN_POPUPOPEN = 0x0406;
constexpr std::uint32_t NIN_POPUPCLOSE = 0x0407;
constexpr std::uint32_t NOTIFYICON_VERSION_4 = 4;

class CShellNotifyIconWnd : public ombrix::platform::window::CWindow {
public:
    static constexpr std::uint32_t m_nID = 1;
    // Longest texts, in UTF-16 units (never ending in half a surrogate pair).
    static constexpr std::size_t kMaxTooltip = 126;
    static constexpr std::size_t kMaxBalloonTitle = 62;
    static constexpr std::size_t kMaxBalloonText = 254;

    // The callback message, registered under "916368F5-282A-4957-A79F-ED98DDC78B0F".
    static std::uint32_t TrayIconNotifyMessage();

    CShellNotifyIconWnd() = default;
    ~CShellNotifyIconWnd() override;

    // icon: the picture shown (may be null); options name the application.
    bool Create(const CGdiplusWrapper* icon, CMenu* menu, ombrix::platform::window::CWindow* target,
                const std::string& applicationId = "OmbrixStudent", const ombrix::wstring& title = u"Ombrix Student");

    void SetCmdTargetWindow(ombrix::platform::window::CWindow* target) { m_pTarget = target; }
    void SetContextMenu(CMenu* menu);

    bool ShowNotifyIcon(bool show);
    bool SetTooltipText(const ombrix::wstring& text);
    // The string `id` of the current resources; false when there is none.
    bool SetTooltipText(std::uint32_t id);
    bool ShowInfoBallon(const ombrix::wstring& title, const ombrix::wstring& text);
    bool DeleteNotifyIcon();

    // The text cut to at most `limit` UTF-16 units on a code-point boundary.
    static ombrix::wstring Truncate(const ombrix::wstring& text, std::size_t limit);
    // A cairo picture as the tray layers take it.
    static ombrix::platform::tray::TrayImage ImageOf(const CGdiplusWrapper* picture);
    // The items of the menu's first sub-menu, the part a right click shows.
    static std::vector<ombrix::platform::tray::TrayMenuItem> TrayMenuOf(CMenu* menu);

    // For tests: the backends in use.
    ombrix::platform::tray::ITrayIcon* GetTrayIcon() const { return m_spIcon.get(); }
    ombrix::platform::tray::INotifier* GetNotifier() const { return m_spNotifier.get(); }

    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override;

protected:
    // A command chosen in the menu the desktop drew, for the target.
    bool OnCommand(ombrix::WParam wParam, ombrix::LParam lParam) override;

private:
    bool _CreateWindow();
    bool AddIcon(const CGdiplusWrapper* icon, CMenu* menu, const std::string& applicationId,
                 const ombrix::wstring& title);
    bool SetVersion(std::uint32_t version);

    ombrix::LResult OnTrayIconNotify(ombrix::WParam wParam, ombrix::LParam lParam);
    void OnTrayIconContextMenu(ombrix::WParam wParam, ombrix::LParam lParam);
    void OnTrayIconSelect(ombrix::WParam wParam, ombrix::LParam lParam);

    ombrix::platform::window::CWindow* m_pTarget = nullptr;  // not owned
    CMenu* m_pMenu = nullptr;              // not owned
    std::unique_ptr<ombrix::platform::tray::ITrayIcon> m_spIcon;
    std::unique_ptr<ombrix::platform::tray::INotifier> m_spNotifier;
    ombrix::wstring m_strTooltip;
};

}  // namespace ombrix::uikit
