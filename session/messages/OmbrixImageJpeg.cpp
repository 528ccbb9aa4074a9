// JPEG coding of images through TurboJPEG.
#include <turbojpeg.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixJpeg.h"
#include "platform/logging/OmbrixLog.h"

namespace ombrix::messages {

namespace {

// CompressJpegPixels adds TJFLAG_NOREALLOC at its call, because that flag only suits the scratch
// block passed there.
constexpr int kCompressFlags = TJFLAG_FASTDCT;
// Peers' bytes: stop at the first corrupt-data warning instead of decoding
// garbage to the end, and bound the scans of a progressive image.
constexpr int kDecompressFlags = TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// A compressor writes into a block large enough for any output of the image,
// so TurboJPEG never reallocates; each thread keeps its block for the next image.
class CScratch {
public:
    // The block only grows, and its old contents are lost when it does. The pointer holds until a
    // later call on the same thread asks for more.
    unsigned char* Reserve(unsigned long size)
    {
        if (size > m_nCapacity) {
            // The old block goes before the new one is made, so the two never take memory
            // together. The capacity is cleared first as well: if new throws, the object is left
            // empty and the next call allocates afresh.
            m_spBlock.reset();
            m_nCapacity = 0;
            m_spBlock.reset(new unsigned char[size]);
            m_nCapacity = size;
        }
        return m_spBlock.get();
    }

private:
    std::unique_ptr<unsigned char[]> m_spBlock;
    unsigned long m_nCapacity = 0;
};

const char* ErrorText(tjhandle handle)
{
    return tjGetErrorStr2(handle);
}

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;

// The frame headers of the types the decoder reads: baseline, extended,
// progressive, and both arithmetic-coded ones.
bool IsReadFrameHeader(std::uint8_t marker)
{
    // No range test would do here: 0xC4 and 0xCC lie among the frame markers but announce tables,
    // which IsSkippedBeforeFrame takes.
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

// The segments the decoder reads or passes over, each by its length, ahead
// of the frame header: tables (DQT, DHT, DAC), the restart interval (DRI),
// application data and comments.
bool IsSkippedBeforeFrame(std::uint8_t marker)
{
    return marker == 0xDB || marker == 0xC4 || marker == 0xCC || marker == 0xDD || (marker >= 0xE0 && marker <= 0xEF) ||
           marker == 0xFE;
}

// A failed header read leaves the handle inside a header, and the next read
// then answers success without any sizes, so one bad tile would cost the
// next good one. A decode refused for its arguments ends in the library's
// clean-up, which takes the handle back to its start.
void Rewind(tjhandle decompressor)
{
    tjDecompress2(decompressor, nullptr, 0, nullptr, 0, 0, 0, TJPF_BGRA, 0);
}

}  // namespace

COmbrixJpegHandle COmbrixJpegHandle::MakeCompressor()
{
    return COmbrixJpegHandle(tjInitCompress());
}

COmbrixJpegHandle COmbrixJpegHandle::MakeDecompressor()
{
    return COmbrixJpegHandle(tjInitDecompress());
}

COmbrixJpegHandle::~COmbrixJpegHandle()
{
    // A default-made or moved-from object holds null and has nothing to destroy.
    if (m_handle != nullptr) {
        tjDestroy(m_handle);
    }
}

COmbrixJpegHandle::COmbrixJpegHandle(COmbrixJpegHandle&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

COmbrixJpegHandle& COmbrixJpegHandle::operator=(COmbrixJpegHandle&& other) noexcept
{
    // Without this test a move onto itself would destroy the handle and then store the same dead
    // pointer again.
    if (this != &other) {
        if (m_handle != nullptr) {
            tjDestroy(m_handle);
        }
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

tjhandle ThreadJpegCompressor()
{
    // Made once per thread. If that fails the null stays for the life of the thread, since the
    // initialisation is not run again, so callers test for null. The handle is lent, and callers
    // must not destroy it.
    thread_local COmbrixJpegHandle handle = COmbrixJpegHandle::MakeCompressor();
    return handle.Get();
}

tjhandle ThreadJpegDecompressor()
{
    thread_local COmbrixJpegHandle handle = COmbrixJpegHandle::MakeDecompressor();
    return handle.Get();
}

bool OmbrixImage::CompressJPEG(std::uint8_t quality, IOmbrixImage& out) const
{
    // TurboJPEG takes qualities up to 100, and a byte can hold 255: 180 becomes 100 here, while
    // the other form hands 180 on and has the coder refuse it.
    return CompressJPEG(ombrix::messages::ThreadJpegCompressor(), std::min<std::uint8_t>(quality, 100), out);
}

bool OmbrixImage::CompressJPEG(tjhandle compressor, std::uint8_t quality, IOmbrixImage& out) const
{
    try {
        // An image that is already JPEG answers true and leaves out as it was, so true alone does
        // not mean that out was written.
        if (m_nFormat == eJPEG) {
            return true;
        }
        if (compressor == nullptr || m_nFormat != eRaw || IsEmpty()) {
            return false;
        }
        // The coder works out what to read from width, height and pitch and knows nothing of the
        // block's size, so the block has to be checked before its pointer is passed on.
        if (!HasPixels()) {
            OMBRIX_LOG(2, "OmbrixImage::CompressJPEG - refused an image without its 32-bit pixels [depth "
                              << int(m_nPixelDepth) << ", " << m_spBuffer->GetSize() << " bytes]");
            return false;
        }
        return ombrix::messages::CompressJpegPixels(compressor, m_spBuffer->GetData(), m_nWidth, m_nHeight, m_nWidth * 4u,
                                          quality, out);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CompressJpegPixels(tjhandle compressor, const std::uint8_t* pixels, std::uint16_t width, std::uint16_t height,
                        std::uint32_t pitch, std::uint8_t quality, IOmbrixImage& out)
{
    try {
        // A pitch wider than the row is what lets a part of a picture be coded in place: a part 64
        // pixels wide in a picture 1920 wide needs at least 256 and passes 7680.
        if (compressor == nullptr || pixels == nullptr || width == 0 || height == 0 || pitch < width * 4u) {
            return false;
        }
        thread_local CScratch scratch;
        // The worst case for this size and subsampling. The subsampling must stay the one given to
        // tjCompress2, or the block could be too small for its output. An error comes back as -1
        // cast to unsigned, which must not reach Reserve as a size.
        unsigned long size = tjBufSize(width, height, TJSAMP_444);
        if (size == static_cast<unsigned long>(-1)) {
            return false;
        }
        unsigned char* jpeg = scratch.Reserve(size);
        // size goes in as the room in the block and comes back as the length of the JPEG. The
        // block came from new[], so TurboJPEG must not replace or free it, which TJFLAG_NOREALLOC
        // ensures.
        if (tjCompress2(compressor, pixels, width, static_cast<int>(pitch), height, TJPF_BGRA, &jpeg, &size, TJSAMP_444,
                        quality, kCompressFlags | TJFLAG_NOREALLOC) != 0) {
            OMBRIX_LOG(3, "OmbrixImage::CompressJPEG - tjCompress2 failed with: " << ErrorText(compressor));
            return false;
        }
        // out is first touched here, after the pixels have been read and coded, so a failed coding
        // leaves it unchanged.
        out.SetFormat(eJPEG);
        out.SetWidth(width);
        out.SetHeight(height);
        out.SetPixelDepth(32);
        // The format and sizes are already set, so a failure must Reset out or it would pass for a
        // JPEG without its bytes.
        if (!out.SetData(jpeg, static_cast<std::uint32_t>(size))) {
            out.Reset();
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool OmbrixImage::DecompressJPEG(tjhandle decompressor, IOmbrixImage& out) const
{
    try {
        // Two images without a block also compare equal; the second test keeps them off this path.
        // The nested call gets a fresh image with another block, so it does not come back here.
        if (out.GetBuffer() == m_spBuffer && m_spBuffer) {
            // Decoded into a block of its own: the JPEG bytes are still being read.
            OmbrixImage decoded;
            return DecompressJPEG(decompressor, decoded) && decoded.MoveTo(out);
        }
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        // A refused header leaves out as it was. The block need not be zeroed, as the decode
        // overwrites it, and a failed decode ends in Reset below.
        if (!ombrix::messages::ReadJpegSize(decompressor, *this, width, height) || !PrepareRaw(out, width, height, false)) {
            return false;
        }
        if (!ombrix::messages::DecompressJpegPixels(decompressor, *this, out.GetBuffer()->GetData(), width, height,
                                          width * 4u)) {
            out.Reset();
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool ReadJpegSize(tjhandle decompressor, const IOmbrixImage& jpeg, std::uint16_t& width, std::uint16_t& height)
{
    try {
        const auto spBuffer = jpeg.GetBuffer();
        if (decompressor == nullptr || jpeg.GetFormat() != eJPEG || !spBuffer) {
            return false;
        }
        if (jpeg.GetPixelDepth() != 32) {
            OMBRIX_LOG(2, "OmbrixImage::DecompressJPEG - refused a JPEG image of depth " << int(jpeg.GetPixelDepth()));
            return false;
        }
        if (spBuffer->GetSize() == 0) {
            return false;
        }
        // These start at 0 so that a read which succeeds without giving sizes is refused by the
        // tests below.
        int w = 0;
        int h = 0;
        int subsampling = 0;
        int colorspace = 0;
        if (tjDecompressHeader3(decompressor, spBuffer->GetData(), spBuffer->GetSize(), &w, &h, &subsampling,
                                &colorspace) != 0) {
            // The text is fetched before Rewind, whose refused call sets an error of its own on
            // the same handle.
            OMBRIX_LOG(2, "OmbrixImage::DecompressJPEG - tjDecompressHeader3 failed with: " << ErrorText(decompressor));
            Rewind(decompressor);
            return false;
        }
        // Negative sizes are raised to 0 before they turn unsigned, and the product is taken in 64
        // bits. The byte limit is needed besides the side limit: 16384 x 16384 passes by its sides
        // but takes 1 GiB, while 8192 x 8192 takes exactly 256 MiB and is accepted.
        const std::uint64_t bytes = std::uint64_t(std::max(w, 0)) * std::uint64_t(std::max(h, 0)) * 4;
        if (w <= 0 || h <= 0 || std::uint32_t(w) > kMaxPictureSide || std::uint32_t(h) > kMaxPictureSide ||
            bytes > kMaxPictureBytes) {
            OMBRIX_LOG(2, "OmbrixImage::DecompressJPEG - refused a picture of " << w << " x " << h);
            return false;
        }
        width = static_cast<std::uint16_t>(w);
        height = static_cast<std::uint16_t>(h);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool DecompressJpegPixels(tjhandle decompressor, const IOmbrixImage& jpeg, std::uint8_t* pixels, std::uint16_t width,
                          std::uint16_t height, std::uint32_t pitch)
{
    try {
        // This shared_ptr keeps the JPEG bytes alive until the decode returns.
        const auto spBuffer = jpeg.GetBuffer();
        return spBuffer &&
               DecompressJpegBytes(decompressor, spBuffer->GetData(), spBuffer->GetSize(), pixels, width, height, pitch);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool DecompressJpegBytes(tjhandle decompressor, const std::uint8_t* jpeg, std::uint32_t size, std::uint8_t* pixels,
                         std::uint16_t width, std::uint16_t height, std::uint32_t pitch)
{
    try {
        // TurboJPEG reads a zero side as leave to choose the size itself, which could overrun the
        // caller's pixels. The pitch is passed as an int, so a larger one would turn negative.
        if (decompressor == nullptr || jpeg == nullptr || pixels == nullptr || width == 0 || height == 0 ||
            pitch < width * 4u || pitch > std::uint32_t(std::numeric_limits<int>::max())) {
            return false;
        }
        // TurboJPEG may scale a picture to fit other sizes, so width and height should be the ones
        // read from its header.
        if (tjDecompress2(decompressor, jpeg, size, pixels, width, static_cast<int>(pitch), height, TJPF_BGRA,
                          kDecompressFlags) != 0) {
            OMBRIX_LOG(2, "OmbrixImage::DecompressJPEG - tjDecompress2 failed with: " << ErrorText(decompressor));
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool PeekJpegSize(const std::uint8_t* jpeg, std::size_t size, std::uint16_t& width, std::uint16_t& height)
{
    if (jpeg == nullptr || size < 4 || jpeg[0] != kMarkerPrefix || jpeg[1] != kStartOfImage) {
        return false;
    }
    std::size_t at = 2;
    while (at < size) {
        if (jpeg[at] != kMarkerPrefix) {
            return false;
        }
        // Any number of fill bytes may stand before a marker.
        while (at < size && jpeg[at] == kMarkerPrefix) {
            ++at;
        }
        if (at >= size) {
            return false;
        }
        // at was below size, so it is at most size after this step and size - at cannot wrap.
        const std::uint8_t marker = jpeg[at++];
        const bool bFrame = IsReadFrameHeader(marker);
        if (!bFrame && !IsSkippedBeforeFrame(marker)) {
            return false;
        }
        if (size - at < 2) {
            return false;
        }
        // The length is big-endian and counts its own two bytes but not the marker. After FF D8 FF
        // E0 00 10, at is 4 and the length 16, so the next marker is sought at 20. A length below
        // 2 is malformed, and one past the end would carry at beyond the data.
        const std::size_t length = (std::size_t(jpeg[at]) << 8) | jpeg[at + 1];
        if (length < 2 || length > size - at) {
            return false;
        }
        if (bFrame) {
            // Length, precision, height, width, components.
            if (length < 8) {
                return false;
            }
            // For 00 11 08 04 38 07 80 the height is 0x0438 = 1080 and the width 0x0780 = 1920.
            // Both are stored before the zero test, so they count only when the result is true.
            height = static_cast<std::uint16_t>((jpeg[at + 3] << 8) | jpeg[at + 4]);
            width = static_cast<std::uint16_t>((jpeg[at + 5] << 8) | jpeg[at + 6]);
            return width != 0 && height != 0;
        }
        at += length;
    }
    // The segments ended exactly with the data and no frame header came.
    return false;
}

}  // namespace ombrix::messages
