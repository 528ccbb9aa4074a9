#include "uikit/ToolTipCtrl.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <mutex>

#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::TextFormat;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CWindow;

namespace ombrix::uikit {

namespace {

const char* const kToolTipClass = "OmbrixToolTip";
constexpr ColorRef kBack = MakeColorRef(0xFF, 0xFF, 0xE1);
constexpr ColorRef kText = MakeColorRef(0x20, 0x20, 0x20);
constexpr ColorRef kBorder = MakeColorRef(0x76, 0x76, 0x76);
constexpr int kPadding = 4;
constexpr int kBelowPointer = 20;

// The text's size in pixels, laid out at most maxWidth wide.
Size MeasureText(const wstring& text, const TextFormat& format, int maxWidth)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, format.family.c_str());
    pango_font_description_set_absolute_size(font, format.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, format.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, maxWidth * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    const std::string utf8 = Utf16ToDisplayUtf8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return Size{width, height};
}

}  // namespace

bool CToolTipCtrl::Create(CWindow* owner)
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterWindowClass(WindowClass{kToolTipClass, PointerShape::Arrow, false, 0}); });
    (void)owner;  // a popup of its own: it must not be clipped to the owner
    // Placed by us alone: no frame, no activation, above everything.
    return CWindow::Create(kToolTipClass, u"", kWsPopup, Rect{0, 0, 1, 1}, nullptr, 0,
                           kWsExNoActivate | kWsExTopmost | kWsExCovering);
}

bool CToolTipCtrl::AddTool(CWindow* tool, const wstring& text)
{
    if (GetSafeHwnd() == 0 || !tool) {
        return false;
    }
    m_pTool = tool;
    m_strText = text;
    SetWindowText(text);
    return true;
}

void CToolTipCtrl::Activate(bool active)
{
    m_bActive = active;
    if (!active) {
        Pop();
    }
}

void CToolTipCtrl::RelayEvent(const ThreadMessage& message)
{
    if (!m_bActive || !m_pTool || m_strText.empty() || GetSafeHwnd() == 0 || message.message != kWmMouseMove) {
        return;
    }
    CWindow* target = CWindow::FromHandle(message.window);
    if (!target) {
        return;
    }
    const Point pointer = target->ClientToScreen(PointFromLParam(message.lParam));
    const Size text = MeasureText(m_strText, GetTextFormat(), std::max(1, m_nMaxWidth - 2 * kPadding));
    const Rect rect{pointer.x, pointer.y + kBelowPointer, pointer.x + text.cx + 2 * kPadding,
                    pointer.y + kBelowPointer + text.cy + 2 * kPadding};
    if (!(GetWindowRect() == rect)) {
        MoveWindow(rect);
    }
    if (!IsWindowVisible()) {
        ShowWindow(kSwShowNoActivate);
    }
}

void CToolTipCtrl::Pop()
{
    if (GetSafeHwnd() != 0 && IsWindowVisible()) {
        ShowWindow(kSwHide);
    }
}

void CToolTipCtrl::OnPaint(CCanvas& canvas)
{
    const Rect client = GetClientRect();
    canvas.Rectangle(client, kBack, kBorder);
    TextFormat format = GetTextFormat();
    format.centered = false;
    canvas.DrawText(m_strText, client.Deflated(kPadding), kText, format);
}

}  // namespace ombrix::uikit
