#include "uikit/PanelDialog.h"

#include <cmath>

#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "uikit/OmbrixWinApp.h"

using ombrix::appmessages::WM_APP_DPICHANGED;
using ombrix::appmessages::WM_PANEL_CLOSED;
using ombrix::platform::window::CWindow;
using namespace ombrix;

namespace ombrix::uikit {

CPanelDialog::CPanelDialog(const ombrix::platform::resources::ResourceId& idd, CWindow* parent) : CDialogEx(idd, parent)
{
}

CPanelDialog::~CPanelDialog()
{
    // The buttons are members of this class: the window goes while they live.
    DestroyWindow();
}

CWindow* CPanelDialog::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    if (control.id == kIdOk) {
        return &m_btnOK;
    }
    if (control.id == kIdCancel) {
        return &m_btnCancel;
    }
    return nullptr;
}

bool CPanelDialog::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    const COmbrixWinApp* app = COmbrixWinApp::GetApp();
    if (!app) {
        OMBRIX_LOG(3, "CPanelDialog::OnInitDialog - invalid pApp");
        return true;
    }
    const COLORREF okBack = app->GetBrandedColor(u"ButtonBackNormal", 0x3FA984);
    const COLORREF okText = app->GetBrandedColor(u"ButtonTextLight", 0xE6E6E6);
    const COLORREF cancelBack = app->GetBrandedColor(u"ButtonBackGrayed", 0xC1C1C1);
    const COLORREF cancelText = app->GetBrandedColor(u"ButtonTextDark", 0x000000);
    m_crTileBrush = app->GetBrandedColor(u"TileControlBack", 0xF7F7F7);
    m_crEditBack = app->GetBrandedColor(u"EditControlBack", 0xFFFFFF);
    m_crEditBrush = m_crEditBack;
    m_crText = app->GetBrandedColor(u"TextDark", 0x000000);
    m_btnOK.SetColors(okBack, okBack, okText);
    m_btnCancel.SetColors(cancelBack, cancelBack, cancelText);
    return true;
}

void CPanelDialog::Show()
{
    ShowWindow(kSwShow);
    SetActiveWindow();
    FocusFirstChild();
}

void CPanelDialog::Hide()
{
    ShowWindow(kSwHide);
}

void CPanelDialog::AnimatedShow(std::uint32_t, std::uint32_t)
{
    ShowWindow(kSwShow);
    SetActiveWindow();
    FocusFirstChild();
}

void CPanelDialog::AnimatedHide(std::uint32_t, std::uint32_t)
{
    ShowWindow(kSwHide);
}

void CPanelDialog::NotifyParent(WParam confirmed)
{
    if (CWindow* parent = GetOwner(); parent && parent->GetSafeHwnd() != 0) {
        parent->SendMessage(WM_PANEL_CLOSED, confirmed, 0);
    }
}

void CPanelDialog::OnOK()
{
    if (!ValidateInput()) {
        return;
    }
    Hide();
    NotifyParent(1);
}

void CPanelDialog::OnCancel()
{
    Hide();
    NotifyParent(0);
}

void CPanelDialog::HandleInvalidText(CWindow& edit, std::uint32_t messageId)
{
    wstring text;
    ombrix::platform::resources::CResourceChain::Process().LoadString(messageId, text);
    MessageBox(this, text, GetWindowText(), kMbOk | kMbIconError);
    SetActiveWindow();
    edit.SetFocus();
    edit.SendMessage(kEmSetSel, 0, -1);
    edit.SendMessage(kEmScrollCaret);
}

void CPanelDialog::SetDpiAwareFonts()
{
    const auto* current = reinterpret_cast<const LogFont*>(SendMessage(kWmGetFont));
    if (!current) {
        OMBRIX_LOG(3, "CPanelDialog::SetDpiAwareFonts - invalid pFont");
        return;
    }
    LogFont font = *current;
    font.height = static_cast<int>(std::floor(0.5 - m_fDpi * 16.0 / 96.0));
    m_font = font;
    SendMessage(kWmSetFont, reinterpret_cast<WParam>(&m_font), 1);
    const auto children = Children();
    for (CWindow* child : children) {
        child->SendMessage(kWmSetFont, reinterpret_cast<WParam>(&m_font), 1);
    }
}

LResult CPanelDialog::OnDpiChanged(WParam wParam, LParam)
{
    m_fDpi = static_cast<float>((wParam >> 16) & 0xFFFF);
    SetDpiAwareFonts();
    return 0;
}

bool CPanelDialog::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    switch (message) {
    case kWmCtlColorEdit:
        colors.text = m_crText;
        colors.background = m_crEditBack;
        colors.transparent = false;
        return true;
    case kWmCtlColorDlg:
        colors.background = m_crTileBrush;
        return true;
    case kWmCtlColorStatic:
        colors.text = m_crText;
        colors.background = m_crTileBrush;
        colors.transparent = true;
        return true;
    default:
        return false;
    }
}

LResult CPanelDialog::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_APP_DPICHANGED) {
        return OnDpiChanged(wParam, lParam);
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

}  // namespace ombrix::uikit
