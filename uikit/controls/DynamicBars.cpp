#include "uikit/controls/DynamicBars.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "uikit/controls/ControlsResources.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::DipsToPixels;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::GetPresentation;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::uikit::controls {

namespace {

// How far the pointer moves with the button down before the caption drags
// the frame, and how close in time and place two clicks make a double click.
constexpr int kDragThreshold = 4;
constexpr long long kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetSource(cairo_t* cr, ColorRef c)
{
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// An image scaled into dest, linear interpolation, at an opacity.
void DrawImage(cairo_t* cr, const CGdiplusWrapper& image, double x, double y, double width, double height,
               double opacity)
{
    if (!image.IsValid() || image.GetWidth() <= 0 || image.GetHeight() <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width / image.GetWidth(), height / image.GetHeight());
    cairo_set_source_surface(cr, image.GetSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint_with_alpha(cr, opacity);
    cairo_restore(cr);
}

int LineWidth(double dpi)
{
    return static_cast<int>(std::floor(dpi / 96.0 + 0.5));
}

}  // namespace

void LayoutCaptionItems(const DynamicItemList& items, const Rect& client, const CaptionMetrics& m)
{
    const int sysRight = client.right - m.sysButtonsRightMargin;
    const int sysTop = client.top + m.sysButtonsTopMargin;
    const int toolbarStart = client.right - m.toolbarRightMargin;
    const int toolbarBottom = client.bottom - m.toolbarBottomMargin;
    int toolbarRight = toolbarStart;
    for (const auto& item : items) {
        const Size size = item->SizeAt(m.dpi, m.largeIconSize);
        const int w = size.cx;
        const int h = size.cy;
        const Size gaps = item->m_sizeGaps;
        Rect& r = item->m_rect;
        switch (item->m_eContext) {
        case DynamicMenuItemContext::CaptionBackButton:
            r.left = client.left;
            r.top = client.top + (client.bottom - client.top) / 2 - h / 2 - m.backButtonMargin;
            r.right = client.left + w + 2 * DipsToPixels(gaps.cy, m.dpi);
            r.bottom = r.top + 2 * m.backButtonMargin + h;
            break;
        case DynamicMenuItemContext::CaptionSelectButton:
            r.right = toolbarStart;
            r.left = r.right - 2 * gaps.cx - w;
            r.bottom = toolbarBottom;
            r.top = r.bottom - 2 * gaps.cy - h;
            break;
        case DynamicMenuItemContext::CaptionToolbarButton:
            r.right = toolbarRight;
            r.left = r.right - 2 * gaps.cx - w;
            toolbarRight = r.left;
            r.bottom = toolbarBottom;
            r.top = r.bottom - 2 * gaps.cy - h;
            break;
        case DynamicMenuItemContext::CaptionToolbarSeparator:
            r.right = toolbarRight;
            r.left = toolbarRight - 2 * gaps.cx;
            toolbarRight = r.left;
            r.bottom = toolbarBottom;
            r.top = r.bottom - 2 * gaps.cy - h;
            break;
        case DynamicMenuItemContext::CaptionCloseButton:
            r = Rect{sysRight - w, sysTop, sysRight, sysTop + h};
            break;
        case DynamicMenuItemContext::CaptionMaximizeButton:
        case DynamicMenuItemContext::CaptionRestoreButton:
            r = Rect{sysRight - 2 * w, sysTop, sysRight - w, sysTop + h};
            break;
        case DynamicMenuItemContext::CaptionMinimizeButton:
            r = Rect{sysRight - 3 * w, sysTop, sysRight - 2 * w, sysTop + h};
            break;
        default:
            break;  // menu items have no place in a caption
        }
    }
}

void LayoutMenuItems(const DynamicItemList& items, int clientWidth, double dpi, int largeIconSize)
{
    int y = 0;
    for (const auto& item : items) {
        const int gapsCy = item->m_sizeGaps.cy;
        const int height = item->m_nType == kItemTypeSeparator
                               ? DipsToPixels(2.0 * gapsCy + 2, dpi)
                               : DipsToPixels(2.0 * gapsCy, dpi) + largeIconSize;
        item->m_rect = Rect{0, y, clientWidth, y + height};
        y += height;
    }
}

// ---- the caption ----------------------------------------------------------------

#define OMBRIX_CAPTION_NEEDS_WINDOW(name, ...)                                \
    if (GetSafeHwnd() == 0) {                                                 \
        OMBRIX_LOG(3, "CDynamicCaptionCtrl::" name " - invalid window");      \
        return __VA_ARGS__;                                                   \
    }

CDynamicCaptionCtrl::CDynamicCaptionCtrl() = default;

CDynamicCaptionCtrl::~CDynamicCaptionCtrl()
{
    DestroyWindow();
}

bool CDynamicCaptionCtrl::Create(CWindow* parent, std::uint32_t id)
{
    if (!parent) {
        return false;
    }
    const Rect client = parent->GetClientRect();
    if (!CreateBar(kClassName, Rect{0, 0, client.right, DipsToPixels(m_nCaptionHeight, parent->GetDpi())}, parent,
                   id)) {
        return false;
    }
    m_clrTitle = MakeColorRef(0x1A, 0x1A, 0x1A);
    return true;
}

bool CDynamicCaptionCtrl::AddCaptionButton(const char* name, std::uint32_t id, const Size& gaps,
                                           const std::uint32_t (&images)[4], DynamicMenuItemContext context,
                                           bool visible)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicCaptionCtrl::" << name << " - invalid window");
        return false;
    }
    return AddButton(id, gaps, images[0], images[1], images[2], images[3], context, visible);
}

