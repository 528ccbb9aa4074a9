/*
 * Keeps the items of a custom-drawn bar and turns window events into layout, painting, cursor
 * changes and commands to the parent. Unscaled sizes are stored as set, and UpdateDpiAwareData
 * derives the pixel sizes from them and m_fDpi, so a change to either has to pass through it
 * before the next layout. The item setters edit an entry of m_lstItems and, when asked, have the
 * derived class recompute the rectangles and repaint. Painting and hit testing walk that same list
 * in the order the items were added. Pointer handlers rely on the rectangles last computed.
 */
#include "uikit/controls/DynamicD2DCtrl.h"

#include <pango/pangocairo.h>

#include "uikit/controls/ControlsResources.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::DipsToPixels;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CDirect2DWnd;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::uikit::controls {

// Fits only functions that return void, and the name has to be a string literal because it is
// joined to the log text at compile time.
#define OMBRIX_NEEDS_WINDOW(name)                                           \
    if (GetSafeHwnd() == 0) {                                               \
        OMBRIX_LOG(3, "CDynamicD2DCtrl::" name " - invalid window");        \
        return;                                                             \
    }

// The class is used as an index without a check, so it must be 0 to 3. An image that is present
// but not valid counts as absent.
const CGdiplusWrapper* CDynamicMenuItem::Image(int dpiClass) const
{
    const auto& image = m_pImages[static_cast<std::size_t>(dpiClass)];
    return image && image->IsValid() ? image.get() : nullptr;
}

// No image is borrowed from another DPI class: a button with only a 96 DPI image gets the square
// in the other three classes.
Size CDynamicMenuItem::SizeAt(double dpi, int largeIconSize) const
{
    if (const CGdiplusWrapper* image = Image(DpiClass(dpi))) {
        return Size{image->GetWidth(), image->GetHeight()};
    }
    return Size{largeIconSize, largeIconSize};
}

// The table has the same order as the image slots of an item, so both are indexed by the same DPI
// class.
int LargeIconSize(double dpi)
{
    static constexpr int kSizes[] = {32, 40, 48, 64};
    return kSizes[DpiClass(dpi)];
}

// Where rectangles overlap, the item added first wins. Disabled items and separators are returned
// as well, so callers check the state and type themselves.
DynamicItemPtr HitTestItems(const DynamicItemList& items, const Point& point)
{
    for (const auto& item : items) {
        if (item->m_bVisible && item->m_rect.Contains(point)) {
            return item;
        }
    }
    return nullptr;
}

CDynamicD2DCtrl::CDynamicD2DCtrl() = default;

// The derived bar is already gone when this runs, so virtual calls made while the window is
// destroyed no longer reach its overrides.
CDynamicD2DCtrl::~CDynamicD2DCtrl()
{
    DestroyWindow();
}

// The class has to be registered first, since Create refers to it by name.
bool CDynamicD2DCtrl::CreateBar(const std::string& className, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    RegisterWindowClass(WindowClass{className, PointerShape::Arrow, false, 0});
    return CWindow::Create(className, u"", kWsChild | kWsVisible, rect, parent, id);
}

int CDynamicD2DCtrl::OnCreate()
{
    if (CDirect2DWnd::OnCreate() == -1) {
        return -1;
    }
    m_clrTextBrush = MakeColorRef(0xFF, 0xFF, 0xFF);
    m_clrShadowBrush = MakeColorRef(0xA0, 0xA0, 0xA0);
    m_fDpi = static_cast<float>(CWindow::GetDpi());
    // Sizes set before the window existed, such as the caption height, which its setter only
    // stores, turn into pixels here.
    UpdateDpiAwareData();
    return 0;
}

// The result is whole pixels, so even the font size, kept as a float, ends up without a fraction.
int CDynamicD2DCtrl::Scaled(double value) const
{
    return DipsToPixels(value, m_fDpi);
}

