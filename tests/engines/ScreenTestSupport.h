#pragma once
// The screen side of the engine tests: a synthetic screen that shows a known
// picture, and the cells a teacher expects to receive for it.
#include <cstring>
#include <memory>

#include "session/messages/IOmbrixImage.h"
#include "platform/screen/OmbrixScreen.h"
#include "tests/support/screen_peer/OmbrixScreenJpeg.h"
#include "platform/screen/OmbrixSyntheticScreen.h"

namespace enginetest {

using ombrix::platform::screen::COmbrixSyntheticScreen;
using ombrix::test::screen::CPixels;

// The mean difference of a colour channel that JPEG coding at quality 75
// leaves on a desktop-like picture with text.
constexpr double kJpegTolerance = 8.0;

// The process's screen from now on: a synthetic one of that size.
inline std::shared_ptr<ombrix::platform::screen::COmbrixSyntheticScreen> UseSyntheticScreen(int width, int height)
{
    auto spScreen = std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(width, height);
    ombrix::platform::screen::SetScreen(spScreen);
    return spScreen;
}

// Puts the picture on the screen from its top-left corner.
inline void Show(ombrix::platform::screen::COmbrixSyntheticScreen& screen, const CPixels& picture)
{
    screen.Draw([&](std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint64_t pitch) {
        const int w = std::min<int>(picture.nWidth, static_cast<int>(width));
        const int h = std::min<int>(picture.nHeight, static_cast<int>(height));
        for (int y = 0; y < h; ++y) {
            std::memcpy(data + y * pitch, picture.At(0, y), static_cast<std::size_t>(w) * 4);
        }
    });
}

// One pixel of the screen set to a colour.
inline void SetPixel(ombrix::platform::screen::COmbrixSyntheticScreen& screen, int x, int y, std::uint8_t b,
                     std::uint8_t g, std::uint8_t r)
{
    screen.Draw([&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
        std::uint8_t* p = data + y * pitch + static_cast<std::size_t>(x) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = 0xFF;
    });
}

// The tile-size cell of the picture at (row, column), zero where it passes
// the picture's edge.
inline CPixels CellOf(const CPixels& picture, int row, int col, int size = 64)
{
    CPixels cell(size, size);
    const int x0 = col * size;
    const int y0 = row * size;
    const int w = std::max(0, std::min(size, picture.nWidth - x0));
    for (int y = 0; y < size && y0 + y < picture.nHeight; ++y) {
        std::memcpy(cell.At(0, y), picture.At(x0, y0 + y), static_cast<std::size_t>(w) * 4);
    }
    return cell;
}

// A raw 32-bit image's pixels.
inline CPixels PixelsOf(const ombrix::messages::IOmbrixImage& image)
{
    CPixels pixels(image.GetWidth(), image.GetHeight());
    std::memcpy(pixels.bgra.data(), image.GetBuffer()->GetData(), pixels.bgra.size());
    return pixels;
}

}  // namespace enginetest