bool CDynamicCaptionCtrl::AddBackButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120, std::uint32_t i144,
                                        std::uint32_t i192)
{
    return AddCaptionButton("AddBackButton", id, Size{12, 10}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionBackButton, true);
}

bool CDynamicCaptionCtrl::AddSelectButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120,
                                          std::uint32_t i144, std::uint32_t i192)
{
    return AddCaptionButton("AddSelectButton", id, Size{5, 5}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionSelectButton, true);
}

bool CDynamicCaptionCtrl::AddToolbarButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120,
                                           std::uint32_t i144, std::uint32_t i192, bool visible)
{
    return AddCaptionButton("AddToolbarButton", id, Size{5, 5}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionToolbarButton, visible);
}

bool CDynamicCaptionCtrl::AddToolbarButton(std::uint32_t id, bool visible)
{
    return AddCaptionButton("AddToolbarButton", id, Size{5, 5}, {0, 0, 0, 0},
                            DynamicMenuItemContext::CaptionToolbarButton, visible);
}

bool CDynamicCaptionCtrl::AddCloseButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120, std::uint32_t i144,
                                         std::uint32_t i192)
{
    return AddCaptionButton("AddCloseButton", id, Size{0, 0}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionCloseButton, true);
}

bool CDynamicCaptionCtrl::AddMaximizeButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120,
                                            std::uint32_t i144, std::uint32_t i192)
{
    return AddCaptionButton("AddMaximizeButton", id, Size{0, 0}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionMaximizeButton, true);
}

bool CDynamicCaptionCtrl::AddRestoreButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120,
                                           std::uint32_t i144, std::uint32_t i192)
{
    return AddCaptionButton("AddRestoreButton", id, Size{0, 0}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionRestoreButton, false);
}

bool CDynamicCaptionCtrl::AddMinimizeButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120,
                                            std::uint32_t i144, std::uint32_t i192)
{
    return AddCaptionButton("AddMinimizeButton", id, Size{0, 0}, {i96, i120, i144, i192},
                            DynamicMenuItemContext::CaptionMinimizeButton, true);
}

bool CDynamicCaptionCtrl::AddToolbarSeparator(bool visible)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("AddToolbarSeparator", false);
    AddSeparator(Size{10, 10}, DynamicMenuItemContext::CaptionToolbarSeparator, visible);
    return true;
}

void CDynamicCaptionCtrl::SetTitleText(const wstring& text, bool redraw)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetTitleText");
    m_strTitleText = text;
    if (redraw) {
        Invalidate();
    }
}

void CDynamicCaptionCtrl::SetCaptionText(const wstring& text, bool redraw)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetCaptionText");
    m_strCaptionText = text;
    if (redraw) {
        Invalidate();
    }
}

void CDynamicCaptionCtrl::SetTitleFontSize(float size, bool redraw)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetTitleFontSize");
    m_fTitleFontSize = size;
    UpdateDpiAwareData();
    if (redraw) {
        Invalidate();
    }
}

