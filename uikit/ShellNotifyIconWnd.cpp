#include "uikit/ShellNotifyIconWnd.h"

#include <functional>

#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::platform::base::IsHighSurrogate;
using ombrix::platform::window::CWindow;

using namespace ombrix;

namespace ombrix::uikit {

std::uint32_t CShellNotifyIconWnd::TrayIconNotifyMessage()
{
    static const std::uint32_t message = RegisterWindowMessage("916368F5-282A-4957-A79F-ED98DDC78B0F");
    return message;
}

CShellNotifyIconWnd::~CShellNotifyIconWnd()
{
    if (GetSafeHwnd() != 0) {
        DeleteNotifyIcon();
        DestroyWindow();
    }
}

wstring CShellNotifyIconWnd::Truncate(const wstring& text, std::size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    std::size_t cut = limit;
    if (cut > 0 && IsHighSurrogate(text[cut - 1])) {
        --cut;
    }
    return text.substr(0, cut);
}

ombrix::platform::tray::TrayImage CShellNotifyIconWnd::ImageOf(const CGdiplusWrapper* picture)
{
    ombrix::platform::tray::TrayImage image;
    cairo_surface_t* surface = picture ? picture->GetSurface() : nullptr;
    if (!surface) {
        return image;
    }
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
        return image;
    }
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    cairo_surface_flush(surface);
    image.width = cairo_image_surface_get_width(surface);
    image.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = opaque ? 0xFF : p >> 24;
            auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, c * 255 / a)); };
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out[0] = un((p >> 16) & 0xFF);
            out[1] = un((p >> 8) & 0xFF);
            out[2] = un(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return image;
}

std::vector<ombrix::platform::tray::TrayMenuItem> CShellNotifyIconWnd::TrayMenuOf(CMenu* menu)
{
    std::function<std::vector<ombrix::platform::tray::TrayMenuItem>(
        const std::vector<ombrix::platform::resources::MenuItem>&)>
        convert = [&convert](const std::vector<ombrix::platform::resources::MenuItem>& items) {
            std::vector<ombrix::platform::tray::TrayMenuItem> converted;
            for (const ombrix::platform::resources::MenuItem& item : items) {
                ombrix::platform::tray::TrayMenuItem entry;
                entry.command = item.id;
                entry.text = item.text;
                entry.separator = item.separator;
                entry.items = convert(item.items);
                converted.push_back(std::move(entry));
            }
            return converted;
        };
    CMenu* popup = menu ? menu->GetSubMenu(0) : nullptr;
    return popup ? convert(popup->Items()) : std::vector<ombrix::platform::tray::TrayMenuItem>();
}

bool CShellNotifyIconWnd::Create(const CGdiplusWrapper* icon, CMenu* menu, CWindow* target,
                                 const std::string& applicationId, const wstring& title)
{
    if (!_CreateWindow() || !AddIcon(icon, menu, applicationId, title) || !SetVersion(NOTIFYICON_VERSION_4)) {
        return false;
    }
    m_pMenu = menu;
    m_pTarget = target;
    return true;
}

bool CShellNotifyIconWnd::_CreateWindow()
{
    if (GetSafeHwnd() != 0) {
        return true;
    }
    return CreateMessageOnly();
}

bool CShellNotifyIconWnd::AddIcon(const CGdiplusWrapper* icon, CMenu* menu, const std::string& applicationId,
                                  const wstring& title)
{
    ombrix::platform::tray::TrayIconOptions options;
    options.id = applicationId;
    options.title = title;
    options.icon = ImageOf(icon);
    options.tooltip = m_strTooltip;
    options.menu = TrayMenuOf(menu);
    // Events come on this thread; they reach the window as its callback
    // message, a command chosen in the desktop's menu as a command.
    const WindowHandle self = GetSafeHwnd();
    const std::uint32_t callback = TrayIconNotifyMessage();
    m_spIcon = ombrix::platform::tray::CreateTrayIcon(options, [self, callback](
                                                                   const ombrix::platform::tray::TrayEvent& event) {
        if (event.kind == ombrix::platform::tray::TrayEvent::Kind::Command) {
            ombrix::PostMessage(self, kWmCommand, event.command & 0xFFFF, 0);
            return;
        }
        const std::uint32_t code =
            event.kind == ombrix::platform::tray::TrayEvent::Kind::Select ? NIN_SELECT : kWmContextMenu;
        ombrix::PostMessage(self, callback, MakeWParam(static_cast<std::uint32_t>(event.x), static_cast<std::uint32_t>(event.y)),
                            static_cast<LParam>(MakeWParam(code, m_nID)));
    });
    if (!m_spIcon) {
        return false;
    }
    m_spNotifier = ombrix::platform::tray::CreateNotifier(applicationId);
    return true;
}

