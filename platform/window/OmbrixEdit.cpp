#include "platform/window/OmbrixEdit.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

#include "platform/base/OmbrixSurrogates.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::base::IsHighSurrogate;
using ombrix::platform::base::IsInsideSurrogatePair;
using ombrix::platform::base::IsLowSurrogate;
using ombrix::platform::graphics::ByteIndexToUtf16;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::TextFormat;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;

namespace ombrix::platform::window {

namespace {

constexpr const char* kEditClass = "Edit";
constexpr ColorRef kSelectionBack = MakeColorRef(0x00, 0x78, 0xD7);
constexpr ColorRef kSelectionText = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr ColorRef kBorder = MakeColorRef(0x7A, 0x7A, 0x7A);

}  // namespace

// The text laid out once per change: pango's layout and where each UTF-16
// unit's character starts in its UTF-8.
struct CEdit::CLayout {
    PangoLayout* layout = nullptr;
    std::vector<int> byteOffsets;
    int height = 0;
    ~CLayout()
    {
        if (layout) {
            g_object_unref(layout);
        }
    }
};

CEdit::CEdit() = default;

CEdit::~CEdit()
{
    DestroyWindow();
    DropLayout();
}

bool CEdit::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    RegisterWindowClass(WindowClass{kEditClass, PointerShape::IBeam, false, 0});
    return CWindow::Create(kEditClass, u"", style | kWsChild, rect, parent, id);
}

void CEdit::SetText(const wstring& text)
{
    m_text = text.substr(0, m_nLimit);
    if (!m_text.empty() && IsHighSurrogate(m_text.back())) {
        m_text.pop_back();
    }
    m_nCaret = m_nAnchor = 0;
    m_nScroll = 0;
    DropLayout();
    Invalidate();
    Notify(kEnChange);
}

void CEdit::SetSel(long start, long end)
{
    auto clamp = [this](long v) {
        std::size_t i = v < 0 || static_cast<std::size_t>(v) > m_text.size() ? m_text.size() : static_cast<std::size_t>(v);
        if (IsInsideSurrogatePair(m_text, i)) {
            --i;
        }
        return i;
    };
    if (start < 0) {
        m_nAnchor = m_nCaret;  // only takes the selection away
        Invalidate();
        return;
    }
    m_nAnchor = clamp(start);
    m_nCaret = clamp(end);
    Invalidate();
}

void CEdit::GetSel(std::size_t* start, std::size_t* end) const
{
    if (start) {
        *start = std::min(m_nAnchor, m_nCaret);
    }
    if (end) {
        *end = std::max(m_nAnchor, m_nCaret);
    }
}

void CEdit::ReplaceSel(const wstring& text)
{
    std::size_t from = 0;
    std::size_t to = 0;
    GetSel(&from, &to);
    const std::size_t room = m_nLimit - std::min(m_nLimit, m_text.size() - (to - from));
    wstring fits = text.substr(0, room);
    if (!fits.empty() && IsHighSurrogate(fits.back())) {
        fits.pop_back();
    }
    const bool cut = fits.size() < text.size();
    if (fits.empty() && from == to) {
        if (cut) {
            Notify(kEnMaxText);
        }
        return;
    }
    m_text.replace(from, to - from, fits);
    m_nCaret = m_nAnchor = from + fits.size();
    DropLayout();
    ScrollCaret();
    Invalidate();
    Notify(kEnChange);
    if (cut) {
        Notify(kEnMaxText);
    }
}

void CEdit::SetLimitText(std::size_t limit)
{
    m_nLimit = limit == 0 ? kDefaultLimit : limit;
}

void CEdit::ScrollCaret()
{
    const int room = std::max(1, GetClientRect().Width() - m_nLeftMargin - m_nRightMargin);
    const int x = PositionOfIndex(m_nCaret) - m_nLeftMargin + m_nScroll;
    if (x - m_nScroll >= room) {
        m_nScroll = x - room + 1;
    } else if (x < m_nScroll) {
        m_nScroll = x;
    }
    m_nScroll = std::max(0, m_nScroll);
    Invalidate();
}

LResult CEdit::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case kEmSetSel:
        SetSel(static_cast<long>(static_cast<std::intptr_t>(wParam)), static_cast<long>(lParam));
        return 0;
    case kEmScrollCaret:
        ScrollCaret();
        return 1;
    case kEmLimitText:
        SetLimitText(static_cast<std::size_t>(wParam));
        return 0;
    case kWmSetFont: {
        const LResult result = CWindow::WindowProc(message, wParam, lParam);
        DropLayout();
        Invalidate();
        return result;
    }
    default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
}