void CDynamicCaptionCtrl::SetCaptionFontSize(float size, bool redraw)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetCaptionFontSize");
    m_fCaptionFontSize = size;
    UpdateDpiAwareData();
    if (redraw) {
        Invalidate();
    }
}

void CDynamicCaptionCtrl::SetSelectMode(bool selectMode)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetSelectMode");
    m_bSelectMode = selectMode;
    for (const auto& item : m_lstItems) {
        switch (item->m_eContext) {
        case DynamicMenuItemContext::CaptionSelectButton:
            item->m_bVisible = !selectMode;
            break;
        case DynamicMenuItemContext::CaptionToolbarButton:
        case DynamicMenuItemContext::CaptionToolbarSeparator:
            item->m_bVisible = selectMode;
            break;
        default:
            break;
        }
    }
    Invalidate();
}

void CDynamicCaptionCtrl::SetTitleBackColor(ColorRef color, bool redraw)
{
    OMBRIX_CAPTION_NEEDS_WINDOW("SetTitleBackColor");
    m_clrTitle = color;
    if (redraw) {
        Invalidate();
    }
}

CWindow* CDynamicCaptionCtrl::GetSiteWindow()
{
    if (m_pSiteWindow) {
        return m_pSiteWindow;
    }
    return GetSafeHwnd() != 0 ? GetTopLevel() : nullptr;
}

void CDynamicCaptionCtrl::UpdateDpiAwareData()
{
    CDynamicD2DCtrl::UpdateDpiAwareData();
    m_fDpiAwareTitleFontSize = static_cast<float>(Scaled(m_fTitleFontSize));
    m_fDpiAwareCaptionFontSize = static_cast<float>(Scaled(m_fCaptionFontSize));
    m_nDpiAwareTitleGap = Scaled(m_nTitleGap);
    m_nDpiAwareCaptionTextMargin = Scaled(m_nCaptionTextMargin);
    m_metrics.dpi = m_fDpi;
    m_metrics.largeIconSize = m_nDpiAwareLargeIconSize;
    m_metrics.backButtonMargin = Scaled(m_nBackButtonMargin);
    m_metrics.sysButtonsRightMargin = Scaled(m_nSysButtonsRightMargin);
    m_metrics.sysButtonsTopMargin = Scaled(m_nSysButtonsTopMargin);
    m_metrics.toolbarRightMargin = Scaled(m_nToolbarRightMargin);
    m_metrics.toolbarBottomMargin = Scaled(m_nToolbarBottomMargin);
}

void CDynamicCaptionCtrl::RecalcLayout()
{
    OMBRIX_CAPTION_NEEDS_WINDOW("RecalcLayout");
    if (CWindow* parent = GetParent()) {
        MoveWindow(Rect{0, 0, parent->GetClientRect().right, m_nDpiAwareCaptionHeight});
    }
    UpdateItemRects();
    if (IsWindowVisible()) {
        Invalidate();
    }
}

void CDynamicCaptionCtrl::UpdateItemRects()
{
    LayoutCaptionItems(m_lstItems, GetClientRect(), m_metrics);
}

Rect CDynamicCaptionCtrl::GetTitleRect() const
{
    return Rect{0, 0, m_bCollapsed ? m_nDpiAwareCollapsedMenuWidth : m_nDpiAwareMenuWidth, m_nDpiAwareCaptionHeight};
}

Rect CDynamicCaptionCtrl::GetCaptionTextRect() const
{
    const Rect title = GetTitleRect();
    const Rect client = GetClientRect();
    return Rect{title.right + m_nDpiAwareTitleGap, client.top,
                client.right - 4 * m_nDpiAwareCaptionTextMargin - m_nDpiAwareLargeIconSize, title.bottom};
}

void CDynamicCaptionCtrl::DrawBackground(CHwndRenderTarget* target)
{
    CDynamicD2DCtrl::DrawBackground(target);
    target->GetCanvas()->FillRect(GetTitleRect(), m_clrTitle);
    DrawBarText(target, m_strCaptionText, GetCaptionTextRect(), m_fDpiAwareCaptionFontSize, false, true, false);
    if (!m_bCollapsed) {
        Rect title = GetTitleRect();
        title.left += m_nDpiAwareLargeIconSize + 2 * m_nDpiAwareTitleGap;
        DrawBarText(target, m_strTitleText, title, m_fDpiAwareTitleFontSize, false, false, true);
    }
}

