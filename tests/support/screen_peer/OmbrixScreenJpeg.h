#pragma once
// The teacher's view of screen pictures: BGRA pixel blocks, TurboJPEG coding
// with the settings the pupil uses, and comparisons within JPEG tolerance.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fake_teacher/OmbrixWireBytes.h"

namespace ombrix::test::screen {

// Rows of 4-byte pixels (blue, green, red, alpha), top row first.
struct CPixels {
    int nWidth = 0;
    int nHeight = 0;
    Bytes bgra;

    CPixels() = default;
    CPixels(int w, int h) : nWidth(w), nHeight(h), bgra(static_cast<std::size_t>(w) * h * 4, 0) {}
    std::uint8_t* At(int x, int y) { return bgra.data() + (static_cast<std::size_t>(y) * nWidth + x) * 4; }
    const std::uint8_t* At(int x, int y) const { return bgra.data() + (static_cast<std::size_t>(y) * nWidth + x) * 4; }
};

// False for bytes that are not one whole JPEG image.
bool DecodeJpeg(const Bytes& jpeg, CPixels& out);
// The header's size only.
bool JpegSize(const Bytes& jpeg, int& width, int& height);
// The pupil's settings: 4:4:4, fast DCT, BGRA input.
Bytes EncodeJpeg(const CPixels& pixels, int quality);

// Largest difference of one colour channel over the whole picture (alpha is
// not compared); -1 when the sizes differ.
int MaxChannelDifference(const CPixels& a, const CPixels& b);
// Mean absolute difference of the colour channels; -1 when the sizes differ.
double MeanChannelDifference(const CPixels& a, const CPixels& b);

// A picture with edges, flat areas and gradients, as screens have them;
// seed changes the content.
CPixels DesktopLikePicture(int width, int height, unsigned seed = 1);
// Noise, which JPEG cannot make small: the largest tiles there are.
CPixels NoisePicture(int width, int height, unsigned seed = 1);

}  // namespace ombrix::test::screen
