#include "platform/desktop/OmbrixArrowCursor.h"

#include <cstdlib>
#include <string>

#include "platform/logging/OmbrixLog.h"

// After our own headers: Xlib's macros would break them.
#include <X11/Xcursor/Xcursor.h>

namespace ombrix::platform::desktop {

namespace {

// A theme file is read from disk: sizes beyond this are not a pointer.
constexpr int kMaxCursorSide = 256;

const char* const kArrow[] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......",
    "BWWWWB......", "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..",
    "BWWWWWWWWWB.", "BWWWWWWBBBBB", "BWWWBWWB....", "BWWB.BWWB...", "BWB..BWWB...",
    "BB....BWWB..", "B.....BWWB..", ".......BWWB.", ".......BBB..",
};

}  // namespace

ArrowCursorImage BuiltInArrowCursor()
{
    ArrowCursorImage arrow;
    arrow.width = 12;
    arrow.height = static_cast<int>(sizeof(kArrow) / sizeof(kArrow[0]));
    arrow.pixels.reserve(static_cast<std::size_t>(arrow.width * arrow.height));
    for (const char* row : kArrow) {
        for (int x = 0; x < arrow.width; ++x) {
            arrow.pixels.push_back(row[x] == 'B' ? 0xFF000000u : row[x] == 'W' ? 0xFFFFFFFFu : 0u);
        }
    }
    return arrow;
}

ArrowCursorImage LoadThemeArrowCursor()
{
    const char* theme = std::getenv("XCURSOR_THEME");
    const char* sizeText = std::getenv("XCURSOR_SIZE");
    int size = sizeText ? std::atoi(sizeText) : 0;
    if (size <= 0 || size > kMaxCursorSide) {
        size = 24;
    }
    XcursorImage* image = XcursorLibraryLoadImage("left_ptr", theme && *theme ? theme : nullptr, size);
    if (!image) {
        return BuiltInArrowCursor();
    }
    ArrowCursorImage arrow;
    const int width = static_cast<int>(image->width);
    const int height = static_cast<int>(image->height);
    if (width > 0 && height > 0 && width <= kMaxCursorSide && height <= kMaxCursorSide && image->pixels) {
        arrow.width = width;
        arrow.height = height;
        arrow.hotX = static_cast<int>(image->xhot);
        arrow.hotY = static_cast<int>(image->yhot);
        arrow.pixels.assign(image->pixels, image->pixels + static_cast<std::size_t>(width) * height);
        arrow.fromTheme = true;
    }
    XcursorImageDestroy(image);
    if (!arrow.fromTheme) {
        OMBRIX_LOG(2, "ombrix::LoadThemeArrowCursor - the theme's arrow has no usable size: the built-in one is used");
        return BuiltInArrowCursor();
    }
    return arrow;
}

}  // namespace ombrix::platform::desktop
