#include "student_app/ClassItemDlg.h"

#include <algorithm>

#include "session/messages/COmbrixConnectionState.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "student_app/StudentBranding.h"
#include "student_app/StudentBridgeAccess.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::appmessages::WM_CLASS_ITEM_HIGHLIGHT;
using ombrix::appmessages::WM_CLASS_ITEM_UNHIGHLIGHT;
using ombrix::bridge::IStudentBridge;
using ombrix::messages::COmbrixConnectionState;
using ombrix::platform::base::IsHighSurrogate;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CDialogEx;

namespace ombrix::student_app {

void CCentredText::OnPaint(CCanvas& canvas)
{
    ColorQuery colors{0, 0, false};
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmCtlColorStatic, reinterpret_cast<WParam>(&colors), static_cast<LParam>(GetSafeHwnd()));
    }
    const Rect client = GetClientRect();
    if (!colors.transparent) {
        canvas.FillRect(client, colors.background);
    }
    canvas.DrawText(GetWindowText(), client, colors.text, GetTextFormat());
}

CClassItemDlg::CClassItemDlg(const std::string& id, const wstring& name, const wstring& info, ColorRef avatar)
    : CDialogEx(classitem::kTemplate),
      m_strId(id),
      m_strName(name),
      m_strInitials(InitialsOf(name)),
      m_strInfo(info),
      m_eState(COmbrixConnectionState::Disconnected),
      m_crAvatar(avatar)
{
}

CClassItemDlg::~CClassItemDlg()
{
    m_toolTip.DestroyWindow();
    DestroyWindow();
}

wstring CClassItemDlg::InitialsOf(const wstring& name)
{
    std::size_t end = 0;
    for (int characters = 0; characters < 2 && end < name.size(); ++characters) {
        end += IsHighSurrogate(name[end]) && end + 1 < name.size() ? 2 : 1;
    }
    return name.substr(0, end);
}

CWindow* CClassItemDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    switch (control.id) {
    case classitem::kConnect:
        return &m_btnConnect;
    case classitem::kInitials:
        return &m_stcInitials;
    case classitem::kName:
        return &m_stcName;
    case classitem::kInfo:
        return &m_stcInfo;
    case classitem::kConnecting:
        return &m_stcConnecting;
    default:
        return nullptr;
    }
}

void CClassItemDlg::OnSize(int width, int height)
{
    CDialogEx::OnSize(width, height);
    if (m_nButtonRightMargin < 0 || m_btnConnect.GetSafeHwnd() == 0) {
        return;
    }
    const Rect button = m_btnConnect.GetWindowRect();
    const Point origin = ClientToScreen(Point{0, 0});
    const int left = width - m_nButtonRightMargin - button.Width();
    m_btnConnect.MoveWindow(Rect{left, button.top - origin.y, left + button.Width(), button.bottom - origin.y});
}

bool CClassItemDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (m_btnConnect.GetSafeHwnd() != 0) {
        const Point origin = ClientToScreen(Point{0, 0});
        m_nButtonRightMargin = GetClientRect().right - (m_btnConnect.GetWindowRect().right - origin.x);
    }
    m_stcName.SetWindowText(m_strName);
    m_stcInfo.SetWindowText(m_strInfo);
    m_stcInitials.SetWindowText(m_strInitials);

    const LogFont base = DialogFont();
    m_fontName = ScaledFont(base.face.c_str(), -12);
    // Light weight: the toolkit's fonts know regular and bold only.
    m_fontInfo = ScaledFont(base.face.c_str(), -12);
    m_fontInitials = ScaledFont(base.face.c_str(), 22);
    m_stcName.SetFont(m_fontName);
    m_stcInfo.SetFont(m_fontInfo);
    m_stcConnecting.SetFont(m_fontInfo);
    m_stcInitials.SetFont(m_fontInitials);

    m_crBackground = BrandedColor(u"StudentAppBackground", classitem::kAppBackground);
    m_crHover = BrandedColor(u"StudentClassItemHover", classitem::kItemHover);
    m_crConnected = BrandedColor(u"StudentConnectedClass", classitem::kConnectedClass);
    m_crAvatarBrush = m_crAvatar;

    const ColorRef text = BrandedColor(u"StudentAppText", classitem::kAppText);
    const ColorRef hover = BrandedColor(u"StudentConnectButtonHover", classitem::kConnectButtonHover);
    m_btnConnect.SetColors(m_crHover, hover, text);
    m_btnConnect.SetColorsHover(hover, hover, text);
    m_btnConnect.SetColorsPushed(classitem::kConnectButtonPushed, classitem::kConnectButtonPushed, text);

    if (CWindow* parent = GetParent()) {
        parent->SendMessage(WM_CLASS_ITEM_UNHIGHLIGHT, 0, 0);
    }
    if (m_toolTip.Create(this)) {
        m_toolTip.SetMaxTipWidth(Scaled(classitem::kToolTipWidth));
        m_toolTip.AddTool(this, m_strName);
        m_toolTip.Activate(true);
    }
    UpdateButton();
    return false;
}

