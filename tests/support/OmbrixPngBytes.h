#pragma once
// Pictures for tests that hand the toolkit PNG bytes, as it reads pictures
// from bundles: a cairo surface written to memory.
#include <cairo.h>

#include <cstdint>
#include <vector>

namespace ombrix::test {

// The surface as PNG bytes; empty when cairo cannot write it.
inline std::vector<std::uint8_t> PngBytes(cairo_surface_t* surface)
{
    std::vector<std::uint8_t> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    if (status != CAIRO_STATUS_SUCCESS) {
        png.clear();
    }
    return png;
}

// A w x h picture of one colour (channels 0 to 1), as PNG bytes.
inline std::vector<std::uint8_t> SolidPng(int w, int h, double r, double g, double b)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> png = PngBytes(surface);
    cairo_surface_destroy(surface);
    return png;
}

}  // namespace ombrix::test
