/*
 * Lays a rich-text document out as one pango layout per paragraph and paints, scrolls and
 * hit-tests those layouts. Changes to the document, the wrapping or the links rebuild them through
 * Layout, which does nothing until the window exists; Create therefore calls it once more. A
 * layout and its paragraph share an index, and each layout keeps the UTF-16 text it was made from,
 * because runs and links count UTF-16 units while pango counts UTF-8 bytes. Positions are stored
 * in content coordinates, with the scroll position taken off when painting and added back when a
 * point is looked up.
 */
#include "uikit/OmbrixRichEdit.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/logging/OmbrixLog.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "platform/shell/OmbrixWebAddressOpener.h"

using ombrix::platform::graphics::ByteIndexToUtf16;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::Utf16RangeToByteRange;
using ombrix::platform::graphics::Utf16ToDisplayUtf8;
using ombrix::platform::window::CWindow;

namespace ombrix::uikit {

namespace {

// Space between the window's edge and the text.
constexpr int kMargin = 4;
// A line, to scroll by, of a text that has none.
constexpr int kDefaultLineHeight = 16;
// Links look as the rich edit showed them: blue and underlined.
constexpr ColorRef kLinkColor = MakeColorRef(0x00, 0x66, 0xCC);

// The range is in bytes of the layout's UTF-8 text, with end exclusive. The list takes ownership
// of the attribute, so callers must not free it.
void AddAttribute(PangoAttrList* list, PangoAttribute* attribute, int start, int end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// Pango's colour channels have 16 bits. Multiplying by 257 repeats the byte, so 0xCC becomes
// 0xCCCC and 0xFF becomes the full 0xFFFF.
void AddColor(PangoAttrList* list, ColorRef color, int start, int end)
{
    AddAttribute(list,
                 pango_attr_foreground_new(static_cast<guint16>(RedOf(color) * 257),
                                           static_cast<guint16>(GreenOf(color) * 257),
                                           static_cast<guint16>(BlueOf(color) * 257)),
                 start, end);
}

}  // namespace

// A paragraph laid out: its pango layout, its text and where it starts.
struct COmbrixRichEdit::CLaidOut {
    // Releases the reference this object owns. A copy would release the same layout twice, so
    // these are held through unique_ptr.
    ~CLaidOut()
    {
        if (m_pLayout) {
            g_object_unref(m_pLayout);
        }
    }
    PangoLayout* m_pLayout = nullptr;
    // Needed to convert between UTF-16 positions and the layout's byte indexes, and to cut out a
    // clicked link's text.
    wstring m_strText;
    // Measured from the top of the content with the margin included, before any scrolling.
    int m_nTop = 0;
    int m_nHeight = 0;
};

COmbrixRichEdit::COmbrixRichEdit(LinkOpener opener) : m_opener(std::move(opener))
{
    if (!m_opener) {
        // Shared because a std::function must be copyable, and so must what its lambda captures.
        auto browser = std::make_shared<ombrix::platform::shell::CWebAddressOpener>();
        m_opener = [browser](const wstring& address) { return browser->Open(address); };
    }
}

COmbrixRichEdit::~COmbrixRichEdit()
{
    // The window goes while this class's members and overrides still exist; from a base
    // destructor, virtual calls would no longer reach them.
    DestroyWindow();
}

bool COmbrixRichEdit::Create(const Rect& rect, CWindow* parent, std::uint32_t id, std::uint32_t style)
{
    if (!CWindow::Create("Static", u"", style | kWsChild, rect, parent, id)) {
        return false;
    }
    // Anything set before the window existed is laid out now that there is a client area to
    // measure.
    Layout();
    return true;
}

bool COmbrixRichEdit::SetSourceResource(std::uint32_t id, const std::string& type,
                                        ombrix::platform::resources::BundlePtr module)
{
    // Read into a local first, so a failure leaves the document on show untouched.
    uikit::RichTextDocument document;
    if (!uikit::ReadRichTextResource(id, type, std::move(module), document)) {
        OMBRIX_LOG(3, "COmbrixRichEdit::SetSourceResource - failed to get rtf buffer");
        return false;
    }
    SetDocument(std::move(document));
    return true;
}

void COmbrixRichEdit::SetDocument(uikit::RichTextDocument document)
{
    m_document = std::move(document);
    // A new text starts at its top, whatever the old one was scrolled to.
    ScrollToPosition(Point{0, 0});
    Layout();
}

bool COmbrixRichEdit::SetOpenURL()
{
    m_bOpenUrls = true;
    // The links' colour and underline are attributes inside the layouts, so a repaint alone would
    // not show them.
    Layout();
    return true;
}

bool COmbrixRichEdit::SetWrapToWindow(bool wrap)
{
    m_bWrap = wrap;
    EnableHorizontalScrollbar(!wrap);
    Layout();
    return true;
}

void COmbrixRichEdit::SetTextColor(ColorRef color)
{
    m_textColor = color;
    // The default colour is given to cairo at each paint and is not stored in the layouts, so no
    // new layout is needed.
    Invalidate();
}

void COmbrixRichEdit::SetBackgroundColor(ColorRef color)
{
    m_background = color;
    Invalidate();
}

// Answers 0 for a paragraph that has not been laid out, which includes every paragraph before the
// window is created.
int COmbrixRichEdit::GetLineCount(std::size_t paragraph) const
{
    return paragraph < m_layouts.size() ? pango_layout_get_line_count(m_layouts[paragraph]->m_pLayout) : 0;
}

// Rebuilds the layouts, then the scroll sizes that depend on them, then asks for a repaint. When
// wrapped text turns out taller than the view, it is laid out a second time, since the narrower
// lines change the line breaks and so the height.
void COmbrixRichEdit::Layout()
{
    m_layouts.clear();
    m_nContentHeight = 0;
    m_nContentWidth = 0;
    if (GetSafeHwnd() == 0) {
        return;
    }
    const Rect client = GetClientRect();
    // At least 1, because pango reads a negative width as no wrapping: a client area 5 wide would
    // otherwise give 5 - 8 = -3.
    const int width = std::max(1, client.Width() - 2 * kMargin);
    int height = LayOutParagraphs(width);
    if (m_bWrap && height > client.Height()) {
        // Taller than the view: the bar takes the right edge, and the lines
        // wrap before it.
        height = LayOutParagraphs(std::max(1, width - VerticalBarWidth()));
    }
    m_nContentHeight = height;
    UpdateScrollSizes();
    Invalidate();
}

// Stacks the paragraphs from the top margin down. Two paragraphs 20 and 40 pixels high start at 4
// and 24 and give a content height of 64 + 4 = 68. The width matters only when wrapping is on.
int COmbrixRichEdit::LayOutParagraphs(int width)
{
    m_layouts.clear();
    m_nContentWidth = 0;
    m_nLineHeight = 0;
    // The default font map belongs to pango and is not released here, unlike the context made from
    // it.
    PangoFontMap* fontMap = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(fontMap);
    // Sizes are in points: at the monitor's DPI they become pixels.
    pango_cairo_context_set_resolution(context, GetDpi());
    int top = kMargin;
    for (const auto& paragraph : m_document.paragraphs) {
        auto laidOut = std::make_unique<CLaidOut>();
        laidOut->m_strText = paragraph.Text();
        const std::string utf8 = Utf16ToDisplayUtf8(laidOut->m_strText);
        PangoLayout* layout = pango_layout_new(context);
        laidOut->m_pLayout = layout;
        pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, m_bWrap ? width * PANGO_SCALE : -1);
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);

