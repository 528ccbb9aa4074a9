#pragma once
// Rescaling of 32-bit BGRA pictures in place of the system imaging component:
// nearest neighbour, linear, cubic, area average and high-quality cubic, over
// caller memory with any row pitch. Screens are opaque, so every pixel written
// here gets alpha 0xFF.
#include <cstdint>

namespace ombrix::platform::imaging {

enum class OmbrixInterpolation {
    Nearest,
    Linear,            // two taps a side, never widened: fast, aliases when shrinking
    Cubic,             // Catmull-Rom, four taps, never widened
    AreaAverage,       // each output pixel is the mean of the source area it covers
    HighQualityCubic,  // Catmull-Rom widened by the shrink factor, so it also averages
};

// The interpolation a caller's mode number names: 0 linear, 1 cubic, 2 area
// average, 3 high-quality cubic, any other nearest neighbour.
OmbrixInterpolation InterpolationFromMode(std::int32_t mode);

// Read-only pixels: height rows of width pixels, 4 bytes each, pitch bytes
// from the start of one row to the start of the next.
struct OmbrixPixels {
    const std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;
};

// Writable pixels, laid out like OmbrixPixels.
struct OmbrixPixelTarget {
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pitch = 0;
};

// Rescales source to target's size. False, with nothing written, when either
// side is empty or a pitch is shorter than its row.
bool ResampleBgra(const OmbrixPixels& source, const OmbrixPixelTarget& target, OmbrixInterpolation how);

// Copies source into the top-left corner of target (the smaller size of the
// two), setting every alpha byte to 0xFF on the way.
void CopyOpaque(const OmbrixPixels& source, const OmbrixPixelTarget& target);

}  // namespace ombrix::platform::imaging
