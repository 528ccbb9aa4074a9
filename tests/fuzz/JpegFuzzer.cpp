// Arbitrary bytes as the JPEG image of a received tile, down the road a tile
// takes on the receiving side: decoded on the thread's own decompressor (so a
// bad image is followed by the next on the same handle), checked, pasted into
// a desktop, and coded again as a sender would. The quick look at its size
// answers what the decoder reads, or nothing.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "tests/fuzz/FuzzHarness.h"
#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixJpeg.h"

using namespace ombrix::messages;

using fuzzing::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    OmbrixTile tile(eJPEG);
    tile.SetWidth(64);
    tile.SetHeight(64);
    tile.SetPixelDepth(32);
    tile.SetGridCol(static_cast<std::int8_t>(data[0] % 3));
    if (!tile.SetData(data, static_cast<std::uint32_t>(size))) {
        return 0;
    }
    std::uint16_t peekedWidth = 0;
    std::uint16_t peekedHeight = 0;
    const bool peeked = ombrix::messages::PeekJpegSize(data, size, peekedWidth, peekedHeight);
    OmbrixImage decoded;
    if (!tile.DecompressJPEG(ombrix::messages::ThreadJpegDecompressor(), decoded)) {
        Require(decoded.IsEmpty() || decoded.GetFormat() == eRaw);
        return 0;
    }
    // Whatever decodes is a whole raw picture within the limits.
    const std::uint64_t bytes = std::uint64_t(decoded.GetWidth()) * decoded.GetHeight() * 4;
    Require(decoded.GetFormat() == eRaw && decoded.GetPixelDepth() == 32);
    Require(decoded.GetWidth() <= ombrix::messages::kMaxPictureSide && decoded.GetHeight() <= ombrix::messages::kMaxPictureSide);
    Require(bytes <= ombrix::messages::kMaxPictureBytes && decoded.GetBuffer()->GetSize() == bytes);
    Require(!peeked || (peekedWidth == decoded.GetWidth() && peekedHeight == decoded.GetHeight()));

    OmbrixImage desktop = OmbrixImage::Create(192, 128, 32);
    desktop.Paste(decoded, static_cast<std::uint16_t>(tile.GetGridCol() * 64), 64, 0, 0);
    if (bytes <= (std::uint64_t(1) << 20)) {
        OmbrixImage coded;
        Require(decoded.CompressJPEG(75, coded));
    }
    return 0;
}
