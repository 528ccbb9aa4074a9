#pragma once
// A picture with drawing helpers, on cairo: loaded from a PNG file or PNG
// bytes, drawn whole or in part at its own size, and solid fills and frames
// in COLORREF colours.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "OmbrixCanvas.h"
#include "OmbrixWindow.h"

namespace ombrix {

class CGdiplusWrapper {
public:
    // Kept for the callers' start-up and shut-down pairs: cairo needs neither.
    static std::uintptr_t GdiplusStartup();
    static void GdiplusShutdown(std::uintptr_t token);

    CGdiplusWrapper() = default;
    ~CGdiplusWrapper();
    CGdiplusWrapper(const CGdiplusWrapper&) = delete;
    CGdiplusWrapper& operator=(const CGdiplusWrapper&) = delete;

    // Each drops the current picture first; true when the new one loaded.
    bool LoadBitmapFromFile(const std::string& path);
    bool LoadBitmapFromBuffer(const std::uint8_t* data, std::uint32_t size);
    void DestroyBitmap();
    bool IsValid() const;
    std::uint32_t GetWidth() const;   // 0 without a picture
    std::uint32_t GetHeight() const;  // 0 without a picture

    // The whole picture at (x, y), at its own size.
    bool DrawBitmap(CCanvas& canvas, int x, int y) const;
    // The part source of the picture, unscaled, its top-left corner at at.
    bool DrawBitmap(CCanvas& canvas, const Rect& source, const Point& at) const;

    static bool FillRectangle(CCanvas& canvas, const Rect& rect, ColorRef color);
    // An outline of rect with a pen width pixels wide, centred on its edges.
    static bool DrawFrame(CCanvas& canvas, const Rect& rect, ColorRef color, std::uint32_t width);
    // On the window's client area: the back (when fillBack), a header band
    // headerHeight high inside the frame, and the frame frameWidth in from
    // the edges.
    static bool DrawDialogFrame(const CWindow* wnd, CCanvas& canvas, ColorRef frameColor, ColorRef backColor,
                                ColorRef headerColor, std::uint32_t frameWidth, std::uint32_t headerHeight,
                                bool fillBack);

private:
    cairo_surface_t* m_pBitmap = nullptr;
};

}  // namespace ombrix