// Each value is computed from the unscaled one, never from the previous pixel size, so rounding
// does not build up over repeated DPI changes. The icon size is picked from a table instead of
// being scaled.
void CDynamicD2DCtrl::UpdateDpiAwareData()
{
    m_fDpiAwareButtonFontSize = static_cast<float>(Scaled(m_fButtonFontSize));
    m_nDpiAwareMenuWidth = Scaled(m_nMenuWidth);
    m_nDpiAwareCollapsedMenuWidth = Scaled(m_nCollapsedMenuWidth);
    m_nDpiAwareCaptionHeight = Scaled(m_nCaptionHeight);
    m_nDpiAwareLargeIconSize = LargeIconSize(m_fDpi);
}

void CDynamicD2DCtrl::SetDpi(float dpi)
{
    OMBRIX_NEEDS_WINDOW("SetDpi");
    m_fDpi = dpi;
    RecalcLayout();
    UpdateDpiAwareData();
    // The pixel sizes were refreshed just above, so this pass is the one that lays out the items
    // with them.
    RecalcLayout();
}

void CDynamicD2DCtrl::SetBackColor(ColorRef color, bool redraw)
{
    OMBRIX_NEEDS_WINDOW("SetBackColor");
    m_clrBack = color;
    if (redraw) {
        Invalidate();
    }
}

void CDynamicD2DCtrl::SetTextColor(ColorRef color, bool redraw)
{
    OMBRIX_NEEDS_WINDOW("SetTextColor");
    m_clrTextBrush = color;
    if (redraw) {
        Invalidate();
    }
}

// Both widths are kept in pixels all the time, so switching between them needs a new layout but no
// rescaling.
void CDynamicD2DCtrl::SetCollapsed(bool collapsed)
{
    OMBRIX_NEEDS_WINDOW("SetCollapsed");
    m_bCollapsed = collapsed;
    RecalcLayout();
}

// The width is given unscaled. Rescaling must come before the layout, which would otherwise still
// find the old pixel width.
void CDynamicD2DCtrl::SetMenuWidth(int width)
{
    OMBRIX_NEEDS_WINDOW("SetMenuWidth");
    m_nMenuWidth = width;
    UpdateDpiAwareData();
    RecalcLayout();
}

void CDynamicD2DCtrl::SetCollapsedMenuWidth(int width)
{
    OMBRIX_NEEDS_WINDOW("SetCollapsedMenuWidth");
    m_nCollapsedMenuWidth = width;
    UpdateDpiAwareData();
    RecalcLayout();
}

// Works without a window, unlike SetMenuWidth: the size is then scaled with the current m_fDpi, 96
// by default, and scaled again in OnCreate. An override of UpdateItemRects must therefore cope
// with a bar that has no window yet.
void CDynamicD2DCtrl::SetButtonFontSize(float size)
{
    m_fButtonFontSize = size;
    UpdateDpiAwareData();
    UpdateItemRects();
    if (IsWindowVisible()) {
        Invalidate();
    }
}

// On a miss the output item is left as it was. Separators carry id 0, so a search for 0 finds the
// first of them rather than a button.
bool CDynamicD2DCtrl::FindItem(std::uint32_t id, DynamicItemPtr& item) const
{
    for (const auto& candidate : m_lstItems) {
        if (candidate->m_nID == id) {
            item = candidate;
            return true;
        }
    }
    return false;
}

// The rectangles are recomputed even while the bar is hidden, because hit tests read them; only
// the repaint depends on visibility.
void CDynamicD2DCtrl::UpdateControl()
{
    UpdateItemRects();
    if (IsWindowVisible()) {
        Invalidate();
    }
}

// The tooltip was copied from the text when the item was made and does not follow it: a renamed
// button keeps its old tooltip until SetItemTooltip is called. An unknown id is ignored.
void CDynamicD2DCtrl::SetItemText(std::uint32_t id, const wstring& text, bool update)
{
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_strText = text;
        if (update) {
            UpdateControl();
        }
    }
}

// A hidden item drops out of drawing and hit testing at once, but its neighbours move only on an
// update. To change several items, pass false for all but the last.
void CDynamicD2DCtrl::ShowItem(std::uint32_t id, bool show, bool update)
{
    OMBRIX_NEEDS_WINDOW("ShowItem");
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_bVisible = show;
        if (update) {
            UpdateControl();
        }
    }
}

