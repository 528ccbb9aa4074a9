#pragma once
// The standard arrow pointer as a picture: from the session's cursor theme
// through Xcursor where one is installed, else a plain arrow of our own.
#include <cstdint>
#include <vector>

namespace ombrix::platform::desktop {

struct ArrowCursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    // Premultiplied ARGB words (cairo's ARGB32), row by row.
    std::vector<std::uint32_t> pixels;
    bool fromTheme = false;
};

// The theme's arrow at its nominal size (24 when the theme names none);
// falls back to the built-in one.
ArrowCursorImage LoadThemeArrowCursor();
// The built-in arrow, 12 x 19, black with a white rim.
ArrowCursorImage BuiltInArrowCursor();

}  // namespace ombrix::platform::desktop