void CEdit::SetColors(ColorRef text, ColorRef background)
{
    m_textColor = text;
    m_background = background;
    Invalidate();
}

void CEdit::SetMargins(int left, int right)
{
    m_nLeftMargin = std::max(0, left);
    m_nRightMargin = std::max(0, right);
    Invalidate();
}

CEdit::CLayout& CEdit::Layout()
{
    if (m_pLayout) {
        return *m_pLayout;
    }
    auto* laidOut = new CLayout();
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, 96);
    laidOut->layout = pango_layout_new(context);
    g_object_unref(context);
    const TextFormat format = GetTextFormat();
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, format.family.c_str());
    pango_font_description_set_absolute_size(font, format.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, format.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(laidOut->layout, font);
    pango_font_description_free(font);
    pango_layout_set_single_paragraph_mode(laidOut->layout, TRUE);
    const std::string utf8 = Utf16ToDisplayUtf8(m_text, &laidOut->byteOffsets);
    pango_layout_set_text(laidOut->layout, utf8.c_str(), static_cast<int>(utf8.size()));
    int width = 0;
    pango_layout_get_pixel_size(laidOut->layout, &width, &laidOut->height);
    m_pLayout = laidOut;
    return *m_pLayout;
}

void CEdit::DropLayout()
{
    delete m_pLayout;
    m_pLayout = nullptr;
}

std::size_t CEdit::IndexFromPoint(Point point)
{
    CLayout& laidOut = Layout();
    const int top = (GetClientRect().Height() - laidOut.height) / 2;
    const int x = point.x - m_nLeftMargin + m_nScroll;
    if (x <= 0) {
        return 0;
    }
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(laidOut.layout, x * PANGO_SCALE, std::max(0, point.y - top) * PANGO_SCALE, &index,
                             &trailing);
    std::size_t unit = ByteIndexToUtf16(m_text, index);
    for (int i = 0; i < trailing && unit < m_text.size(); ++i) {
        unit = NextIndex(unit);
    }
    return std::min(unit, m_text.size());
}

int CEdit::PositionOfIndex(std::size_t index)
{
    CLayout& laidOut = Layout();
    index = std::min(index, m_text.size());
    PangoRectangle position{};
    pango_layout_index_to_pos(laidOut.layout, laidOut.byteOffsets[index], &position);
    return m_nLeftMargin - m_nScroll + PANGO_PIXELS(position.x);
}

std::size_t CEdit::PreviousIndex(std::size_t index) const
{
    if (index == 0) {
        return 0;
    }
    --index;
    if (IsInsideSurrogatePair(m_text, index)) {
        --index;
    }
    return index;
}

std::size_t CEdit::NextIndex(std::size_t index) const
{
    if (index >= m_text.size()) {
        return m_text.size();
    }
    ++index;
    if (IsInsideSurrogatePair(m_text, index)) {
        ++index;
    }
    return index;
}

void CEdit::MoveCaret(std::size_t to, bool extend)
{
    m_nCaret = std::min(to, m_text.size());
    if (!extend) {
        m_nAnchor = m_nCaret;
    }
    ScrollCaret();
}

void CEdit::DeleteRange(std::size_t from, std::size_t to)
{
    if (from >= to) {
        return;
    }
    m_text.erase(from, to - from);
    m_nCaret = m_nAnchor = from;
    DropLayout();
    ScrollCaret();
    Notify(kEnChange);
}

void CEdit::Notify(std::uint32_t code)
{
    if (OnNotifyReflect(code)) {
        return;
    }
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmCommand, MakeWParam(GetDlgCtrlID(), code), static_cast<LParam>(GetSafeHwnd()));
    }
}

