#include "uikit/controls/AutoCompleteEditCtrl.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "uikit/controls/ControlsResources.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::appmessages::WM_AUTOCOMPLETE_ITEM_REMOVED;
using ombrix::appmessages::WM_PARENT_SHOW_WINDOW;
using ombrix::appmessages::WM_PARENT_WINDOW_POS_CHANGED;
using ombrix::platform::graphics::DipsToPixels;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CDropDownPopup;
using ombrix::platform::window::CListCtrl;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::GetPresentation;
using ombrix::uikit::CGdiplusWrapper;

namespace ombrix::uikit::controls {

namespace {

constexpr ColorRef kSystemWindow = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr ColorRef kRowText = MakeColorRef(0x33, 0x33, 0x33);
constexpr ColorRef kFocusFrame = MakeColorRef(0x33, 0x33, 0x33);

double PrimaryMonitorDpi()
{
    for (const auto& monitor : GetPresentation().Monitors()) {
        if (monitor.primary) {
            return monitor.dpi != 0 ? monitor.dpi : 96;
        }
    }
    return 96;
}

// A font's character height for a size in device-independent pixels, as
// the negative height of a logical font gives it.
int FontPixels(double size, double dpi)
{
    return std::abs(static_cast<int>(std::floor(0.5 - size * dpi / 96.0)));
}

// One line, vertically centred in box, ended by an ellipsis when too long.
void DrawLine(cairo_t* cr, const wstring& text, const Rect& box, const char* family, int pixels, int weight,
              ColorRef color)
{
    if (box.IsEmpty()) {
        return;
    }
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family);
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const std::string utf8 = Utf16ToDisplayUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_width(layout, box.Width() * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.Width(), box.Height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
    cairo_move_to(cr, box.left, box.top + (box.Height() - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace

// ---- the list ------------------------------------------------------------------

bool CAutoCompleteDropDownListCtrl::Create(CAutoCompleteDropDownDlg* dialog)
{
    m_pDialog = dialog;
    const Rect client = dialog->GetClientRect();
    if (!CListCtrl::Create(kWsVisible | kWsTabStop | kWsBorder, client, dialog, kControlId)) {
        return false;
    }
    m_fDpi = PrimaryMonitorDpi();
    SetItemHeight(DipsToPixels(60, m_fDpi));
    m_nHorzMargin = m_nVertMargin = DipsToPixels(10, m_fDpi);
    m_nTitlePixels = FontPixels(13, m_fDpi);
    m_nTextPixels = FontPixels(12, m_fDpi);
    const ombrix::platform::resources::BundlePtr bundle = ControlsBundle();
    if (!bundle || !m_trashIcon.LoadBitmapFromResource(IconForDpi(kTrashIcons, m_fDpi), bundle, kIconType)) {
        OMBRIX_LOG(
            3, "CAutoCompleteDropDownListCtrl::LoadTrashIcon - LoadImage failed with error: " << kResourceNameNotFound);
    }
    if (!bundle || !m_defaultIcon.LoadBitmapFromResource(kDefaultPageIcon, bundle, kIconType)) {
        OMBRIX_LOG(3, "CAutoCompleteDropDownListCtrl::LoadDefaultFavicon - LoadImage failed with error: "
                          << kResourceNameNotFound);
    }
    return true;
}

void CAutoCompleteDropDownListCtrl::AddItems(const std::vector<AutoCompleteItemPtr>& items)
{
    for (const auto& item : items) {
        m_items.Add(item);
    }
}

void CAutoCompleteDropDownListCtrl::UpdateItem(const wstring& title, const wstring& text, const COleDateTime& stamp,
                                               std::shared_ptr<CGdiplusWrapper> icon)
{
    m_items.Update(title, text, stamp, std::move(icon));
}

void CAutoCompleteDropDownListCtrl::SortItems(int mode)
{
    m_items.Sort(mode);
    // The rows point into the items by index: match them anew so that each
    // row still names the suggestion it shows.
    if (GetItemCount() > 0) {
        const int selected = GetSelectedItem();
        MatchItems(m_strMatch);
        if (selected >= 0 && selected < GetItemCount()) {
            SelectItem(selected);
        }
    }
}

void CAutoCompleteDropDownListCtrl::MatchItems(const wstring& text)
{
    SetRedraw(false);
    m_strMatch = LowerCase(text);
    DeleteAllItems();
    for (const auto& row : m_items.Match(m_strMatch)) {
        const int at = InsertItem(GetItemCount(), row.text);
        SetItemData(at, row.index);
    }
    SetRedraw(true);
}

AutoCompleteItemPtr CAutoCompleteDropDownListCtrl::ItemOfRow(int row) const
{
    if (row < 0 || row >= GetItemCount()) {
        return nullptr;
    }
    return m_items.At(static_cast<std::size_t>(GetItemData(row)));
}

void CAutoCompleteDropDownListCtrl::RemoveItem(int row)
{
    if (row < 0 || row >= GetItemCount()) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(GetItemData(row));
    DeleteItem(row);
    if (m_pDialog) {
        m_pDialog->ResizeToFitItems();
    }
    if (GetItemCount() > 0) {
        SelectItem(std::min(row, GetItemCount() - 1));
    }
    AutoCompleteItemPtr removed = m_items.Remove(index);
    CAutoCompleteEditCtrl* edit = GetEditCtrl();
    if (!removed || !edit) {
        return;
    }
    if (CWindow* parent = edit->GetParent()) {
        parent->SendMessage(WM_AUTOCOMPLETE_ITEM_REMOVED, 0, reinterpret_cast<LParam>(removed.get()));
    }
    if (GetItemCount() == 0) {
        edit->TakeKeyboardControl();
    }
}

void CAutoCompleteDropDownListCtrl::TakeKeyboardControl()
{
    SetFocus();
    if (GetItemCount() > 0) {
        SelectItem(GetTopIndex());
    }
}

void CAutoCompleteDropDownListCtrl::WriteTextToEditCtrl()
{
    WriteTextToEditCtrl(GetSelectedItem());
}

void CAutoCompleteDropDownListCtrl::WriteTextToEditCtrl(int row)
{
    CAutoCompleteEditCtrl* edit = GetEditCtrl();
    if (row < 0 || row >= GetItemCount() || !edit) {
        return;
    }
    edit->SetHiddenDropDown(true);
    const wstring text = GetItemText(row);
    edit->SetText(text);
    edit->SetSel(static_cast<long>(text.size()), static_cast<long>(text.size()));
    edit->ScrollCaret();
    edit->SetFocus();
}

void CAutoCompleteDropDownListCtrl::ResizeColumnWidth()
{
    SetColumnWidth(GetClientRect().Width());
}

void CAutoCompleteDropDownListCtrl::ResetStatus()
{
    SelectItem(-1);
    m_nHoverItem = -1;
}

CAutoCompleteEditCtrl* CAutoCompleteDropDownListCtrl::GetEditCtrl() const
{
    return m_pDialog ? m_pDialog->GetOwner() : nullptr;
}

bool CAutoCompleteDropDownListCtrl::PreTranslateMessage(const ThreadMessage& message)
{
    if (message.window == GetSafeHwnd() && message.message == kWmKeyDown) {
        HandleKeyDown(static_cast<std::uint32_t>(message.wParam));
    }
    return false;
}

void CAutoCompleteDropDownListCtrl::HandleKeyDown(std::uint32_t vk)
{
    CAutoCompleteEditCtrl* edit = GetEditCtrl();
    if (!edit) {
        return;
    }
    switch (DropDownKeyAction(vk, GetSelectedItem())) {
    case AutoCompleteKey::WriteSelected:
        WriteTextToEditCtrl();
        break;
    case AutoCompleteKey::RemoveSelected:
        RemoveItem(GetSelectedItem());
        break;
    case AutoCompleteKey::ReturnToEdit:
        edit->TakeKeyboardControl();
        break;
    default:
        break;
    }
}

Rect CAutoCompleteDropDownListCtrl::GetTrashRect() const
{
    const int row = GetSelectedItem();
    if (row < 0 || !m_trashIcon.IsValid()) {
        return Rect{};
    }
    const Rect r = GetItemRect(row);
    const int left = r.right - m_nHorzMargin - m_trashIcon.GetWidth();
    const int top = r.top + r.Height() / 2 - m_trashIcon.GetHeight() / 2 - 1;
    return Rect{left, top, left + m_trashIcon.GetWidth(), top + m_trashIcon.GetHeight()};
}

bool CAutoCompleteDropDownListCtrl::OnItemClick(int row, Point point)
{
    if (row < 0) {
        return true;
    }
    if (row == GetSelectedItem() && GetTrashRect().Contains(point)) {
        RemoveItem(row);
    } else {
        WriteTextToEditCtrl(row);
    }
    return true;
}

void CAutoCompleteDropDownListCtrl::OnMouseMove(WParam keys, Point point)
{
    const int row = HitTest(point);
    if (row >= 0 && row != m_nHoverItem) {
        m_nHoverItem = row;
        SelectItem(row);
    }
    if (!m_bMouseTracking) {
        m_bMouseTracking = TrackMouseLeave();
    }
    CListCtrl::OnMouseMove(keys, point);
}

void CAutoCompleteDropDownListCtrl::OnMouseLeave()
{
    CListCtrl::OnMouseLeave();
    m_nHoverItem = -1;
    m_bMouseTracking = false;
}

void CAutoCompleteDropDownListCtrl::DrawItem(DrawItemStruct& item)
{
    AutoCompleteItemPtr suggestion = m_items.At(static_cast<std::size_t>(item.itemData));
    if (!suggestion || !item.canvas) {
        return;
    }
    cairo_t* cr = item.canvas->Cairo();
    const bool selected = (item.itemState & (kOdsSelected | kOdsDisabled)) != 0;
    const Rect& r = item.rect;
    const int half = r.Height() / 2;
    Rect line{r.left + m_nHorzMargin, r.top, r.right - m_nHorzMargin, r.top + half};
    line.left += m_defaultIcon.GetWidth() + 2 * m_nHorzMargin;
    if (selected) {
        line.right -= m_nHorzMargin + m_trashIcon.GetWidth();
    }
    const Rect title{line.left, line.top + m_nVertMargin, line.right, line.bottom};
    DrawLine(cr, suggestion->GetTitle(), title, "Segoe UI", m_nTitlePixels, 400, kRowText);
    const Rect text{line.left, r.bottom - half, line.right, r.bottom - m_nVertMargin};
    DrawLine(cr, suggestion->GetText(), text, "Segoe UI Light", m_nTextPixels, 350, kRowText);

    const CGdiplusWrapper* icon = suggestion->GetIcon() && suggestion->GetIcon()->IsValid()
                                      ? suggestion->GetIcon().get()
                                      : &m_defaultIcon;
    if (icon->IsValid() && m_defaultIcon.IsValid()) {
        const int width = m_defaultIcon.GetWidth();
        const int height = m_defaultIcon.GetHeight();
        const int x = r.left + m_nHorzMargin;
        const int y = r.Height() / 2 + r.top - height / 2;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, static_cast<double>(width) / icon->GetWidth(), static_cast<double>(height) / icon->GetHeight());
        cairo_set_source_surface(cr, icon->GetSurface(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    if (selected) {
        const Rect trash = GetTrashRect();
        if (!trash.IsEmpty()) {
            m_trashIcon.DrawBitmap(cr, trash.left, trash.top);
        }
        item.canvas->DottedFrame(r.Deflated(1), kFocusFrame);
    }
}

// ---- the drop-down ---------------------------------------------------------------

CAutoCompleteDropDownDlg::~CAutoCompleteDropDownDlg()
{
    DestroyWindow();
}

bool CAutoCompleteDropDownDlg::Create()
{
    if (!CDropDownPopup::Create(Rect{0, 0, 100, 0})) {
        return false;
    }
    if (!m_listCtrl.Create(this)) {
        DestroyWindow();
        return false;
    }
    ResizeToFitItems();
    return true;
}

void CAutoCompleteDropDownDlg::MatchItems(const wstring& text)
{
    m_listCtrl.MatchItems(text);
    ResizeToFitItems();
}

void CAutoCompleteDropDownDlg::ResizeToFitItems()
{
    SetHeight(DropDownHeight(static_cast<std::size_t>(m_listCtrl.GetItemCount()),
                             static_cast<std::size_t>(m_listCtrl.GetMaxVisibleItems()), m_listCtrl.GetItemHeight(),
                             kEdge));
    m_listCtrl.ResizeColumnWidth();
}

void CAutoCompleteDropDownDlg::TakeKeyboardControl()
{
    SetActiveWindow();
    m_listCtrl.TakeKeyboardControl();
}

void CAutoCompleteDropDownDlg::OnSize(int width, int height)
{
    if (m_listCtrl.GetSafeHwnd() != 0) {
        m_listCtrl.MoveWindow(Rect{0, 0, width, height});
        m_listCtrl.ResizeColumnWidth();
    }
}

// ---- the edit ----------------------------------------------------------------------

CAutoCompleteEditCtrl::CAutoCompleteEditCtrl() : CSplitEdit(kSystemWindow, false) {}

CAutoCompleteEditCtrl::~CAutoCompleteEditCtrl()
{
    DestroyWindow();
    m_spDropDown.reset();
}

bool CAutoCompleteEditCtrl::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    if (!CSplitEdit::Create(style, rect, parent, id)) {
        return false;
    }
    SetFont(LogFont{"Segoe UI", -FontPixels(13, GetDpi()), false, false}, true);
    CreateDropDown();
    SetCallWndRetHook();
    return true;
}

bool CAutoCompleteEditCtrl::CreateDropDown()
{
    auto dropDown = std::make_unique<CAutoCompleteDropDownDlg>(this);
    if (!dropDown->Create()) {
        return false;
    }
    m_spDropDown = std::move(dropDown);
    return true;
}

CAutoCompleteDropDownListCtrl* CAutoCompleteEditCtrl::GetDropDownList()
{
    return m_spDropDown && m_spDropDown->GetSafeHwnd() != 0 ? &m_spDropDown->List() : nullptr;
}

void CAutoCompleteEditCtrl::AddItem(const AutoCompleteItemPtr& item)
{
    if (auto* list = GetDropDownList()) {
        list->AddItem(item);
    }
}

void CAutoCompleteEditCtrl::AddItems(const std::vector<AutoCompleteItemPtr>& items)
{
    if (auto* list = GetDropDownList()) {
        list->AddItems(items);
    }
}

void CAutoCompleteEditCtrl::UpdateItem(const wstring& title, const wstring& text, const COleDateTime& stamp,
                                       std::shared_ptr<CGdiplusWrapper> icon)
{
    if (auto* list = GetDropDownList()) {
        list->UpdateItem(title, text, stamp, std::move(icon));
    }
}

bool CAutoCompleteEditCtrl::FindItemWithText(const wstring& text) const
{
    return m_spDropDown && m_spDropDown->GetSafeHwnd() != 0 && m_spDropDown->List().FindItemWithText(text);
}

void CAutoCompleteEditCtrl::SortItems(int mode)
{
    if (auto* list = GetDropDownList()) {
        list->SortItems(mode);
    }
}

void CAutoCompleteEditCtrl::TakeKeyboardControl()
{
    if (CWindow* parent = GetParent()) {
        parent->SetActiveWindow();
    }
    SetFocus();
}

bool CAutoCompleteEditCtrl::IsDropDownShown() const
{
    return m_spDropDown && m_spDropDown->IsWindowVisible();
}

void CAutoCompleteEditCtrl::ShowDropDown(bool show)
{
    if (!m_spDropDown || m_spDropDown->GetSafeHwnd() == 0) {
        return;
    }
    if (show) {
        m_spDropDown->ShowNoActivate();
    } else {
        m_spDropDown->Hide();
    }
}

void CAutoCompleteEditCtrl::MoveDropDown()
{
    if (m_spDropDown && m_spDropDown->GetSafeHwnd() != 0 && GetSafeHwnd() != 0) {
        m_spDropDown->PlaceBelow(GetWindowRect());
        m_spDropDown->SetTopmost(true);
    }
}

bool CAutoCompleteEditCtrl::OnNotifyReflect(std::uint32_t code)
{
    CSplitEdit::OnNotifyReflect(code);
    if (code == kEnSetFocus) {
        if (auto* list = GetDropDownList()) {
            list->ResetStatus();
        }
        return false;
    }
    if (code != kEnChange || !m_spDropDown) {
        return false;
    }
    if (m_bHiddenDropDown) {
        ShowDropDown(false);
        m_bHiddenDropDown = false;
        return false;
    }
    if (GetText().empty()) {
        ShowDropDown(false);
    } else {
        MoveDropDown();
        ShowDropDown(true);
    }
    m_spDropDown->MatchItems(GetText());
    return false;
}

void CAutoCompleteEditCtrl::OnKeyDown(std::uint32_t vk)
{
    if (EditKeyAction(vk, GetText().empty()) == AutoCompleteKey::OpenDropDown && m_spDropDown) {
        m_spDropDown->TakeKeyboardControl();
        return;
    }
    CSplitEdit::OnKeyDown(vk);
}

LResult CAutoCompleteEditCtrl::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_PARENT_SHOW_WINDOW:
        ShowDropDown(wParam != 0);
        return 0;
    case WM_PARENT_WINDOW_POS_CHANGED:
        MoveDropDown();
        return 0;
    case kWmShowWindow: {
        const LResult result = CSplitEdit::WindowProc(message, wParam, lParam);
        if (wParam == 0) {
            UnhookCallWndRetHook();
            ShowDropDown(false);
        } else {
            if (!GetText().empty()) {
                ShowDropDown(true);
            }
            SetCallWndRetHook();
        }
        return result;
    }
    default:
        return CSplitEdit::WindowProc(message, wParam, lParam);
    }
}

void CAutoCompleteEditCtrl::CallWndRetProc(WindowHandle, std::uint32_t message, WParam wParam, LParam lParam)
{
    // Posted, so the drop-down follows once the parent has finished.
    if (message == kWmShowWindow) {
        PostMessage(WM_PARENT_SHOW_WINDOW, wParam, lParam);
    } else if (message == kWmWindowPosChanged) {
        PostMessage(WM_PARENT_WINDOW_POS_CHANGED, wParam, lParam);
    }
}

}  // namespace ombrix::uikit::controls