void CDynamicCaptionCtrl::DrawButton(CHwndRenderTarget* target, const DynamicItemPtr& item)
{
    if (const CGdiplusWrapper* image = item->Image(DpiClass(m_fDpi))) {
        DrawImage(target->GetCairo(), *image, item->m_rect.left + item->m_sizeGaps.cx,
                  item->m_rect.top + item->m_sizeGaps.cy, image->GetWidth(), image->GetHeight(),
                  item->m_bEnabled ? 1.0 : 0.5);
    } else if (!item->m_strText.empty()) {
        DrawBarText(target, item->m_strText, item->m_rect, m_fDpiAwareButtonFontSize, true, false, false);
    }
}

void CDynamicCaptionCtrl::DrawSeparator(CHwndRenderTarget* target, const DynamicItemPtr& item)
{
    cairo_t* cr = target->GetCairo();
    const int t = LineWidth(m_fDpi);
    const Rect& r = item->m_rect;
    const double x = r.left + (r.right - r.left) * 0.5 - t * 0.5;
    const double top = r.top + 2 * Scaled(item->m_sizeGaps.cy);
    const double bottom = r.bottom - Scaled(item->m_sizeGaps.cy);
    SetSource(cr, m_clrTextBrush);
    cairo_rectangle(cr, x, top, t, bottom - top);
    cairo_fill(cr);
}

void CDynamicCaptionCtrl::OnLButtonDown(WParam keys, Point point)
{
    CDynamicD2DCtrl::OnLButtonDown(keys, point);
    if (HitTest(point)) {
        m_bPressedOnEmpty = false;
        m_nLastEmptyClickMs = -1;
        return;
    }
    const long long now = NowMs();
    if (m_nLastEmptyClickMs >= 0 && now - m_nLastEmptyClickMs <= kDoubleClickMs &&
        std::abs(point.x - m_lastEmptyClick.x) <= kDoubleClickDistance &&
        std::abs(point.y - m_lastEmptyClick.y) <= kDoubleClickDistance) {
        m_nLastEmptyClickMs = -1;
        m_bPressedOnEmpty = false;
        OnLButtonDblClk(point);
        return;
    }
    m_nLastEmptyClickMs = now;
    m_lastEmptyClick = point;
    m_bPressedOnEmpty = true;
    m_bDragging = false;
    m_pressScreen = ClientToScreen(point);
    if (CWindow* site = GetSiteWindow()) {
        const Rect r = site->GetWindowRect();
        m_pressOffset = Point{m_pressScreen.x - r.left, m_pressScreen.y - r.top};
    }
}

void CDynamicCaptionCtrl::OnMouseMove(WParam keys, Point point)
{
    CDynamicD2DCtrl::OnMouseMove(keys, point);
    if (!(keys & kMkLButton) || !m_bPressedOnEmpty || HitTest(point)) {
        return;
    }
    CWindow* site = GetSiteWindow();
    if (!site) {
        OMBRIX_LOG(3, "CDynamicCaptionCtrl::OnMouseMove - invalid window");
        return;
    }
    const Point screen = ClientToScreen(point);
    if (!m_bDragging && std::abs(screen.x - m_pressScreen.x) <= kDragThreshold &&
        std::abs(screen.y - m_pressScreen.y) <= kDragThreshold) {
        return;
    }
    m_bDragging = true;
    m_nLastEmptyClickMs = -1;
    const Rect r = site->GetWindowRect();
    const int left = screen.x - m_pressOffset.x;
    const int top = screen.y - m_pressOffset.y;
    site->MoveWindow(Rect{left, top, left + r.Width(), top + r.Height()});
}

void CDynamicCaptionCtrl::OnLButtonUp(WParam keys, Point point)
{
    m_bPressedOnEmpty = false;
    m_bDragging = false;
    DynamicItemPtr item;
    if (HitTest(point, item) && item->m_eContext == DynamicMenuItemContext::CaptionSelectButton) {
        SetSelectMode(true);
    }
    CDynamicD2DCtrl::OnLButtonUp(keys, point);
}