bool CShellNotifyIconWnd::SetVersion(std::uint32_t version)
{
    // Every backend reports events in the version-4 layout.
    return version == NOTIFYICON_VERSION_4;
}

void CShellNotifyIconWnd::SetContextMenu(CMenu* menu)
{
    m_pMenu = menu;
    if (m_spIcon) {
        m_spIcon->SetMenu(TrayMenuOf(menu));
    }
}

bool CShellNotifyIconWnd::ShowNotifyIcon(bool show)
{
    return m_spIcon && m_spIcon->SetVisible(show);
}

bool CShellNotifyIconWnd::SetTooltipText(const wstring& text)
{
    m_strTooltip = Truncate(text, kMaxTooltip);
    return m_spIcon && m_spIcon->SetTooltip(m_strTooltip);
}

bool CShellNotifyIconWnd::SetTooltipText(std::uint32_t id)
{
    wstring text;
    if (!ombrix::platform::resources::CResourceChain::Process().LoadString(id, text)) {
        return false;
    }
    return SetTooltipText(text);
}

bool CShellNotifyIconWnd::ShowInfoBallon(const wstring& title, const wstring& text)
{
    if (!m_spNotifier) {
        return false;
    }
    ombrix::platform::tray::Notification notification;
    notification.title = Truncate(title, kMaxBalloonTitle);
    notification.text = Truncate(text, kMaxBalloonText);
    return m_spNotifier->Notify(notification);
}

bool CShellNotifyIconWnd::DeleteNotifyIcon()
{
    if (GetSafeHwnd() == 0) {
        return true;
    }
    const bool had = m_spIcon != nullptr;
    m_spIcon.reset();
    return had;
}

LResult CShellNotifyIconWnd::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == TrayIconNotifyMessage() && message != 0) {
        return OnTrayIconNotify(wParam, lParam);
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

LResult CShellNotifyIconWnd::OnTrayIconNotify(WParam wParam, LParam lParam)
{
    switch (static_cast<std::uint32_t>(lParam & 0xFFFF)) {
    case kWmContextMenu:
        OnTrayIconContextMenu(wParam, lParam);
        break;
    case NIN_SELECT:
        OnTrayIconSelect(wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

bool CShellNotifyIconWnd::OnCommand(WParam wParam, LParam)
{
    // Where the popup menu would have sent it.
    if (m_pTarget && m_pTarget->GetSafeHwnd() != 0) {
        m_pTarget->PostMessage(kWmCommand, wParam & 0xFFFF, 0);
    }
    return true;
}

void CShellNotifyIconWnd::OnTrayIconSelect(WParam, LParam)
{
    if (m_pTarget && m_pTarget->GetSafeHwnd() != 0) {
        m_pTarget->ShowWindow(kSwShowNormal);
        m_pTarget->SetActiveWindow();
    }
}

void CShellNotifyIconWnd::OnTrayIconContextMenu(WParam wParam, LParam)
{
    if (!m_pTarget || m_pTarget->GetSafeHwnd() == 0 || !m_pMenu) {
        return;
    }
    CMenu* popup = m_pMenu->GetSubMenu(0);
    if (!popup) {
        OMBRIX_LOG(2, "CShellNotifyIconWnd::OnTrayIconContextMenu - the context menu has no sub-menu");
        return;
    }
    m_pTarget->SetActiveWindow();
    const int x = static_cast<std::int16_t>(wParam & 0xFFFF);
    const int y = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
    popup->TrackPopupMenu(kTpmNoNotify, x, y, m_pTarget);
}

}  // namespace ombrix::uikit
