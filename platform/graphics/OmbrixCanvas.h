#pragma once
// Drawing on a cairo context in the design's terms: COLORREF colours, pixel
// rectangles, the GDI rectangle (a fill with a one-pixel border), the dotted
// focus frame, single-line text in a box, and frames without alpha.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/graphics/OmbrixColor.h"
#include "platform/graphics/OmbrixGeometry.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::platform::graphics {

struct TextFormat {
    std::string family = "Sans";
    int pixelSize = 12;
    bool bold = false;
    bool centered = true;   // horizontally in the box; else from its left
    bool vcentered = true;  // vertically in the box; else from its top
};

class CCanvas {
public:
    // Draws on cr without owning it; the canvas saves its state and restores
    // it when destroyed.
    explicit CCanvas(cairo_t* cr);
    ~CCanvas();
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    cairo_t* Cairo() const { return m_pCairo; }

    void FillRect(const Rect& rect, ColorRef color);
    // A frame inside rect, width pixels wide.
    void FrameRect(const Rect& rect, ColorRef color, int width = 1);
    // Fill and a one-pixel border, as GDI's Rectangle with a zero-width pen.
    void Rectangle(const Rect& rect, ColorRef fill, ColorRef border);
    // A one-pixel frame inside rect with every other pixel set, starting
    // with the top-left corner; the pixels between are left alone.
    void DottedFrame(const Rect& rect, ColorRef color);
    void DrawText(const wstring& text, const Rect& box, ColorRef color, const TextFormat& format = TextFormat());
    // A frame of 32-bit pixels in memory order B, G, R, X (no alpha),
    // scaled into dest.
    void DrawFrameRgb24(const std::uint8_t* pixels, int width, int height, int stride, const Rect& dest);

private:
    void SetColor(ColorRef color);
    cairo_t* m_pCairo;
};

}  // namespace ombrix::platform::graphics
