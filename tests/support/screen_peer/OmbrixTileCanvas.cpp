#include "tests/support/screen_peer/OmbrixTileCanvas.h"

#include <algorithm>
#include <cstring>

namespace ombrix::test::screen {

bool CTileCanvas::Activate(const CActivate& geometry)
{
    if (geometry.nSourceWidth == 0 || geometry.nSourceHeight == 0 || geometry.nBitsPerPixel != 32) {
        return false;
    }
    m_geometry = geometry;
    m_canvas = CPixels(geometry.nSourceWidth, geometry.nSourceHeight);
    return true;
}

bool CTileCanvas::Activate(const CDemoActivate& geometry)
{
    if (geometry.nWidth > 0xFFFF || geometry.nHeight > 0xFFFF) {
        return false;
    }
    return Activate(CActivate{static_cast<std::uint16_t>(geometry.nWidth), static_cast<std::uint16_t>(geometry.nHeight),
                              static_cast<std::int32_t>(geometry.nOriginX), static_cast<std::int32_t>(geometry.nOriginY),
                              geometry.nBitsPerPixel, geometry.nLeft, geometry.nTop, geometry.nRight,
                              geometry.nBottom});
}

bool CTileCanvas::Paste(const CTileUpdate& tile)
{
    CPixels decoded;
    if (!IsActive() || !DecodeJpeg(tile.jpeg, decoded) || decoded.nWidth != tile.nWidth ||
        decoded.nHeight != tile.nHeight || tile.nRow < 0 || tile.nCol < 0) {
        return false;
    }
    const int x0 = tile.nCol * tile.nWidth;
    const int y0 = tile.nRow * tile.nHeight;
    if (x0 >= m_canvas.nWidth || y0 >= m_canvas.nHeight) {
        return false;
    }
    const int w = std::min(decoded.nWidth, m_canvas.nWidth - x0);
    const int h = std::min(decoded.nHeight, m_canvas.nHeight - y0);
    for (int y = 0; y < h; ++y) {
        std::memcpy(m_canvas.At(x0, y0 + y), decoded.At(0, y), static_cast<std::size_t>(w) * 4);
    }
    return true;
}

CPixels CTileCanvas::Frame() const
{
    int left = m_geometry.nLeft;
    int top = m_geometry.nTop;
    int right = m_geometry.nRight;
    int bottom = m_geometry.nBottom;
    if (right <= left || bottom <= top) {
        left = top = 0;
        right = m_canvas.nWidth;
        bottom = m_canvas.nHeight;
    }
    left = std::clamp(left, 0, m_canvas.nWidth);
    right = std::clamp(right, left, m_canvas.nWidth);
    top = std::clamp(top, 0, m_canvas.nHeight);
    bottom = std::clamp(bottom, top, m_canvas.nHeight);
    CPixels out(right - left, bottom - top);
    for (int y = 0; y < out.nHeight; ++y) {
        std::memcpy(out.At(0, y), m_canvas.At(left, top + y), static_cast<std::size_t>(out.nWidth) * 4);
    }
    return out;
}

}  // namespace ombrix::test::screen
