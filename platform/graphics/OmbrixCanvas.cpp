#include "platform/graphics/OmbrixCanvas.h"

#include <pango/pangocairo.h>

#include <memory>

#include "platform/graphics/OmbrixTextRanges.h"

namespace ombrix::platform::graphics {

CCanvas::CCanvas(cairo_t* cr) : m_pCairo(cr)
{
    cairo_save(m_pCairo);
    // Pixel-exact shapes, as the design's drawing was.
    cairo_set_antialias(m_pCairo, CAIRO_ANTIALIAS_NONE);
}

CCanvas::~CCanvas()
{
    cairo_restore(m_pCairo);
}

void CCanvas::SetColor(ColorRef color)
{
    cairo_set_source_rgb(m_pCairo, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
}

void CCanvas::FillRect(const Rect& rect, ColorRef color)
{
    if (rect.IsEmpty()) {
        return;
    }
    SetColor(color);
    cairo_rectangle(m_pCairo, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(m_pCairo);
}

void CCanvas::FrameRect(const Rect& rect, ColorRef color, int width)
{
    if (rect.IsEmpty() || width <= 0) {
        return;
    }
    SetColor(color);
    cairo_set_fill_rule(m_pCairo, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(m_pCairo, rect.left, rect.top, rect.Width(), rect.Height());
    const Rect inner = rect.Deflated(width);
    if (!inner.IsEmpty()) {
        cairo_rectangle(m_pCairo, inner.left, inner.top, inner.Width(), inner.Height());
    }
    cairo_fill(m_pCairo);
    cairo_set_fill_rule(m_pCairo, CAIRO_FILL_RULE_WINDING);
}

void CCanvas::Rectangle(const Rect& rect, ColorRef fill, ColorRef border)
{
    FillRect(rect, fill);
    FrameRect(rect, border, 1);
}

void CCanvas::DottedFrame(const Rect& rect, ColorRef color)
{
    if (rect.IsEmpty()) {
        return;
    }
    SetColor(color);
    // Walks the frame's pixels once, clockwise, setting every other one.
    int step = 0;
    auto dot = [&](int x, int y) {
        if (step++ % 2 == 0) {
            cairo_rectangle(m_pCairo, x, y, 1, 1);
        }
    };
    const int r = rect.right - 1;
    const int b = rect.bottom - 1;
    for (int x = rect.left; x <= r; ++x) dot(x, rect.top);
    for (int y = rect.top + 1; y <= b; ++y) dot(r, y);
    if (b > rect.top) {
        for (int x = r - 1; x >= rect.left; --x) dot(x, b);
    }
    if (r > rect.left) {
        for (int y = b - 1; y > rect.top; --y) dot(rect.left, y);
    }
    cairo_fill(m_pCairo);
}

void CCanvas::DrawText(const wstring& text, const Rect& box, ColorRef color, const TextFormat& format)
{
    if (text.empty() || box.IsEmpty()) {
        return;
    }
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(m_pCairo),
                                                                    &g_object_unref);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_new(), &pango_font_description_free);
    pango_font_description_set_family(font.get(), format.family.c_str());
    pango_font_description_set_absolute_size(font.get(), format.pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), format.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    const std::string utf8 = Utf16ToDisplayUtf8(text);
    pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    const int x = format.centered ? box.left + (box.Width() - width) / 2 : box.left;
    const int y = format.vcentered ? box.top + (box.Height() - height) / 2 : box.top;
    cairo_save(m_pCairo);
    cairo_rectangle(m_pCairo, box.left, box.top, box.Width(), box.Height());
    cairo_clip(m_pCairo);
    cairo_set_antialias(m_pCairo, CAIRO_ANTIALIAS_DEFAULT);
    SetColor(color);
    cairo_move_to(m_pCairo, x, y);
    pango_cairo_show_layout(m_pCairo, layout.get());
    cairo_restore(m_pCairo);
}

void CCanvas::DrawFrameRgb24(const std::uint8_t* pixels, int width, int height, int stride, const Rect& dest)
{
    if (!pixels || width <= 0 || height <= 0 || dest.IsEmpty() ||
        stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width)) {
        return;
    }
    // RGB24 reads the fourth byte as padding: a frame without alpha is
    // drawn opaque whatever that byte holds.
    cairo_surface_t* frame = cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pixels),
                                                                 CAIRO_FORMAT_RGB24, width, height, stride);
    cairo_save(m_pCairo);
    cairo_rectangle(m_pCairo, dest.left, dest.top, dest.Width(), dest.Height());
    cairo_clip(m_pCairo);
    cairo_translate(m_pCairo, dest.left, dest.top);
    cairo_scale(m_pCairo, static_cast<double>(dest.Width()) / width, static_cast<double>(dest.Height()) / height);
    cairo_set_source_surface(m_pCairo, frame, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(m_pCairo), CAIRO_FILTER_GOOD);
    // The edges keep their own colour instead of fading into nothing.
    cairo_pattern_set_extend(cairo_get_source(m_pCairo), CAIRO_EXTEND_PAD);
    cairo_paint(m_pCairo);
    cairo_restore(m_pCairo);
    cairo_surface_destroy(frame);
}

}  // namespace ombrix::platform::graphics