void CDynamicCaptionCtrl::OnLButtonDblClk(Point)
{
    CWindow* site = GetSiteWindow();
    if (!site) {
        return;
    }
    if (m_bSiteMaximized) {
        m_bSiteMaximized = false;
        site->MoveWindow(m_restoreRect);
        return;
    }
    // Maximised: the whole monitor the frame is on.
    m_restoreRect = site->GetWindowRect();
    const Point centre{m_restoreRect.left + m_restoreRect.Width() / 2, m_restoreRect.top + m_restoreRect.Height() / 2};
    for (const auto& monitor : GetPresentation().Monitors()) {
        if (monitor.rect.Contains(centre)) {
            m_bSiteMaximized = true;
            site->MoveWindow(monitor.rect);
            return;
        }
    }
}

// ---- the menu -------------------------------------------------------------------

bool CDynamicMenuCtrl::Create(CWindow* parent, std::uint32_t id)
{
    if (!parent) {
        return false;
    }
    const Rect client = parent->GetClientRect();
    const unsigned dpi = parent->GetDpi();
    const int top = DipsToPixels(m_nCaptionHeight, dpi);
    return CreateBar(kClassName, Rect{0, top, DipsToPixels(m_nMenuWidth, dpi), std::max(top, client.bottom)}, parent,
                     id);
}

bool CDynamicMenuCtrl::AddMenuButton(std::uint32_t id, std::uint32_t i96, std::uint32_t i120, std::uint32_t i144,
                                     std::uint32_t i192)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicMenuCtrl::AddMenuButton - invalid window");
        return false;
    }
    return AddButton(id, Size{12, 10}, i96, i120, i144, i192, DynamicMenuItemContext::MenuButton, true);
}

void CDynamicMenuCtrl::AddMenuSeparator(bool visible)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicMenuCtrl::AddMenuSeparator - invalid window");
        return;
    }
    AddSeparator(Size{12, 17}, DynamicMenuItemContext::MenuSeparator, visible);
}

void CDynamicMenuCtrl::RecalcLayout()
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicMenuCtrl::RecalcLayout - invalid window");
        return;
    }
    if (CWindow* parent = GetParent()) {
        const int top = m_nDpiAwareCaptionHeight;
        const int width = m_bCollapsed ? m_nDpiAwareCollapsedMenuWidth : m_nDpiAwareMenuWidth;
        MoveWindow(Rect{0, top, width, std::max(top, parent->GetClientRect().bottom)});
    }
    UpdateItemRects();
    if (IsWindowVisible()) {
        Invalidate();
    }
}

void CDynamicMenuCtrl::UpdateItemRects()
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CDynamicMenuCtrl::UpdateItemRects - invalid window");
        return;
    }
    LayoutMenuItems(m_lstItems, GetClientRect().Width(), m_fDpi, m_nDpiAwareLargeIconSize);
}

void CDynamicMenuCtrl::DrawButton(CHwndRenderTarget* target, const DynamicItemPtr& item)
{
    const int gapX = Scaled(item->m_sizeGaps.cx);
    const int gapY = Scaled(item->m_sizeGaps.cy);
    int textLeft = 0;
    if (const CGdiplusWrapper* image = item->Image(DpiClass(m_fDpi))) {
        const int x = item->m_rect.left + gapX;
        DrawImage(target->GetCairo(), *image, x, item->m_rect.top + gapY, m_nDpiAwareLargeIconSize,
                  m_nDpiAwareLargeIconSize, 1.0);
        textLeft = x + m_nDpiAwareLargeIconSize;
    }
    if (!m_bCollapsed && !item->m_strText.empty()) {
        const Rect box{textLeft + gapX, item->m_rect.top, item->m_rect.right, item->m_rect.bottom};
        DrawBarText(target, item->m_strText, box, m_fDpiAwareButtonFontSize, false, false, false);
    }
}

void CDynamicMenuCtrl::DrawSeparator(CHwndRenderTarget* target, const DynamicItemPtr& item)
{
    cairo_t* cr = target->GetCairo();
    const int t = LineWidth(m_fDpi);
    const Rect& r = item->m_rect;
    const double left = Scaled(item->m_sizeGaps.cx);
    const double right = GetClientRect().right - Scaled(item->m_sizeGaps.cx);
    const double y = r.top + (r.bottom - r.top) * 0.5 - t * 0.5;
    SetSource(cr, m_clrShadowBrush);
    cairo_rectangle(cr, left, y, right - left, t);
    cairo_fill(cr);
    SetSource(cr, m_clrTextBrush);
    cairo_rectangle(cr, left, y + t, right - left, t);
    cairo_fill(cr);
}

}  // namespace ombrix::uikit::controls
