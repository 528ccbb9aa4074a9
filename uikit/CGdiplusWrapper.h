#pragma once
// A bitmap with drawing helpers, on cairo: a picture read from a file, from
// bytes or from a bundle's resource into an image surface, drawn whole or in
// part, and solid fills and frames in COLORREF colours. Pictures are PNG; their
// size is checked before any pixel is read, so a picture that claims to be
// huge costs nothing.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "uikit/OmbrixColorRef.h"
#include "platform/graphics/OmbrixGeometry.h"
#include "platform/resources/OmbrixResourceBundle.h"

namespace ombrix::uikit {

class CGdiplusWrapper {
public:
    // Limits of a picture: a side, and all its pixels.
    static constexpr int kMaxSide = 8192;
    static constexpr std::uint64_t kMaxPixels = 32ull << 20;

    CGdiplusWrapper() = default;
    virtual ~CGdiplusWrapper();
    CGdiplusWrapper(const CGdiplusWrapper&) = delete;
    CGdiplusWrapper& operator=(const CGdiplusWrapper&) = delete;

    // Each drops the current bitmap first; true when the new one was read.
    bool LoadBitmapFromFile(const std::string& path);
    bool LoadBitmapFromBuffer(const std::uint8_t* data, std::size_t size);
    // A null module searches the process's resource chain.
    bool LoadBitmapFromResource(std::uint32_t id, ombrix::platform::resources::BundlePtr module,
                                const std::string& type);

    void DestroyBitmap();
    bool IsValid() const;
    int GetWidth() const;
    int GetHeight() const;
    // The bitmap's own surface (null when none), for a caller that draws it another way.
    cairo_surface_t* GetSurface() const { return m_pBitmap; }

    // The whole bitmap at (x, y), unscaled.
    bool DrawBitmap(cairo_t* dc, int x, int y) const;
    // The part `source` of the bitmap, unscaled, its top-left corner at `at`.
    bool DrawBitmap(cairo_t* dc, const ombrix::Rect& source, const ombrix::Point& at) const;

    static bool FillRectangle(cairo_t* dc, const ombrix::Rect& rect, COLORREF color);
    // An outline of the rectangle with a pen `width` wide, centred on its edges.
    static bool DrawFrame(cairo_t* dc, const ombrix::Rect& rect, COLORREF color, unsigned width);
    // A dialog's frame over its client area: the back filled when asked, a
    // header band headerHeight high inside the frame, and the frame drawn
    // frameWidth wide over the client area deflated by frameWidth.
    static bool DrawDialogFrame(cairo_t* dc, const ombrix::Rect& client, COLORREF frameColor, COLORREF backColor,
                                COLORREF headerColor, unsigned frameWidth, unsigned headerHeight, bool fillBack);

private:
    cairo_surface_t* m_pBitmap = nullptr;
};

}  // namespace ombrix::uikit
