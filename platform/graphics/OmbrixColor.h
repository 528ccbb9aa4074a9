#pragma once
// Colours arrive as the design's COLORREF, 0x00BBGGRR. They are turned into
// cairo's red, green and blue here and nowhere else.
#include <cstdint>

namespace ombrix::platform::graphics {

using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return static_cast<ColorRef>(red) | (static_cast<ColorRef>(green) << 8) | (static_cast<ColorRef>(blue) << 16);
}

constexpr std::uint8_t RedOf(ColorRef color) { return static_cast<std::uint8_t>(color & 0xFF); }
constexpr std::uint8_t GreenOf(ColorRef color) { return static_cast<std::uint8_t>((color >> 8) & 0xFF); }
constexpr std::uint8_t BlueOf(ColorRef color) { return static_cast<std::uint8_t>((color >> 16) & 0xFF); }

// A pixel as cairo stores RGB24 and ARGB32 in memory words: 0x00RRGGBB.
constexpr std::uint32_t ToCairoPixel(ColorRef color)
{
    return (static_cast<std::uint32_t>(RedOf(color)) << 16) | (static_cast<std::uint32_t>(GreenOf(color)) << 8) |
           BlueOf(color);
}

}  // namespace ombrix::platform::graphics

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::graphics::BlueOf;
using platform::graphics::ColorRef;
using platform::graphics::GreenOf;
using platform::graphics::MakeColorRef;
using platform::graphics::RedOf;
}  // namespace ombrix
