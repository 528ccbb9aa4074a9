#include "student_app/ClassroomContainerDlg.h"

#include <algorithm>
#include <climits>

#include "platform/logging/OmbrixLog.h"
#include "uikit/OmbrixWinApp.h"
#include "uikit/ScrollWnd.h"
#include "student_app/StudentBranding.h"

using ombrix::platform::window::CWindow;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::kSbBottom;
using ombrix::uikit::kSbLineDown;
using ombrix::uikit::kSbLineUp;
using ombrix::uikit::kSbPageDown;
using ombrix::uikit::kSbPageUp;
using ombrix::uikit::kSbThumbTrack;
using ombrix::uikit::kSbTop;

namespace ombrix::student_app {

namespace {

ColorRef AvatarColor()
{
    const COmbrixWinApp* app = COmbrixWinApp::GetApp();
    const ColorRef color = app ? app->GetRandomColor() : 0xFFFFFFFFu;
    // Without a palette the branding gives no colour at all.
    return color == 0xFFFFFFFFu ? classlist::kAvatarFallback : color;
}

// MulDiv: a * b / c rounded to the nearest (halves away from zero).
int MulDiv(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    const long long product = static_cast<long long>(a) * b;
    const long long half = (c > 0 ? c : -c) / 2;
    const long long q = (product + ((product >= 0) == (c > 0) ? half : -half)) / c;
    return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

}  // namespace

CClassroomContainerDlg::CClassroomContainerDlg(CWindow* parent) : CDialogEx(classlist::kTemplate, parent) {}

CClassroomContainerDlg::~CClassroomContainerDlg()
{
    for (const auto& item : m_vecItems) {
        if (item && item->GetSafeHwnd() != 0) {
            item->DestroyWindow();
        }
    }
    if (m_spJoinedItem && m_spJoinedItem->GetSafeHwnd() != 0) {
        m_spJoinedItem->DestroyWindow();
    }
    DestroyWindow();
    m_vecItems.clear();
    m_spJoinedItem.reset();
}

CWindow* CClassroomContainerDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    return control.id == classlist::kScrollBar ? &m_scrollBar : nullptr;
}

bool CClassroomContainerDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    m_crBackground = BrandedColor(u"StudentAppBackground", classlist::kBackground);
    m_crScrollBar = classlist::kScrollBarBack;
    m_scrollBar.SetScrollRange(0, 100);
    m_nPageStep = 10;
    m_nLineStep = 1;
    const Rect client = GetClientRect();
    m_nClientHeight = client.Height();
    m_scrollBar.MoveWindow(
        Rect{client.Width() - Scaled(classlist::kScrollBarWidth), 0, client.Width(), m_nClientHeight});
    m_scrollBar.ShowWindow(kSwHide);
    return true;
}

bool CClassroomContainerDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    if (message == kWmCtlColorDlg) {
        colors.background = m_crBackground;
        return true;
    }
    return false;
}

LResult CClassroomContainerDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case kWmCtlColorScrollBar:
        if (auto* colors = reinterpret_cast<ColorQuery*>(wParam)) {
            colors->background = m_crScrollBar;
            return 1;
        }
        return 0;
    case kWmVScroll:
        OnVScroll(wParam & 0xFFFF, static_cast<int>((wParam >> 16) & 0xFFFF),
                  static_cast<WindowHandle>(lParam));
        return 0;
    default:
        return CDialogEx::WindowProc(message, wParam, lParam);
    }
}

bool CClassroomContainerDlg::PreTranslateMessage(const ThreadMessage& message)
{
    // The wheel over a row scrolls the list the row is part of.
    if (message.message == kWmMouseWheel && GetSafeHwnd() != 0) {
        for (CWindow* w = CWindow::FromHandle(message.window); w; w = w->GetParent()) {
            if (w == this) {
                OnWheel(message.wParam & 0xFFFF, static_cast<std::int16_t>((message.wParam >> 16) & 0xFFFF));
                return true;
            }
        }
    }
    return CDialogEx::PreTranslateMessage(message);
}

Rect CClassroomContainerDlg::ItemRect(const CWindow& item) const
{
    const Rect screen = item.GetWindowRect();
    const Point origin = ClientToScreen(Point{0, 0});
    return screen.Offset(-origin.x, -origin.y);
}

bool CClassroomContainerDlg::IsScrollBarShown() const
{
    return m_scrollBar.GetSafeHwnd() != 0 && (m_scrollBar.GetStyle() & kWsVisible) != 0;
}

int CClassroomContainerDlg::RowWidth(bool barShown) const
{
    const int width = GetClientRect().Width();
    return barShown ? width - Scaled(classlist::kScrollBarWidth) : width;
}

void CClassroomContainerDlg::AddClassItem(const std::string& id, const wstring& name, const wstring& info)
{
    auto item = std::make_shared<CClassItemDlg>(id, name, info, AvatarColor());
    if (!item->CreateChild(*this)) {
        OMBRIX_LOG(3, "CClassroomContainerDlg::AddClassItem - failed to create the class item");
        return;
    }
    item->GetConnectButton().EnableWindow(AreItemsEnabled());
    const int top = m_vecItems.empty() ? 0 : ItemRect(*m_vecItems.back()).bottom;
    const int height = item->GetClientRect().Height();
    item->MoveWindow(Rect{0, top, RowWidth(IsScrollBarShown()), top + height});
    item->ShowWindow(kSwShow);
    m_vecItems.push_back(item);
    m_nContentHeight += height;
    UpdateScroll();
    if (m_nItemHeight == 0) {
        m_nItemHeight = height;
    }
}

