#include "platform/window/OmbrixListCtrl.h"

#include <algorithm>

using ombrix::platform::graphics::CCanvas;

namespace ombrix::platform::window {

namespace {

constexpr const char* kListClass = "SysListView32";
constexpr const char* kDropDownClass = "OmbrixDropDown";
constexpr ColorRef kListBack = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr ColorRef kListBorder = MakeColorRef(0x82, 0x87, 0x90);

}  // namespace

bool CListCtrl::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    RegisterWindowClass(WindowClass{kListClass, PointerShape::Arrow, false, 0});
    return CWindow::Create(kListClass, u"", style | kWsChild, rect, parent, id);
}

int CListCtrl::InsertItem(int index, const wstring& text)
{
    index = std::clamp(index, 0, GetItemCount());
    m_rows.insert(m_rows.begin() + index, Row{text, 0});
    if (m_nSelected >= index) {
        ++m_nSelected;
    }
    if (m_bRedraw) {
        Invalidate();
    }
    return index;
}

bool CListCtrl::DeleteItem(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    m_rows.erase(m_rows.begin() + row);
    if (m_nSelected == row) {
        m_nSelected = -1;
    } else if (m_nSelected > row) {
        --m_nSelected;
    }
    m_nTop = std::max(0, std::min(m_nTop, GetItemCount() - GetCountPerPage()));
    if (m_bRedraw) {
        Invalidate();
    }
    return true;
}

void CListCtrl::DeleteAllItems()
{
    m_rows.clear();
    m_nSelected = -1;
    m_nTop = 0;
    if (m_bRedraw) {
        Invalidate();
    }
}

bool CListCtrl::SetItemData(int row, std::uintptr_t data)
{
    if (row < 0 || row >= GetItemCount()) {
        return false;
    }
    m_rows[static_cast<std::size_t>(row)].data = data;
    return true;
}

std::uintptr_t CListCtrl::GetItemData(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_rows[static_cast<std::size_t>(row)].data : 0;
}

wstring CListCtrl::GetItemText(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_rows[static_cast<std::size_t>(row)].text : wstring();
}

void CListCtrl::SelectItem(int row)
{
    m_nSelected = row >= 0 && row < GetItemCount() ? row : -1;
    if (m_nSelected >= 0) {
        EnsureVisible(m_nSelected);
    }
    Invalidate();
}

int CListCtrl::GetCountPerPage() const
{
    return std::max(1, ClientArea().Height() / std::max(1, m_nItemHeight));
}

void CListCtrl::EnsureVisible(int row)
{
    if (row < m_nTop) {
        m_nTop = row;
    } else if (row >= m_nTop + GetCountPerPage()) {
        m_nTop = row - GetCountPerPage() + 1;
    }
    m_nTop = std::max(0, m_nTop);
    Invalidate();
}

void CListCtrl::SetItemHeight(int height)
{
    m_nItemHeight = std::max(1, height);
    Invalidate();
}

void CListCtrl::SetRedraw(bool redraw)
{
    m_bRedraw = redraw;
    if (redraw) {
        Invalidate();
    }
}

Rect CListCtrl::ClientArea() const
{
    const Rect client = GetClientRect();
    return (GetStyle() & kWsBorder) ? client.Deflated(1) : client;
}

Rect CListCtrl::GetItemRect(int row) const
{
    const Rect area = ClientArea();
    const int top = area.top + (row - m_nTop) * m_nItemHeight;
    return Rect{area.left, top, area.right, top + m_nItemHeight};
}

int CListCtrl::HitTest(Point point) const
{
    const Rect area = ClientArea();
    if (!area.Contains(point)) {
        return -1;
    }
    const int row = m_nTop + (point.y - area.top) / m_nItemHeight;
    return row < GetItemCount() ? row : -1;
}

void CListCtrl::OnPaint(CCanvas& canvas)
{
    const Rect client = GetClientRect();
    canvas.FillRect(client, kListBack);
    CWindow* parent = GetParent();
    const Rect area = ClientArea();
    for (int row = m_nTop; parent && row < GetItemCount(); ++row) {
        const Rect rect = GetItemRect(row);
        if (rect.top >= area.bottom) {
            break;
        }
        cairo_save(canvas.Cairo());
        cairo_rectangle(canvas.Cairo(), area.left, area.top, area.Width(), area.Height());
        cairo_clip(canvas.Cairo());
        DrawItemStruct item;
        item.ctlType = kOdtListView;
        item.ctlId = GetDlgCtrlID();
        item.itemAction = kOdaDrawEntire;
        item.itemState = row == m_nSelected ? (kOdsSelected | kOdsFocus) : 0;
        item.window = GetSafeHwnd();
        item.canvas = &canvas;
        item.rect = rect;
        item.itemId = static_cast<std::uint32_t>(row);
        item.itemData = m_rows[static_cast<std::size_t>(row)].data;
        parent->SendMessage(kWmDrawItem, GetDlgCtrlID(), reinterpret_cast<LParam>(&item));
        cairo_restore(canvas.Cairo());
    }
    if (GetStyle() & kWsBorder) {
        canvas.FrameRect(client, kListBorder);
    }
}

void CListCtrl::OnLButtonDown(WParam, Point point)
{
    SetFocus();
    const int row = HitTest(point);
    if (!OnItemClick(row, point) && row >= 0) {
        SelectItem(row);
    }
}

void CListCtrl::OnKeyDown(std::uint32_t vk)
{
    if (GetItemCount() == 0) {
        return;
    }
    const int last = GetItemCount() - 1;
    switch (vk) {
    case kVkUp:
        SelectItem(m_nSelected < 0 ? 0 : std::max(0, m_nSelected - 1));
        break;
    case kVkDown:
        SelectItem(m_nSelected < 0 ? 0 : std::min(last, m_nSelected + 1));
        break;
    case kVkHome:
        SelectItem(0);
        break;
    case kVkEnd:
        SelectItem(last);
        break;
    default:
        break;
    }
}

void CListCtrl::OnMouseWheel(WParam, int delta, Point)
{
    const int rows = -delta / kWheelDelta;
    m_nTop = std::clamp(m_nTop + rows, 0, std::max(0, GetItemCount() - GetCountPerPage()));
    Invalidate();
}

// ---- the drop-down ---------------------------------------------------------------

bool CDropDownPopup::Create(const Rect& screenRect)
{
    RegisterWindowClass(WindowClass{kDropDownClass, PointerShape::Arrow, true, kListBack});
    return CWindow::Create(kDropDownClass, u"", kWsPopup, screenRect, nullptr, 0,
                           kWsExTopmost | kWsExNoActivate | kWsExCovering);
}

void CDropDownPopup::PlaceBelow(const Rect& anchor)
{
    const int height = GetWindowRect().Height();
    MoveWindow(Rect{anchor.left, anchor.bottom, anchor.right, anchor.bottom + height});
}

void CDropDownPopup::SetHeight(int height)
{
    const Rect r = GetWindowRect();
    MoveWindow(Rect{r.left, r.top, r.right, r.top + std::max(0, height)});
}

}  // namespace ombrix::platform::window
