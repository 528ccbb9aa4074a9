#include "GdiplusWrapper.h"

#include <algorithm>
#include <cstring>

#include "OmbrixLog.h"

namespace ombrix {

namespace {

// Hands a byte buffer to cairo's PNG reader a piece at a time.
struct CPngSource {
    const std::uint8_t* m_pData;
    std::uint32_t m_nLeft;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* source = static_cast<CPngSource*>(closure);
    if (length > source->m_nLeft) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, source->m_pData, length);
    source->m_pData += length;
    source->m_nLeft -= length;
    return CAIRO_STATUS_SUCCESS;
}

// A loaded picture, or null (and the surface freed) when cairo refused it.
cairo_surface_t* Accept(cairo_surface_t* surface)
{
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

void SetColor(cairo_t* cr, ColorRef color)
{
    cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
}

}  // namespace

std::uintptr_t CGdiplusWrapper::GdiplusStartup()
{
    return 1;
}

void CGdiplusWrapper::GdiplusShutdown(std::uintptr_t) {}

CGdiplusWrapper::~CGdiplusWrapper()
{
    DestroyBitmap();
}

bool CGdiplusWrapper::LoadBitmapFromFile(const std::string& path)
{
    DestroyBitmap();
    m_pBitmap = Accept(cairo_image_surface_create_from_png(path.c_str()));
    return m_pBitmap != nullptr;
}

bool CGdiplusWrapper::LoadBitmapFromBuffer(const std::uint8_t* data, std::uint32_t size)
{
    DestroyBitmap();
    if (!data || size == 0) {
        return false;
    }
    CPngSource source{data, size};
    m_pBitmap = Accept(cairo_image_surface_create_from_png_stream(&ReadPng, &source));
    return m_pBitmap != nullptr;
}

void CGdiplusWrapper::DestroyBitmap()
{
    if (m_pBitmap) {
        cairo_surface_destroy(m_pBitmap);
        m_pBitmap = nullptr;
    }
}

bool CGdiplusWrapper::IsValid() const
{
    return m_pBitmap && cairo_surface_status(m_pBitmap) == CAIRO_STATUS_SUCCESS;
}

std::uint32_t CGdiplusWrapper::GetWidth() const
{
    return IsValid() ? static_cast<std::uint32_t>(cairo_image_surface_get_width(m_pBitmap)) : 0;
}

std::uint32_t CGdiplusWrapper::GetHeight() const
{
    return IsValid() ? static_cast<std::uint32_t>(cairo_image_surface_get_height(m_pBitmap)) : 0;
}

bool CGdiplusWrapper::DrawBitmap(CCanvas& canvas, int x, int y) const
{
    return DrawBitmap(canvas, Rect{0, 0, static_cast<int>(GetWidth()), static_cast<int>(GetHeight())}, Point{x, y});
}

bool CGdiplusWrapper::DrawBitmap(CCanvas& canvas, const Rect& source, const Point& at) const
{
    if (!IsValid() || source.IsEmpty()) {
        return false;
    }
    cairo_t* cr = canvas.Cairo();
    cairo_save(cr);
    cairo_rectangle(cr, at.x, at.y, source.Width(), source.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, m_pBitmap, at.x - source.left, at.y - source.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool CGdiplusWrapper::FillRectangle(CCanvas& canvas, const Rect& rect, ColorRef color)
{
    canvas.FillRect(rect, color);
    return cairo_status(canvas.Cairo()) == CAIRO_STATUS_SUCCESS;
}

bool CGdiplusWrapper::DrawFrame(CCanvas& canvas, const Rect& rect, ColorRef color, std::uint32_t width)
{
    if (width == 0) {
        return false;
    }
    cairo_t* cr = canvas.Cairo();
    cairo_save(cr);
    SetColor(cr, color);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_stroke(cr);
    cairo_restore(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

bool CGdiplusWrapper::DrawDialogFrame(const CWindow* wnd, CCanvas& canvas, ColorRef frameColor, ColorRef backColor,
                                      ColorRef headerColor, std::uint32_t frameWidth, std::uint32_t headerHeight,
                                      bool fillBack)
{
    if (!wnd || wnd->GetSafeHwnd() == 0) {
        return false;
    }
    const Rect client = wnd->GetClientRect();
    if (fillBack && !FillRectangle(canvas, client, backColor)) {
        return false;
    }
    const Rect inner = client.Deflated(static_cast<int>(frameWidth));
    const Rect header{inner.left, inner.top, inner.right, inner.top + static_cast<int>(headerHeight)};
    return FillRectangle(canvas, header, headerColor) && DrawFrame(canvas, inner, frameColor, frameWidth);
}

}  // namespace ombrix
