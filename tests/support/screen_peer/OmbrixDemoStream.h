#pragma once
// A demo sender's stream as the test peer writes it, for tests that play the
// teacher's demo (or another pupil's showcase) to the pupil's receiver.
#include <algorithm>
#include <cstdint>

#include "tests/support/screen_peer/OmbrixScreenJpeg.h"
#include "tests/support/screen_peer/OmbrixScreenWire.h"

namespace ombrix::test::screen {

// One whole update of a desktop showing this picture: its geometry, a tile for
// every 64 x 64 cell (edge cells padded with black), the cursor and the frame
// end, in one piece.
inline Bytes DemoUpdate(const CPixels& picture, const CDemoMoveCursor& cursor, int quality = 75)
{
    Bytes stream = Build(
        CDemoActivate{static_cast<std::uint32_t>(picture.nWidth), static_cast<std::uint32_t>(picture.nHeight), 0, 0, 32,
                      0, 0, static_cast<std::int16_t>(picture.nWidth), static_cast<std::int16_t>(picture.nHeight)});
    const auto append = [&stream](const Bytes& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
    for (int row = 0; row * 64 < picture.nHeight; ++row) {
        for (int col = 0; col * 64 < picture.nWidth; ++col) {
            CPixels cell(64, 64);
            for (int y = 0; y < 64 && row * 64 + y < picture.nHeight; ++y) {
                const int nPixels = std::min(64, picture.nWidth - col * 64);
                std::copy_n(picture.At(col * 64, row * 64 + y), nPixels * 4, cell.At(0, y));
            }
            append(Build(CDemoTile(CTileUpdate{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64, 64, 32,
                                               EncodeJpeg(cell, quality)})));
        }
    }
    append(Build(cursor));
    append(DemoFrameEnd());
    return stream;
}

}  // namespace ombrix::test::screen