        PangoAttrList* attributes = pango_attr_list_new();
        std::size_t offset = 0;
        for (const auto& run : paragraph.runs) {
            int start = 0;
            int end = 0;
            // In "café ok" a run at offset 5 with 2 units becomes bytes 6 to 8, as "é" takes two
            // bytes. A run that is empty or cannot be converted gets no attributes, but its length
            // still counts towards the next offset.
            if (Utf16RangeToByteRange(laidOut->m_strText, offset, run.text.size(), &start, &end) && end > start) {
                const auto& style = run.style;
                if (style.bold) {
                    AddAttribute(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
                }
                if (style.italic) {
                    AddAttribute(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
                }
                if (style.underline) {
                    AddAttribute(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
                }
                // Half points to pango units of points.
                AddAttribute(attributes, pango_attr_size_new(std::clamp(style.halfPoints, 2, 400) * PANGO_SCALE / 2),
                             start, end);
                if (style.hasColor) {
                    AddColor(attributes, style.color, start, end);
                }
            }
            offset += run.text.size();
        }
        if (m_bOpenUrls) {
            for (const auto& link : paragraph.links) {
                int start = 0;
                int end = 0;
                if (link.end > link.begin &&
                    Utf16RangeToByteRange(laidOut->m_strText, link.begin, link.end - link.begin, &start, &end)) {
                    AddColor(attributes, kLinkColor, start, end);
                    AddAttribute(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
                }
            }
        }
        pango_layout_set_attributes(layout, attributes);
        // The layout holds its own reference to the list, so this one can be dropped.
        pango_attr_list_unref(attributes);

        int layoutWidth = 0;
        int layoutHeight = 0;
        pango_layout_get_pixel_size(layout, &layoutWidth, &layoutHeight);
        // The first paragraph with text sets the scroll step, taken from the logical height of its
        // first line.
        if (m_nLineHeight == 0 && !utf8.empty()) {
            PangoRectangle line;
            pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(layout, 0), nullptr, &line);
            m_nLineHeight = line.height;
        }
        laidOut->m_nTop = top;
        laidOut->m_nHeight = layoutHeight;
        top += layoutHeight;
        m_nContentWidth = std::max(m_nContentWidth, layoutWidth + 2 * kMargin);
        m_layouts.push_back(std::move(laidOut));
    }
    // The layouts keep the context alive for as long as they need it.
    g_object_unref(context);
    return top + kMargin;
}

void COmbrixRichEdit::UpdateScrollSizes()
{
    const Rect client = GetClientRect();
    // Falls back to the default when no paragraph had text, so a scroll step is never 0. With a
    // 16-pixel line and a view 200 high, a page is 184, which leaves one line of the previous page
    // in sight.
    const int line = std::max(1, m_nLineHeight > 0 ? m_nLineHeight : kDefaultLineHeight);
    // Run-on lines scroll sideways past the bar too.
    const int bar = !m_bWrap && m_nContentHeight > client.Height() ? VerticalBarWidth() : 0;
    SetScrollSizes(Size{m_nContentWidth + bar, m_nContentHeight},
                   Size{std::max(line, client.Width() - line), std::max(line, client.Height() - line)},
                   Size{line, line});
}

// The rectangle follows the scroll position and is not clipped, so it may lie outside the client
// area. It is at least one pixel in each direction, and it is given whether or not links have been
// made clickable.
bool COmbrixRichEdit::GetLinkRect(std::size_t paragraph, std::size_t link, Rect* rect) const
{
    if (paragraph >= m_layouts.size() || paragraph >= m_document.paragraphs.size() ||
        link >= m_document.paragraphs[paragraph].links.size()) {
        return false;
    }
    const CLaidOut& laidOut = *m_layouts[paragraph];
    const auto& found = m_document.paragraphs[paragraph].links[link];
    int start = 0;
    int end = 0;
    if (!Utf16RangeToByteRange(laidOut.m_strText, found.begin, 1, &start, &end)) {
        return false;
    }
    PangoRectangle position;
    pango_layout_index_to_pos(laidOut.m_pLayout, start, &position);
    const Point scroll = GetScrollPosition();
    const int left = kMargin + PANGO_PIXELS(position.x) - scroll.x;
    const int top = laidOut.m_nTop + PANGO_PIXELS(position.y) - scroll.y;
    *rect = Rect{left, top, left + std::max(1, PANGO_PIXELS(position.width)),
                 top + std::max(1, PANGO_PIXELS(position.height))};
    return true;
}

void COmbrixRichEdit::OnSize(int width, int height)
{
    CScrollWnd::OnSize(width, height);
    // Wrapped lines depend on the width and must be laid out again; unwrapped ones keep their
    // layouts and only the scroll ranges change.
    if (m_bWrap) {
        Layout();
    } else {
        UpdateScrollSizes();
    }
}

void COmbrixRichEdit::OnPaint(CCanvas& canvas)
{
    canvas.FillRect(GetClientRect(), m_background);
    cairo_t* cr = canvas.Cairo();
    const Point scroll = GetScrollPosition();
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // The colour for text without one of its own; a run's or a link's foreground attribute
    // replaces it while the layout is drawn.
    cairo_set_source_rgb(cr, RedOf(m_textColor) / 255.0, GreenOf(m_textColor) / 255.0, BlueOf(m_textColor) / 255.0);
    const int height = GetClientRect().Height();
    for (const auto& laidOut : m_layouts) {
        const int y = laidOut->m_nTop - scroll.y;
        // Skips paragraphs wholly outside the view: one at 500 with height 20, scrolled by 540,
        // has y = -40 and ends at -20.
        if (y + laidOut->m_nHeight < 0 || y > height) {
            continue;
        }
        cairo_move_to(cr, kMargin - scroll.x, y);
        pango_cairo_update_layout(cr, laidOut->m_pLayout);
        pango_cairo_show_layout(cr, laidOut->m_pLayout);
    }
    cairo_restore(cr);
    // Drawn last, so that the bar covers any text running beneath it.
    DrawVerticalBar(canvas);
}

// The result points into m_document and is valid only until the document is replaced. The
// paragraph index is written only when a link is found.
const uikit::RichTextLink* COmbrixRichEdit::LinkAt(Point point, std::size_t* paragraph) const
{
    if (!m_bOpenUrls) {
        return nullptr;
    }
    const Point scroll = GetScrollPosition();
    // The margin is taken off x alone, as m_nTop already includes it for y.
    const int x = point.x + scroll.x - kMargin;
    const int y = point.y + scroll.y;
    for (std::size_t i = 0; i < m_layouts.size() && i < m_document.paragraphs.size(); ++i) {
        const CLaidOut& laidOut = *m_layouts[i];
        if (y < laidOut.m_nTop || y >= laidOut.m_nTop + laidOut.m_nHeight) {
            continue;
        }
        int index = 0;
        int trailing = 0;
        if (!pango_layout_xy_to_index(laidOut.m_pLayout, x * PANGO_SCALE, (y - laidOut.m_nTop) * PANGO_SCALE, &index,
                                      &trailing)) {
            return nullptr;  // beside the text, not on it
        }
        const std::size_t unit = ByteIndexToUtf16(laidOut.m_strText, index);
        for (const auto& link : m_document.paragraphs[i].links) {
            // A link covers begin up to but not including end. The last test makes sure that its
            // range fits the text that was laid out.
            if (unit >= link.begin && unit < link.end && link.end <= laidOut.m_strText.size()) {
                if (paragraph) {
                    *paragraph = i;
                }
                return &link;
            }
        }
        return nullptr;
    }
    return nullptr;
}

void COmbrixRichEdit::OnMouseMove(WParam, Point point)
{
    // The scroll bar gets the pointer first, so the hand does not appear over a link while the bar
    // is using the movement.
    if (BarMouseMove(point)) {
        return;
    }
    const PointerShape shape = LinkAt(point) ? PointerShape::Hand : PointerShape::Arrow;
    if (shape != GetCursor()) {
        SetCursor(shape);
    }
}

void COmbrixRichEdit::OnLButtonDown(WParam, Point point)
{
    SetFocus();
    BarButtonDown(point);
}

void COmbrixRichEdit::OnKeyDown(std::uint32_t vk)
{
    // The scroll code carries the vertical part in its second byte and the horizontal one in the
    // lowest; kSbNone leaves the other direction alone.
    const auto vertical = [this](std::uint32_t part) { OnScroll((part << 8) | kSbNone, 0, true); };
    const auto horizontal = [this](std::uint32_t part) { OnScroll((kSbNone << 8) | part, 0, true); };
    switch (vk) {
    case kVkUp:
        vertical(kSbLineUp);
        break;
    case kVkDown:
        vertical(kSbLineDown);
        break;
    case kVkPrior:
        vertical(kSbPageUp);
        break;
    case kVkNext:
        vertical(kSbPageDown);
        break;
    case kVkHome:
        vertical(kSbTop);
        break;
    case kVkEnd:
        vertical(kSbBottom);
        break;
    case kVkLeft:
        horizontal(kSbLineUp);
        break;
    case kVkRight:
        horizontal(kSbLineDown);
        break;
    default:
        break;
    }
}

void COmbrixRichEdit::OnLButtonUp(WParam, Point point)
{
    if (BarButtonUp(point)) {
        return;
    }
    // LinkAt sets the index whenever it returns a link and has checked the link's range against
    // the text, so the cut below stays in bounds. The text is copied before the opener runs, as
    // the opener could replace the document.
    std::size_t paragraph = 0;
    const uikit::RichTextLink* link = LinkAt(point, &paragraph);
    if (!link) {
        return;
    }
    // The text of the link's range, as the view shows it.
    const wstring text = m_layouts[paragraph]->m_strText.substr(link->begin, link->end - link->begin);
    if (!m_opener(text)) {
        OMBRIX_LOG(2, "COmbrixRichEdit::OnLButtonUp - the link was not opened");
    }
}

}  // namespace ombrix::uikit
