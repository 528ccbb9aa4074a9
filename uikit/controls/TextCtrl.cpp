#include "uikit/controls/TextCtrl.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::appmessages::OmbrixAppMessages;
using ombrix::platform::graphics::DipsToPixels;
using ombrix::platform::graphics::Utf16RangeToByteRange;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CDirect2DWnd;
using ombrix::uikit::CHwndRenderTarget;

namespace ombrix::uikit::controls {

namespace {

// The system's button face and window text, as the control starts with them.
constexpr ColorRef kButtonFace = MakeColorRef(0xF0, 0xF0, 0xF0);
constexpr ColorRef kWindowText = MakeColorRef(0x00, 0x00, 0x00);

bool SameWithoutCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

void Insert(PangoAttrList* list, PangoAttribute* attribute, int start, int end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// Where a run shows in a (possibly trimmed) line: its head part and its
// tail part, as UTF-16 ranges of the shown text.
std::vector<std::pair<std::size_t, std::size_t>> ShownPieces(const TextRange& range, const TrimmedLine& line)
{
    const std::size_t start = range.startPosition;
    const std::size_t end = start + range.length;
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    if (!line.trimmed) {
        pieces.emplace_back(start, end);
        return pieces;
    }
    if (start < line.headLength) {
        pieces.emplace_back(start, std::min(end, line.headLength));
    }
    if (end > line.tailStart) {
        const std::size_t from = std::max(start, line.tailStart);
        const std::size_t shown = line.ShownIndex(from);
        pieces.emplace_back(shown, shown + (end - from));
    }
    return pieces;
}

}  // namespace

// The layout of the last draw, in device-independent pixels.
struct CTextCtrl::CLaidOut {
    PangoLayout* layout = nullptr;
    TrimmedLine line;
    ~CLaidOut()
    {
        if (layout) {
            g_object_unref(layout);
        }
    }
};

CTextCtrl::CTextCtrl() : m_clrBack(kButtonFace), m_clrText(kWindowText) {}

CTextCtrl::~CTextCtrl()
{
    DestroyWindow();
}

bool CTextCtrl::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    return CWindow::Create("Static", u"", style | kWsChild, rect, parent, id);
}

int CTextCtrl::OnCreate()
{
    if (CDirect2DWnd::OnCreate() == -1) {
        return -1;
    }
    Init();
    return 0;
}

bool CTextCtrl::Init()
{
    if (!IsDirect2DSupportEnabled()) {
        OMBRIX_LOG(3, "CTextCtrl::Init: Enable Direct2D support FAILED");
        return false;
    }
    m_fDpi = static_cast<float>(CWindow::GetDpi());
    return true;
}

TextRange CTextCtrl::AddText(const wstring& text, const std::string& fontFamily, float fontSize, bool hitTestEnabled,
                             ColorRef color, int fontWeight, bool italic, bool underline, bool strikethrough)
{
    if (GetSafeHwnd() == 0 || !IsDirect2DSupportEnabled()) {
        return TextRange{};
    }
    return m_lstTextLayouts.Add(text, fontFamily, fontSize, hitTestEnabled, color, fontWeight, italic, underline,
                                strikethrough);
}

void CTextCtrl::Clear()
{
    m_lstTextLayouts.Clear();
}

wstring CTextCtrl::GetText() const
{
    return m_lstTextLayouts.GetText();
}

wstring CTextCtrl::GetShownText() const
{
    return m_pTextLayout ? m_pTextLayout->line.shown : wstring();
}

void CTextCtrl::RedrawControl()
{
    if (GetSafeHwnd() != 0 && IsWindowVisible()) {
        Invalidate();
    }
}

void CTextCtrl::SetBackColor(ColorRef color)
{
    m_clrBack = color;
    RedrawControl();
}

void CTextCtrl::SetFontSize(float size)
{
    m_fFontSize = size;
    RedrawControl();
}

void CTextCtrl::SetWordWrapping(WordWrapping wrapping)
{
    m_eWordWrapping = wrapping;
    RedrawControl();
}

void CTextCtrl::SetTrimming(Trimming trimming)
{
    m_trimming = trimming;
    RedrawControl();
}

bool CTextCtrl::FindTextLayout(const TextRange& range, std::shared_ptr<CTextLayout>& run) const
{
    run = m_lstTextLayouts.Find(range);
    return run != nullptr;
}

// The range setters share their shape: a window, a run with that range, and
// a redraw only when the value changed.
#define OMBRIX_TEXT_RANGE_SETTER(name, field, type, differs)                 \
    void CTextCtrl::name(const TextRange& range, type value)                 \
    {                                                                        \
        if (GetSafeHwnd() == 0) {                                            \
            OMBRIX_LOG(3, "CTextCtrl::" #name " - invalid window");          \
            return;                                                          \
        }                                                                    \
        std::shared_ptr<CTextLayout> run;                                    \
        if (!FindTextLayout(range, run)) {                                   \
            return;                                                          \
        }                                                                    \
        if (differs) {                                                       \
            run->field = value;                                              \
            RedrawControl();                                                 \
        }                                                                    \
    }

OMBRIX_TEXT_RANGE_SETTER(SetTextRangeFontFamilyName, m_strFontFamily, const std::string&,
                         !SameWithoutCase(run->m_strFontFamily, value))
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeFontSize, m_fFontSize, float, run->m_fFontSize != value)
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeHitTestEnabled, m_bHitTestEnabled, bool, run->m_bHitTestEnabled != value)
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeWeight, m_eFontWeight, int, run->m_eFontWeight != value)
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeItalic, m_bItalic, bool, run->m_bItalic != value)
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeUnderline, m_bUnderline, bool, run->m_bUnderline != value)
OMBRIX_TEXT_RANGE_SETTER(SetTextRangeStrikethrough, m_bStrikethrough, bool, run->m_bStrikethrough != value)
#undef OMBRIX_TEXT_RANGE_SETTER