// A disabled item is still found by hit tests and can still supply its tooltip, but it sends no
// command and shows no hand.
void CDynamicD2DCtrl::EnableItem(std::uint32_t id, bool enable, bool update)
{
    OMBRIX_NEEDS_WINDOW("EnableItem");
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_bEnabled = enable;
        if (update) {
            UpdateControl();
        }
    }
}

void CDynamicD2DCtrl::SetItemGapsSize(std::uint32_t id, const Size& gaps, bool update)
{
    OMBRIX_NEEDS_WINDOW("SetItemGapsSize");
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_sizeGaps = gaps;
        if (update) {
            UpdateControl();
        }
    }
}

// The hover code copies the text when the pointer enters an item, so a change made while the
// pointer rests on it shows up only after it has left and come back.
void CDynamicD2DCtrl::SetItemTooltip(std::uint32_t id, const wstring& tooltip)
{
    OMBRIX_NEEDS_WINDOW("SetItemTooltip");
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_strTooltip = tooltip;
    }
}

void CDynamicD2DCtrl::SetItemHandCursor(std::uint32_t id, bool hand)
{
    OMBRIX_NEEDS_WINDOW("SetItemHandCursor");
    DynamicItemPtr item;
    if (FindItem(id, item)) {
        item->m_bHandCursor = hand;
    }
}

// The id serves as the string resource and as the command sent on a click. If an image fails to
// load, or there is no window, nothing is added to the list.
bool CDynamicD2DCtrl::AddButton(std::uint32_t id, const Size& gaps, std::uint32_t image96, std::uint32_t image120,
                                std::uint32_t image144, std::uint32_t image192, DynamicMenuItemContext context,
                                bool visible)
{
    wstring text;
    // With a module of its own the bar does not fall back to the chain: a string missing there
    // leaves the text empty.
    if (m_spModule) {
        if (const wstring* found = m_spModule->FindString(id)) {
            text = *found;
        }
    } else {
        ombrix::platform::resources::CResourceChain::Process().LoadString(id, text);
    }
    auto item = std::make_shared<CDynamicMenuItem>(id, text, kItemTypeButton, context);
    if (!LoadItemImages(item, image96, image120, image144, image192)) {
        return false;
    }
    item->m_bVisible = visible;
    item->m_sizeGaps = gaps;
    AddItem(item);
    return true;
}

// Id 0 keeps a separator out of commands and tooltips, as both handlers skip it.
void CDynamicD2DCtrl::AddSeparator(const Size& gaps, DynamicMenuItemContext context, bool visible)
{
    OMBRIX_NEEDS_WINDOW("AddSeparator");
    auto item = std::make_shared<CDynamicMenuItem>(0, wstring(), kItemTypeSeparator, context);
    item->m_bVisible = visible;
    item->m_sizeGaps = gaps;
    AddItem(item);
}

bool CDynamicD2DCtrl::LoadItemImages(DynamicItemPtr& item, std::uint32_t image96, std::uint32_t image120,
                                     std::uint32_t image144, std::uint32_t image192)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicD2DCtrl::LoadItemImages - invalid window");
        return false;
    }
    const std::uint32_t ids[] = {image96, image120, image144, image192};
    for (std::size_t i = 0; i < 4; ++i) {
        // Zero means no image for this DPI class; the slot stays null and SizeAt falls back to the
        // square.
        if (ids[i] == 0) {
            continue;
        }
        auto image = std::make_shared<CGdiplusWrapper>();
        // Slots filled before a failure stay filled, so the caller has to discard the item, as
        // AddButton does.
        if (!image->LoadBitmapFromResource(ids[i], m_spModule, "PNG")) {
            return false;
        }
        item->m_pImages[i] = image;
    }
    return true;
}

// Unlike FindItem, a miss overwrites the output with null.
bool CDynamicD2DCtrl::HitTest(const Point& point, DynamicItemPtr& item) const
{
    item = HitTestItems(m_lstItems, point);
    return item != nullptr;
}

bool CDynamicD2DCtrl::HitTest(const Point& point) const
{
    return HitTestItems(m_lstItems, point) != nullptr;
}

