// Frames drawn onto image surfaces: at their own size their rows are copied
// as they are, and that must put each pixel exactly where cairo would, cut
// by the clip and the surface's edges; every other placement goes through
// cairo.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "display_features/OmbrixFeatureDrawing.h"

using ombrix::Rect;

namespace {

// The surface is painted with this colour before the frame goes on, so a pixel that still has it
// was not drawn. No frame pixel can match it: its red byte is 0xAB, and a numbered pixel's red
// byte is 0.
constexpr std::uint32_t kUntouched = 0x00ABCDEF;

// A frame whose every pixel tells where it came from.
std::vector<std::uint8_t> NumberedFrame(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Green holds the column plus one and blue the row plus one, so column 3 of row 5
            // becomes 0xFF000406. Adding one keeps column 0 and row 0 apart from plain black.
            // Frames must stay under 256 pixels each way, or a number would run over into the next
            // byte.
            const std::uint32_t value = 0xFF000000u | std::uint32_t(x + 1) << 8 | std::uint32_t(y + 1);
            std::memcpy(&pixels[(std::size_t(y) * width + x) * 4], &value, 4);
        }
    }
    return pixels;
}

std::uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // Cairo may hold drawing back, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    std::uint32_t value = 0;
    // Rows are stepped by cairo's own stride, which may be larger than the width times 4.
    std::memcpy(&value, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + x * 4,
                4);
    // The top byte is unused in RGB24 and alpha in ARGB32, so it is dropped and one expected value
    // serves both formats.
    return value & 0xFFFFFF;
}

}  // namespace

TEST(FeatureDrawing, AFrameAtItsOwnSizeLandsPixelForPixelWithinTheClipAndTheSurface)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    struct Case {
        const char* name;
        cairo_format_t format;
        int frameWidth, frameHeight;
        Rect dest;
        int shiftX, shiftY;          // a translation of the context
        std::vector<Rect> clips;     // in the context's space; none: the surface
    } cases[] = {
        {"at the origin", CAIRO_FORMAT_RGB24, 16, 12, {0, 0, 16, 12}, 0, 0, {}},
        {"through a translated context", CAIRO_FORMAT_RGB24, 16, 12, {10, 3, 26, 15}, 5, 7, {}},
        {"cut by the clip", CAIRO_FORMAT_RGB24, 16, 12, {0, 0, 16, 12}, 0, 0, {{4, 4, 12, 10}}},
        {"cut by the clip of a translated context", CAIRO_FORMAT_RGB24, 16, 12, {2, 1, 18, 13}, 5, 7,
         {{4, 3, 12, 9}}},
        {"cut by two clip rectangles", CAIRO_FORMAT_RGB24, 16, 12, {2, 2, 18, 14}, 0, 0,
         {{0, 0, 6, 6}, {10, 8, 40, 40}}},
        {"over the right and bottom edges", CAIRO_FORMAT_RGB24, 16, 12, {56, 40, 72, 52}, 0, 0, {}},
        {"over the left and top edges", CAIRO_FORMAT_RGB24, 16, 12, {-4, -3, 12, 9}, 0, 0, {}},
        {"whole rows, the full width", CAIRO_FORMAT_RGB24, kWidth, 12, {0, 20, kWidth, 32}, 0, 0, {}},
        {"whole rows cut by the bottom edge", CAIRO_FORMAT_RGB24, kWidth, 12, {0, 40, kWidth, 52}, 0, 0, {}},
        {"onto pixels with alpha (through cairo)", CAIRO_FORMAT_ARGB32, 16, 12, {8, 8, 24, 20}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        cairo_surface_t* surface = cairo_image_surface_create(c.format, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        // Painted before the translation and the clip are set, so the colour reaches the whole
        // surface.
        cairo_set_source_rgb(cr, 0xAB / 255.0, 0xCD / 255.0, 0xEF / 255.0);
        cairo_paint(cr);
        cairo_translate(cr, c.shiftX, c.shiftY);
        // The rectangles are gathered in one path and clipped once, which lets their union
        // through. A clip after each would intersect them, and the two separate rectangles of one
        // case would leave nothing.
        for (const Rect& clip : c.clips) {
            cairo_rectangle(cr, clip.left, clip.top, clip.Width(), clip.Height());
        }
        if (!c.clips.empty()) {
            cairo_clip(cr);
        }
        const auto frame = NumberedFrame(c.frameWidth, c.frameHeight);
        ASSERT_TRUE(ombrix::display_features::DrawPixels(cr, frame.data(), c.frameWidth, c.frameHeight, c.frameWidth * 4,
                                       ombrix::display_features::ToRectF(c.dest)))
            << c.name;
        cairo_destroy(cr);
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // With a shift of 5, 7 and a frame placed at 10, 3, the surface's pixel 15, 10 is
                // 10, 3 in the context and so the frame's pixel 0, 0, expected as 0x000101.
                const int ux = x - c.shiftX;  // in the context's space
                const int uy = y - c.shiftY;
                // Without rectangles nothing is clipped; with them a pixel counts as clipped until
                // one of them contains it.
                bool clipped = !c.clips.empty();
                for (const Rect& clip : c.clips) {
                    clipped = clipped && !clip.Contains(ombrix::Point{ux, uy});
                }
                const int fx = ux - c.dest.left;
                const int fy = uy - c.dest.top;
                std::uint32_t expected = kUntouched;
                // A frame placed at -4, -3 shows its pixel 4, 3 at the surface's corner, expected
                // as 0x000504.
                if (!clipped && fx >= 0 && fy >= 0 && fx < c.frameWidth && fy < c.frameHeight) {
                    expected = std::uint32_t(fx + 1) << 8 | std::uint32_t(fy + 1);
                }
                // Every mismatch is counted but three at most are printed, since a misplaced frame
                // could otherwise report up to 3072 pixels.
                if (PixelAt(surface, x, y) != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << c.name << ": at (" << x << ", " << y << ") " << std::hex << PixelAt(surface, x, y)
                                  << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
        cairo_surface_destroy(surface);
    }
}