bool CClassItemDlg::IsOwnWindow(WindowHandle window) const
{
    for (CWindow* w = CWindow::FromHandle(window); w; w = w->GetParent()) {
        if (w == this) {
            return true;
        }
    }
    return false;
}

bool CClassItemDlg::PreTranslateMessage(const ThreadMessage& message)
{
    if ((message.message == kWmMouseMove || message.message == kWmMouseLeave) && IsOwnWindow(message.window)) {
        CWindow* target = CWindow::FromHandle(message.window);
        if (message.message == kWmMouseMove) {
            // The button tracks its own leave; every other part of the row
            // has it tracked here, so the row knows when the pointer left it.
            if (target != &m_btnConnect && !m_bHover) {
                if (target->TrackMouseLeave()) {
                    SetHover(true);
                }
            } else if (target == &m_btnConnect) {
                SetHover(true);
            } else {
                target->TrackMouseLeave();
            }
            const Point screen = target->ClientToScreen(PointFromLParam(message.lParam));
            if (m_stcName.GetSafeHwnd() != 0 && m_stcName.GetWindowRect().Contains(screen)) {
                m_toolTip.RelayEvent(message);
            } else {
                m_toolTip.Pop();
            }
        } else {
            // A move onto another part of the row follows at once and sets it again.
            SetHover(false);
            m_toolTip.Pop();
        }
    }
    return CDialogEx::PreTranslateMessage(message);
}

void CClassItemDlg::SetHover(bool hover)
{
    if (m_bHover != hover) {
        m_bHover = hover;
        UpdateButton();
        Invalidate();
    }
}

LResult CClassItemDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_CLASS_ITEM_HIGHLIGHT:
    case WM_CLASS_ITEM_UNHIGHLIGHT:
        m_bHighlight = message == WM_CLASS_ITEM_HIGHLIGHT;
        UpdateButton();
        Invalidate();
        return 0;
    default:
        return CDialogEx::WindowProc(message, wParam, lParam);
    }
}

void CClassItemDlg::UpdateButton()
{
    if (m_btnConnect.GetSafeHwnd() == 0) {
        return;
    }
    const bool show = (!m_bHideButton && m_eState == COmbrixConnectionState::Connected) ||
                      m_eState == COmbrixConnectionState::Connecting ||
                      (m_eState == COmbrixConnectionState::Disconnected && (m_bHover || m_bHighlight));
    if (show != ((m_btnConnect.GetStyle() & kWsVisible) != 0)) {
        m_btnConnect.ShowWindow(show ? kSwShow : kSwHide);
    }
    if (show != m_btnConnect.IsWindowEnabled()) {
        m_btnConnect.EnableWindow(show);
    }
}

void CClassItemDlg::OnPaint(CCanvas& canvas)
{
    UpdateButton();
    CDialogEx::OnPaint(canvas);
}

bool CClassItemDlg::IsJoined() const
{
    return m_eState == COmbrixConnectionState::Connected || m_eState == COmbrixConnectionState::Connecting;
}