// The background covers the whole client area, so it has to be painted before the items.
LResult CDynamicD2DCtrl::Draw2D(CHwndRenderTarget* target)
{
    DrawBackground(target);
    DrawItems(target);
    return 1;
}

void CDynamicD2DCtrl::DrawBackground(CHwndRenderTarget* target)
{
    target->GetCanvas()->FillRect(GetClientRect(), m_clrBack);
}

// Types 0 and 1 are both drawn as buttons; a type other than these and the separator draws
// nothing.
void CDynamicD2DCtrl::DrawItems(CHwndRenderTarget* target)
{
    for (const auto& item : m_lstItems) {
        if (!item->m_bVisible) {
            continue;
        }
        if (item->m_nType == 0 || item->m_nType == 1) {
            DrawButton(target, item);
        } else if (item->m_nType == kItemTypeSeparator) {
            DrawSeparator(target, item);
        }
    }
}

// Lays the text out with Pango, centres it vertically and clips it to the box. If both wrap and
// ellipsis are asked for, wrap wins.
void CDynamicD2DCtrl::DrawBarText(CHwndRenderTarget* target, const wstring& text, const Rect& box, float pixelSize,
                                  bool centred, bool ellipsis, bool wrap)
{
    cairo_t* cr = target->GetCairo();
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, m_strFontFamilyName.c_str());
    // An absolute size is in device units, not points, so the already scaled pixel size is not
    // scaled by a font resolution again.
    pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout has taken its own copy of the description.
    pango_font_description_free(font);
    const std::string utf8 = Utf16ToDisplayUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    // Pango reads a negative width as no limit, so a box narrower than nothing is held at zero.
    pango_layout_set_width(layout, std::max(0, box.Width()) * PANGO_SCALE);
    if (wrap) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else if (ellipsis) {
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // The save and restore pair keeps the clip and the colour from affecting whatever is drawn
    // next.
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.Width(), box.Height());
    cairo_clip(cr);
    const ColorRef c = m_clrTextBrush;
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
    // Text 24 pixels high in a box of 40 starts 8 below its top. Text of 30 in a box of 20 starts
    // 5 above it and loses both edges to the clip.
    cairo_move_to(cr, box.left, box.top + (box.Height() - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void CDynamicD2DCtrl::SetCursorFromPoint(const Point& point)
{
    DynamicItemPtr item;
    const bool hand = HitTest(point, item) && (item->m_nType == 0 || item->m_nType == 1) && item->m_bEnabled &&
                      item->m_bHandCursor;
    SetCursor(hand ? PointerShape::Hand : PointerShape::Arrow);
}

// The command goes out on the press, not the release, and the parent handles it before SendMessage
// returns.
void CDynamicD2DCtrl::OnLButtonDown(WParam, Point point)
{
    SetCursor(PointerShape::Arrow);
    DynamicItemPtr item;
    if (HitTest(point, item) && item->m_bEnabled && item->m_nID != 0) {
        if (CWindow* parent = GetParent()) {
            // Only the low 16 bits are sent, the part of a command that holds the id: 0x18001
            // arrives as 0x8001, so ids must differ within those bits.
            parent->SendMessage(kWmCommand, item->m_nID & 0xFFFF, 0);
        }
    }
}

// m_nToolTipItemID remembers the item last entered, so moves within one item do not copy the text
// again. Leaving all items clears the id but not the text or rectangle.
void CDynamicD2DCtrl::OnMouseMove(WParam, Point point)
{
    SetCursorFromPoint(point);
    DynamicItemPtr item;
    if (!HitTest(point, item)) {
        m_nToolTipItemID = 0;
        return;
    }
    if (item->m_nID != 0 && item->m_nID != m_nToolTipItemID) {
        m_nToolTipItemID = item->m_nID;
        if (!item->m_strTooltip.empty() && item->m_bVisible) {
            m_strToolTipText = item->m_strTooltip;
            m_toolTipRect = item->m_rect;
        }
    }
}

// Brings back the hand that the press replaced with the arrow.
void CDynamicD2DCtrl::OnLButtonUp(WParam, Point point)
{
    SetCursorFromPoint(point);
}

}  // namespace ombrix::uikit::controls
