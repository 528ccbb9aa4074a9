#include "student_app/AuthenticationInfoDlg.h"

#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "uikit/OmbrixWinApp.h"
#include "platform/threads/OmbrixWindowMessages.h"

using ombrix::appmessages::WM_SIGN_OUT;
using ombrix::appmessages::WM_SIGN_OUT_CLICKED;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::CHideOnDeactivateDlg;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::controls::TextRange;

namespace ombrix::student_app {

CAuthenticationInfoDlg::CAuthenticationInfoDlg(CWindow* parent)
    : CHideOnDeactivateDlg(signin::kTemplate, parent)
{
}

CWindow* CAuthenticationInfoDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    return control.id == signin::kSignOut ? &m_ctrlSignOut : nullptr;
}

bool CAuthenticationInfoDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (const COmbrixWinApp* app = COmbrixWinApp::GetApp()) {
        m_crBackground = app->GetBrandedColor(u"StudentAuthenticationInfo", signin::kBackground);
    }
    const LogFont text = ScaledFont("Segoe UI", -12);
    const LogFont detail = ScaledFont("Segoe UI Semilight", -11);
    for (std::uint32_t id : {signin::kTitle, signin::kSignOut}) {
        if (CWindow* control = GetDlgItem(id)) {
            control->SetFont(text);
        }
    }
    if (CWindow* control = GetDlgItem(signin::kDetail)) {
        control->SetFont(detail);
    }
    // The template's text becomes the one clickable run.
    m_ctrlSignOut.SetBackColor(m_crBackground);
    const TextRange run = m_ctrlSignOut.AddText(m_ctrlSignOut.GetWindowText(), "Segoe UI", 12.0f, true, 0xFFFFFF, 400,
                                                false, false, false);
    m_ctrlSignOut.SetTextRangeMessageID(run, WM_SIGN_OUT_CLICKED);
    return true;
}

LResult CAuthenticationInfoDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_SIGN_OUT_CLICKED) {
        OnBnClickedSignOut();
        return 0;
    }
    return CHideOnDeactivateDlg::WindowProc(message, wParam, lParam);
}

void CAuthenticationInfoDlg::OnBnClickedSignOut()
{
    CWindow* parent = GetOwner();
    if (!parent || !ombrix::PostMessage(parent->GetSafeHwnd(), WM_SIGN_OUT, 0, 0)) {
        OMBRIX_LOG(3, "CAuthenticationInfoDlg::OnBnClickedSignOut failed to post message");
    }
    ShowWindow(kSwHide);
}

bool CAuthenticationInfoDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    switch (message) {
    case kWmCtlColorDlg:
        colors.background = m_crBackground;
        return true;
    case kWmCtlColorStatic:
        colors.text = 0xFFFFFF;
        colors.background = m_crBackground;
        colors.transparent = true;
        return true;
    default:
        return false;
    }
}

}  // namespace ombrix::student_app
