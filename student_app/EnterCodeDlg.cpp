#include "student_app/EnterCodeDlg.h"

#include "platform/logging/OmbrixLog.h"
#include "common/OmbrixUtilsHelpers.h"
#include "student_app/StudentBranding.h"
#include "student_app/StudentBridgeAccess.h"

using ombrix::bridge::IStudentBridge;
using ombrix::common::VerifyCode;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CDialogEx;

namespace ombrix::student_app {

namespace {

constexpr ColorRef kEditFrame = 0x69686B;

// The code as the system's narrow code page carries it: '?' for a character
// it cannot hold. The check then decides on exactly what the bridge would get.
std::string NarrowCode(const wstring& text)
{
    std::string code;
    code.reserve(text.size());
    for (char16_t c : text) {
        code.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return code;
}

}  // namespace

CEnterCodeDlg::CEnterCodeDlg(CWindow* parent) : CDialogEx(entercode::kTemplate, parent) {}

CEnterCodeDlg::~CEnterCodeDlg()
{
    DestroyWindow();
}

CWindow* CEnterCodeDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    switch (control.id) {
    case entercode::kPrompt:
        return &m_stcPrompt;
    case entercode::kError:
        return &m_stcError;
    case entercode::kCode:
        return &m_editCode;
    case entercode::kConnect:
        return &m_btnConnect;
    default:
        return nullptr;
    }
}

bool CEnterCodeDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    m_nHeight = GetWindowRect().Height();
    m_crBackground = BrandedColor(u"StudentClassItemHover", entercode::kBackground);

    const ColorRef text = BrandedColor(u"StudentAppText", entercode::kText);
    const ColorRef normal = BrandedColor(u"StudentCodeConnectButton", entercode::kButton);
    const ColorRef hover = BrandedColor(u"StudentCodeConnectButtonHover", entercode::kButtonHover);
    m_btnConnect.SetColors(normal, normal, text);
    m_btnConnect.SetColorsHover(hover, hover, text);
    m_btnConnect.SetColorsPushed(entercode::kButtonPushed, entercode::kButtonPushed, text);
    m_btnConnect.SetColorsDisabled(normal, normal, entercode::kDisabledText);

    m_font = ScaledFont(DialogFont().face.c_str(), -12);
    m_stcPrompt.SetFont(m_font);
    m_stcError.SetFont(m_font);

    // The edit draws itself: it gets the colours a colour query would give it.
    m_editCode.SetColors(entercode::kText, m_crBackground);
    m_editCode.SendMessage(kEmLimitText, entercode::kCodeLength, 0);
    return true;
}

bool CEnterCodeDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    switch (message) {
    case kWmCtlColorDlg:
        colors.background = m_crBackground;
        return true;
    case kWmCtlColorEdit:
    case kWmCtlColorStatic:
        colors.text = entercode::kText;
        colors.background = m_crBackground;
        colors.transparent = true;
        return true;
    default:
        return false;
    }
}

void CEnterCodeDlg::OnPaint(CCanvas& canvas)
{
    CDialogEx::OnPaint(canvas);
    // The edit shares the panel's colour; a frame shows where to type.
    if (m_editCode.GetSafeHwnd() != 0) {
        const Rect edit = m_editCode.GetWindowRect();
        const Point origin = ClientToScreen(Point{0, 0});
        canvas.FrameRect(edit.Offset(-origin.x, -origin.y).Deflated(-1), kEditFrame);
    }
}

bool CEnterCodeDlg::OnCommand(WParam wParam, LParam lParam)
{
    const std::uint32_t id = wParam & 0xFFFF;
    const std::uint32_t code = (wParam >> 16) & 0xFFFF;
    if (id == entercode::kCode && code == kEnChange) {
        OnEnChangeCode();
        return true;
    }
    if (id == entercode::kConnect && code == kBnClicked) {
        OnBnClickedConnect();
        return true;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void CEnterCodeDlg::OnEnChangeCode()
{
    if (IsErrorShown()) {
        m_stcError.ShowWindow(kSwHide);
    }
    m_btnConnect.EnableWindow(m_editCode.GetText().size() == entercode::kCodeLength);
}

void CEnterCodeDlg::OnBnClickedConnect()
{
    std::shared_ptr<IStudentBridge> spBridge = GetBridge();
    if (!spBridge) {
        OMBRIX_LOG(3, "CEnterCodeDlg::OnBnClickedConnect - failed to retrieve student bridge.");
        return;
    }
    const std::string code = NarrowCode(m_editCode.GetText());
    if (VerifyCode(code)) {
        spBridge->RequestConnection(code);
        spBridge->RecordHitEvent(u"MainWindow", u"JoinClassWithCode");
    } else {
        m_stcError.ShowWindow(kSwShow);
    }
}

}  // namespace ombrix::student_app
