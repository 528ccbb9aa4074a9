#pragma once
// Pictures the features draw: frames of 32-bit pixels without alpha (captured
// screens, the teacher's desktop, decoded live-view frames), checked before a
// byte is read, and pictures with alpha (PNG resources, the pointer).
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display_features/CDisplayFeature.h"
#include "session/messages/IOmbrixImage.h"

namespace ombrix::display_features {

// A raw image of 32 bits a pixel, with an area, whose buffer holds at least
// width x height x 4 bytes: the only kind a feature draws.
bool IsDrawableFrame(const ombrix::messages::IOmbrixImage& image);

// Draws width x height pixels (rows pitch bytes apart, blue, green, red and
// a byte of no meaning) stretched over dest with linear filtering; false
// when there is nothing to draw.
bool DrawPixels(cairo_t* cr, const std::uint8_t* pixels, int width, int height, int pitch, const OmbrixRectF& dest);
// The same for an image; false, drawing nothing, unless IsDrawableFrame.
bool DrawFrame(cairo_t* cr, const ombrix::messages::IOmbrixImage& image, const OmbrixRectF& dest);

// How a scaled pixel comes out depends on where its compositing starts. A
// frame drawn by DrawFrameInBlocks is composed block by block, each block of
// the surface this many pixels a side from its origin on its own: a pixel
// then depends on its block alone, never on what else the paint covers, and a
// part of a window made of whole blocks, painted again, shows what a whole
// paint shows.
constexpr int kScaledFrameBlock = 128;
bool DrawFrameInBlocks(cairo_t* cr, const ombrix::messages::IOmbrixImage& image, const OmbrixRectF& dest);
// A picture with alpha scaled into dest, linear filtering.
bool DrawPicture(cairo_t* cr, cairo_surface_t* picture, const OmbrixRectF& dest);

OmbrixRectF ToRectF(const Rect& rect);

// Decoded JPEG pixels, 32 bits a pixel, rows width x 4 bytes apart.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};
// Decodes a JPEG from untrusted bytes on the calling thread's decoder. The
// size comes from the JPEG itself, within 16384 a side and 256 MiB; false,
// with out's size zero, for anything else. out's storage is reused.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedPicture& out);

}  // namespace ombrix::display_features