void CTextCtrl::SetTextRangeMessageID(const TextRange& range, OmbrixAppMessages message)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CTextCtrl::SetTextRangeMessageID - invalid window");
        return;
    }
    std::shared_ptr<CTextLayout> run;
    if (FindTextLayout(range, run)) {
        run->m_eMessageID = message;
    }
}

void CTextCtrl::SetTextRangeColor(const TextRange& range, ColorRef color)
{
    if (GetSafeHwnd() == 0) {
        OMBRIX_LOG(3, "CTextCtrl::SetTextRangeColor - invalid window");
        return;
    }
    std::shared_ptr<CTextLayout> run;
    if (FindTextLayout(range, run) && run->m_clrText != color && IsDirect2DSupportEnabled()) {
        run->SetBrush(color);
        RedrawControl();
    }
}

LResult CTextCtrl::Draw2D(CHwndRenderTarget* target)
{
    DrawBackground(target);
    DrawTextW(target);
    return 1;
}

void CTextCtrl::DrawBackground(CHwndRenderTarget* target)
{
    target->GetCanvas()->FillRect(GetClientRect(), m_clrBack);
}

void CTextCtrl::DrawTextW(CHwndRenderTarget* target)
{
    const double dpi = m_fDpi > 0 ? m_fDpi : 96.0;
    const Rect client = GetClientRect();
    const double widthDips = client.Width() * 96.0 / dpi;
    const double heightDips = client.Height() * 96.0 / dpi;
    const wstring text = GetText();

    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, 96);
    auto build = [&](const TrimmedLine& line) {
        PangoLayout* layout = pango_layout_new(context);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, m_strFontFamily.c_str());
        pango_font_description_set_absolute_size(font, m_fFontSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        const std::string utf8 = Utf16ToDisplayUtf8(line.shown);
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        if (m_eWordWrapping == WordWrapping::Wrap) {
            pango_layout_set_width(layout, static_cast<int>(widthDips * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (m_trimming.granularity != TrimmingGranularity::NoTrimming) {
                pango_layout_set_height(layout, static_cast<int>(heightDips * PANGO_SCALE));
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            }
        }
        PangoAttrList* attributes = pango_attr_list_new();
        for (const auto& run : m_lstTextLayouts.Runs()) {
            for (const auto& piece : ShownPieces(run->m_range, line)) {
                int from = 0;
                int to = 0;
                if (piece.second <= piece.first ||
                    !Utf16RangeToByteRange(line.shown, piece.first, piece.second - piece.first, &from, &to)) {
                    continue;
                }
                if (run->HasBrush()) {
                    const ColorRef c = run->m_clrText;
                    Insert(attributes,
                           pango_attr_foreground_new(static_cast<guint16>(RedOf(c) * 257),
                                                     static_cast<guint16>(GreenOf(c) * 257),
                                                     static_cast<guint16>(BlueOf(c) * 257)),
                           from, to);
                }
                Insert(attributes, pango_attr_family_new(run->m_strFontFamily.c_str()), from, to);
                Insert(attributes, pango_attr_size_new_absolute(static_cast<int>(run->m_fFontSize * PANGO_SCALE)),
                       from, to);
                Insert(attributes, pango_attr_weight_new(static_cast<PangoWeight>(run->m_eFontWeight)), from, to);
                Insert(attributes, pango_attr_style_new(run->m_bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL),
                       from, to);
                Insert(attributes,
                       pango_attr_underline_new(run->m_bUnderline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE),
                       from, to);
                Insert(attributes, pango_attr_strikethrough_new(run->m_bStrikethrough ? TRUE : FALSE), from, to);
            }
        }
        pango_layout_set_attributes(layout, attributes);
        pango_attr_list_unref(attributes);
        return layout;
    };

    auto laidOut = std::make_unique<CLaidOut>();
    TrimmedLine whole;
    whole.shown = text;
    whole.headLength = whole.tailStart = text.size();
    if (m_eWordWrapping == WordWrapping::NoWrap) {
        laidOut->line = TrimToFit(text, m_trimming, widthDips, [&](const TrimmedLine& candidate) {
            PangoLayout* layout = build(candidate);
            PangoRectangle logical{};
            pango_layout_get_extents(layout, nullptr, &logical);
            g_object_unref(layout);
            return static_cast<double>(logical.width) / PANGO_SCALE;
        });
    } else {
        laidOut->line = whole;
    }
    laidOut->layout = build(laidOut->line);
    g_object_unref(context);
    m_pTextLayout = std::move(laidOut);

    cairo_t* cr = target->GetCairo();
    cairo_save(cr);
    cairo_scale(cr, dpi / 96.0, dpi / 96.0);
    cairo_set_source_rgb(cr, RedOf(m_clrText) / 255.0, GreenOf(m_clrText) / 255.0, BlueOf(m_clrText) / 255.0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, m_pTextLayout->layout);
    cairo_restore(cr);
}

bool CTextCtrl::HitTest(const Point& point, std::shared_ptr<CTextLayout>& found) const
{
    if (!m_pTextLayout || !m_pTextLayout->layout) {
        return false;
    }
    PangoLayout* layout = m_pTextLayout->layout;
    const double dpi = m_fDpi > 0 ? m_fDpi : 96.0;
    for (const auto& run : m_lstTextLayouts.Runs()) {
        if (!run->m_bHitTestEnabled) {
            continue;
        }
        for (const auto& piece : ShownPieces(run->m_range, m_pTextLayout->line)) {
            int from = 0;
            int to = 0;
            if (piece.second <= piece.first || !Utf16RangeToByteRange(m_pTextLayout->line.shown, piece.first,
                                                                       piece.second - piece.first, &from, &to)) {
                continue;
            }
            // One metric per line the piece covers, as a laid-out text
            // reports a range.
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            do {
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
                PangoRectangle lineRect{};
                pango_layout_iter_get_line_extents(iter, nullptr, &lineRect);
                int* ranges = nullptr;
                int count = 0;
                pango_layout_line_get_x_ranges(line, from, to, &ranges, &count);
                for (int i = 0; i < count; ++i) {
                    const double left = static_cast<double>(ranges[2 * i]) / PANGO_SCALE;
                    const double width = static_cast<double>(ranges[2 * i + 1] - ranges[2 * i]) / PANGO_SCALE;
                    const double top = static_cast<double>(lineRect.y) / PANGO_SCALE;
                    const double height = static_cast<double>(lineRect.height) / PANGO_SCALE;
                    const int l = DipsToPixels(left, dpi);
                    const int t = DipsToPixels(top, dpi);
                    const Rect rect{l, t, l + DipsToPixels(width, dpi), t + DipsToPixels(height, dpi)};
                    if (width > 0 && rect.Contains(point)) {
                        g_free(ranges);
                        pango_layout_iter_free(iter);
                        found = run;
                        return true;
                    }
                }
                g_free(ranges);
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
        }
    }
    return false;
}

void CTextCtrl::OnMouseMove(WParam, Point point)
{
    std::shared_ptr<CTextLayout> run;
    SetCursor(HitTest(point, run) ? PointerShape::Hand : PointerShape::Arrow);
}

void CTextCtrl::OnLButtonDown(WParam, Point point)
{
    SetCursor(PointerShape::Arrow);
    std::shared_ptr<CTextLayout> run;
    if (!HitTest(point, run)) {
        return;
    }
    if (!run) {
        OMBRIX_LOG(3, "CTextCtrl::OnLButtonDown - invalid spTextLayout");
        return;
    }
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(run->m_eMessageID, GetDlgCtrlID(), reinterpret_cast<LParam>(run.get()));
    }
}

}  // namespace ombrix::uikit::controls