void CClassroomContainerDlg::RemoveClassItem(const std::string& id, bool destroy)
{
    auto it = std::find_if(m_vecItems.begin(), m_vecItems.end(),
                           [&id](const std::shared_ptr<CClassItemDlg>& item) { return item->GetClassroomId() == id; });
    if (it == m_vecItems.end()) {
        return;
    }
    std::shared_ptr<CClassItemDlg> item = *it;
    const std::size_t index = static_cast<std::size_t>(it - m_vecItems.begin());
    m_vecItems.erase(it);
    const int height = item->GetWindowRect().Height();
    m_nContentHeight -= height;
    MoveItems(-height, index);
    FillBottomGap();
    UpdateScroll();
    if (!destroy) {
        m_spJoinedItem = item;
    } else {
        item->DestroyWindow();
    }
}

void CClassroomContainerDlg::EnableItems(bool enable)
{
    m_bItemsEnabled.exchange(enable ? 1u : 0u);
    for (const auto& item : m_vecItems) {
        item->GetConnectButton().EnableWindow(enable);
    }
}

int CClassroomContainerDlg::GetClassItemHeight() const
{
    if (m_nItemHeight == 0) {
        OMBRIX_LOG(2, "CClassroomContainerDlg::GetClassItemHeight - 0 height.");
    }
    return m_nItemHeight;
}

void CClassroomContainerDlg::MoveItems(int offset, std::size_t first)
{
    for (std::size_t i = first; i < m_vecItems.size(); ++i) {
        CClassItemDlg& item = *m_vecItems[i];
        item.MoveWindow(ItemRect(item).Offset(0, offset));
    }
}

void CClassroomContainerDlg::ScrollBy(int delta)
{
    ScrollTo(static_cast<long long>(m_scrollBar.GetScrollPos()) + delta);
}

void CClassroomContainerDlg::ScrollTo(long long wanted)
{
    const int old = m_scrollBar.GetScrollPos();
    const int pos = static_cast<int>(std::clamp<long long>(wanted, 0, m_scrollBar.GetScrollLimit()));
    if (pos != old) {
        m_scrollBar.SetScrollPos(pos, true);
        MoveItems(old - pos, 0);
    }
}

void CClassroomContainerDlg::FillBottomGap()
{
    if (m_vecItems.empty()) {
        return;
    }
    const int bottom = ItemRect(*m_vecItems.back()).bottom;
    const int top = ItemRect(*m_vecItems.front()).top;
    if (bottom < m_nClientHeight && top < 0) {
        ScrollBy(-std::min(m_nClientHeight - bottom, -top));
    }
}

bool CClassroomContainerDlg::UpdateScroll()
{
    if (m_scrollBar.GetSafeHwnd() == 0) {
        return false;
    }
    const bool show = m_nClientHeight < m_nContentHeight;
    if (show != IsScrollBarShown()) {
        m_scrollBar.ShowWindow(show ? kSwShow : kSwHide);
        for (const auto& item : m_vecItems) {
            const Rect rect = ItemRect(*item);
            item->MoveWindow(Rect{rect.left, rect.top, rect.left + RowWidth(show), rect.bottom});
        }
    }
    m_nPageStep = m_nContentHeight / 10;
    m_nLineStep = m_nContentHeight / 100;
    ScrollInfo info = m_scrollBar.GetScrollInfo();
    info.min = 0;
    info.max = m_nContentHeight;
    info.page = static_cast<unsigned>(std::max(0, m_nClientHeight));
    if (!m_scrollBar.SetScrollInfo(info, true)) {
        OMBRIX_LOG(3, "CClassroomContainerDlg::UpdateScroll - failed to set scroll info");
        return false;
    }
    return true;
}

void CClassroomContainerDlg::OnSize(int width, int height)
{
    CDialogEx::OnSize(width, height);
    m_nClientHeight = height;
    if (m_scrollBar.GetSafeHwnd() != 0) {
        m_scrollBar.MoveWindow(Rect{width - Scaled(classlist::kScrollBarWidth), 0, width, height});
    }
    FillBottomGap();
    UpdateScroll();
}

void CClassroomContainerDlg::OnVScroll(std::uint32_t code, int pos, WindowHandle bar)
{
    if (m_scrollBar.GetSafeHwnd() == 0 || bar != m_scrollBar.GetSafeHwnd()) {
        return;
    }
    const int old = m_scrollBar.GetScrollPos();
    long long target = old;
    switch (code) {
    case kSbLineUp:
        target = static_cast<long long>(old) - m_nLineStep;
        break;
    case kSbLineDown:
        target = static_cast<long long>(old) + m_nLineStep;
        break;
    case kSbPageUp:
        target = static_cast<long long>(old) - m_nPageStep;
        break;
    case kSbPageDown:
        target = static_cast<long long>(old) + m_nPageStep;
        break;
    case kSbThumbTrack:
        target = pos;
        break;
    case kSbTop:
        target = 0;
        break;
    case kSbBottom:
        target = INT_MAX;
        break;
    default:
        break;
    }
    ScrollTo(target);
}

void CClassroomContainerDlg::OnWheel(WParam keys, int delta)
{
    if ((keys & (kMkShift | kMkControl)) != 0 || !IsScrollBarShown()) {
        return;
    }
    int step = 0;
    if (m_nWheelLines == classlist::kWheelPageScroll) {
        step = delta > 0 ? -m_nPageStep : m_nPageStep;
    } else {
        const int d = MulDiv(-delta, static_cast<int>(m_nWheelLines), kWheelDelta);
        const long long lines = static_cast<long long>(d) * m_nLineStep;
        step = d > 0 ? static_cast<int>(std::min<long long>(lines, m_nPageStep))
                     : static_cast<int>(std::max<long long>(lines, INT_MIN));
    }
    ScrollBy(step);
}

}  // namespace ombrix::student_app