ColorRef CClassItemDlg::RowBackground() const
{
    if (IsJoined()) {
        return m_crConnected;
    }
    return m_bHover || m_bHighlight ? m_crHover : m_crBackground;
}

bool CClassItemDlg::OnCtlColor(std::uint32_t message, CWindow* control, ColorQuery& colors)
{
    switch (message) {
    case kWmCtlColorDlg:
        colors.background = RowBackground();
        return true;
    case kWmCtlColorStatic:
        colors.text = 0xFFFFFF;
        if (control == &m_stcInitials) {
            colors.background = IsJoined() ? m_crConnected : m_crAvatarBrush;
            colors.transparent = false;
            return true;
        }
        colors.background = RowBackground();
        colors.transparent = true;
        return true;
    default:
        return false;
    }
}

bool CClassItemDlg::OnCommand(WParam wParam, LParam lParam)
{
    if ((wParam & 0xFFFF) == classitem::kConnect && ((wParam >> 16) & 0xFFFF) == kBnClicked) {
        OnBnClickedConnectDisconnect();
        return true;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void CClassItemDlg::OnBnClickedConnectDisconnect()
{
    std::shared_ptr<IStudentBridge> spBridge = GetBridge();
    if (!spBridge) {
        OMBRIX_LOG(3, "CClassItemDlg::OnBnClickedConnectDisconnect - failed to retrieve student bridge.");
        return;
    }
    if (m_eState == COmbrixConnectionState::Disconnected) {
        spBridge->Connect(m_strId);
    } else {
        spBridge->Disconnect();
    }
    m_btnConnect.EnableWindow(false);
}

void CClassItemDlg::SetState(int state)
{
    m_eState = state;
    UpdateButton();
    Invalidate();
}

void CClassItemDlg::SetHideButton(bool hide)
{
    m_bHideButton = hide;
    UpdateButton();
}

void CClassItemDlg::SetConnecting(bool hideButton)
{
    m_bHideButton = hideButton;
    MakeLeaveButton();
    ShowConnectingLabel(true);
    SetState(COmbrixConnectionState::Connecting);
}

void CClassItemDlg::SetReconnecting(const wstring& label)
{
    m_stcConnecting.SetWindowText(label);
    SetConnecting(m_bHideButton);
}

void CClassItemDlg::ShowConnectingLabel(bool show)
{
    if (m_stcConnecting.GetSafeHwnd() == 0 || m_stcInfo.GetSafeHwnd() == 0) {
        return;
    }
    if (show) {
        // On the info line, up to the button beside it.
        const Point origin = ClientToScreen(Point{0, 0});
        const Rect info = m_stcInfo.GetWindowRect().Offset(-origin.x, -origin.y);
        const int right = m_btnConnect.GetSafeHwnd() != 0
                              ? m_btnConnect.GetWindowRect().left - origin.x - classitem::kLabelGap
                              : GetClientRect().right;
        m_stcConnecting.MoveWindow(Rect{info.left, info.top, std::max(info.left, right), info.bottom});
    }
    m_stcInfo.ShowWindow(show ? kSwHide : kSwShow);
    m_stcConnecting.ShowWindow(show ? kSwShow : kSwHide);
}

void CClassItemDlg::MakeLeaveButton()
{
    wstring leave;
    ombrix::platform::resources::CResourceChain::Process().LoadString(classitem::kLeaveText, leave);
    m_btnConnect.SetWindowText(leave);
    const ColorRef back = BrandedColor(u"StudentConnectedButton", classitem::kConnectedButton);
    const ColorRef text = BrandedColor(u"StudentAppText", classitem::kAppText);
    m_btnConnect.SetColors(back, back, text);
    m_btnConnect.SetColorsHover(back, back, text);
    m_btnConnect.SetColorsPushed(back, back, text);
}

void CClassItemDlg::SetConnected()
{
    m_eState = COmbrixConnectionState::Connected;
    MakeLeaveButton();
    m_btnConnect.ShowWindow(kSwShow);
    m_btnConnect.EnableWindow(true);
    ShowConnectingLabel(false);
    UpdateButton();
    Invalidate();
}

}  // namespace ombrix::student_app