void CEdit::OnKeyDown(std::uint32_t vk)
{
    std::size_t from = 0;
    std::size_t to = 0;
    GetSel(&from, &to);
    switch (vk) {
    case kVkShift:
        m_bShift = true;
        break;
    case kVkControl:
        m_bControl = true;
        break;
    case kVkLeft:
        MoveCaret(!m_bShift && from != to ? from : PreviousIndex(m_nCaret), m_bShift);
        break;
    case kVkRight:
        MoveCaret(!m_bShift && from != to ? to : NextIndex(m_nCaret), m_bShift);
        break;
    case kVkHome:
        MoveCaret(0, m_bShift);
        break;
    case kVkEnd:
        MoveCaret(m_text.size(), m_bShift);
        break;
    case kVkBack:
        DeleteRange(from != to ? from : PreviousIndex(m_nCaret), to);
        break;
    case kVkDelete:
        DeleteRange(from, from != to ? to : NextIndex(m_nCaret));
        break;
    case 'A':
        if (m_bControl) {
            SetSel(0, -1);
        }
        break;
    default:
        break;
    }
}

void CEdit::OnKeyUp(std::uint32_t vk)
{
    if (vk == kVkShift) {
        m_bShift = false;
    } else if (vk == kVkControl) {
        m_bControl = false;
    }
}

void CEdit::OnChar(wchar c)
{
    if (IsHighSurrogate(c)) {
        m_pendingHigh = c;
        return;
    }
    if (IsLowSurrogate(c)) {
        if (m_pendingHigh != 0) {
            const wchar pair[] = {m_pendingHigh, c, 0};
            m_pendingHigh = 0;
            ReplaceSel(pair);
        }
        return;
    }
    m_pendingHigh = 0;
    if (c < 0x20 || c == 0x7F || m_bControl) {
        return;
    }
    ReplaceSel(wstring(1, c));
}

void CEdit::OnLButtonDown(WParam keys, Point point)
{
    SetFocus();
    MoveCaret(IndexFromPoint(point), (keys & kMkShift) != 0 || m_bShift);
    m_bMouseSelecting = true;
    SetCapture();
    Invalidate();
}

void CEdit::OnMouseMove(WParam keys, Point point)
{
    if (m_bMouseSelecting && (keys & kMkLButton)) {
        MoveCaret(IndexFromPoint(point), true);
    }
}

void CEdit::OnLButtonUp(WParam, Point)
{
    if (m_bMouseSelecting) {
        m_bMouseSelecting = false;
        ReleaseCapture();
    }
}

void CEdit::OnSetFocus()
{
    Invalidate();
    Notify(kEnSetFocus);
}

void CEdit::OnKillFocus()
{
    m_bShift = m_bControl = false;
    m_pendingHigh = 0;
    Invalidate();
    Notify(kEnKillFocus);
}

void CEdit::OnPaint(CCanvas& canvas)
{
    const Rect client = GetClientRect();
    canvas.FillRect(client, m_background);
    CLayout& laidOut = Layout();
    cairo_t* cr = canvas.Cairo();
    const int top = (client.Height() - laidOut.height) / 2;
    const Rect textArea{m_nLeftMargin, 0, std::max(m_nLeftMargin, client.right - m_nRightMargin), client.bottom};
    cairo_save(cr);
    cairo_rectangle(cr, textArea.left, textArea.top, textArea.Width(), textArea.Height());
    cairo_clip(cr);
    std::size_t from = 0;
    std::size_t to = 0;
    GetSel(&from, &to);
    const bool focused = GetFocus() == this;
    if (from != to && focused) {
        const int x0 = PositionOfIndex(from);
        const int x1 = PositionOfIndex(to);
        canvas.FillRect(Rect{x0, top, x1, top + laidOut.height}, kSelectionBack);
    }
    auto show = [&](ColorRef color) {
        cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
        cairo_move_to(cr, m_nLeftMargin - m_nScroll, top);
        pango_cairo_show_layout(cr, laidOut.layout);
    };
    show(m_textColor);
    if (from != to && focused) {
        cairo_save(cr);
        const int x0 = PositionOfIndex(from);
        const int x1 = PositionOfIndex(to);
        cairo_rectangle(cr, x0, top, x1 - x0, laidOut.height);
        cairo_clip(cr);
        show(kSelectionText);
        cairo_restore(cr);
    }
    if (focused) {
        const int x = PositionOfIndex(m_nCaret);
        canvas.FillRect(Rect{x, top, x + 1, top + laidOut.height}, m_textColor);
    }
    cairo_restore(cr);
    if (m_nRightMargin > 0) {
        DrawRightMargin(canvas, Rect{client.right - m_nRightMargin, 0, client.right, client.bottom});
    }
    if (GetStyle() & kWsBorder) {
        canvas.FrameRect(client, kBorder);
    }
}

}  // namespace ombrix::platform::window
