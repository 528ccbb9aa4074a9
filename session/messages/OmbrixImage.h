#pragma once
// The image and tile types. Every image owns a buffer, possibly of capacity 0;
// every copy is deep, and moves hand the buffer over.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/IOmbrixImage.h"
#include "session/messages/IOmbrixTile.h"
#include "session/messages/OmbrixJpeg.h"

namespace ombrix::messages {

class OmbrixImage : public virtual IOmbrixImage {
public:
    explicit OmbrixImage(std::int32_t format = eRaw);
    OmbrixImage(OmbrixImage&& other);
    explicit OmbrixImage(IOmbrixImage&& other);
    OmbrixImage& operator=(OmbrixImage&& other);
    OmbrixImage(const OmbrixImage&) = delete;
    OmbrixImage& operator=(const OmbrixImage&) = delete;
    ~OmbrixImage() override = default;

    // A raw image of that size whose bytes are all zero.
    static OmbrixImage Create(std::uint16_t width, std::uint16_t height, std::uint8_t depth);
    // Makes out a raw 32-bit image of width x height whose block holds all its
    // bytes and counts them valid, for the caller to fill; out's block is
    // reused when it is large enough. False, with out Reset, when that many
    // bytes cannot be held.
    static bool PrepareRaw(IOmbrixImage& out, std::uint16_t width, std::uint16_t height, bool zero);

    std::int32_t GetFormat() const override { return m_nFormat; }
    std::uint16_t GetWidth() const override { return m_nWidth; }
    void SetWidth(std::uint16_t width) override { m_nWidth = width; }
    std::uint16_t GetHeight() const override { return m_nHeight; }
    void SetHeight(std::uint16_t height) override { m_nHeight = height; }
    std::uint8_t GetPixelDepth() const override { return m_nPixelDepth; }
    void SetPixelDepth(std::uint8_t depth) override { m_nPixelDepth = depth; }
    std::shared_ptr<COmbrixMemoryBuffer> GetBuffer() const override { return m_spBuffer; }
    bool SetBuffer(std::shared_ptr<COmbrixMemoryBuffer> buffer) override;
    bool SetData(const void* data, std::uint32_t size) override;
    bool IsEmpty() const override;
    bool IsEqual(const IOmbrixImage& other) const override;
    void Reset() override;
    bool CopyTo(IOmbrixImage& out) const override;
    bool MoveTo(IOmbrixImage& out) override;
    bool CopyRegion(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                    IOmbrixImage& out) const override;
    bool Merge(const IOmbrixImage& other, std::uint16_t x, std::uint16_t y, IOmbrixImage& out) const override;
    bool Paste(const IOmbrixImage& source, std::uint16_t x, std::uint16_t y, std::uint16_t width,
               std::uint16_t height) override;
    // Raw 32-bit images only; mode as ombrix::platform::InterpolationFromMode.
    bool Resample(std::uint16_t width, std::uint16_t height, bool keepAspect, std::int32_t mode,
                  IOmbrixImage& out) const override;
    bool Scale(float factor, std::int32_t mode, IOmbrixImage& out) const override;
    bool SaveToFile(const std::string& path) const override;
    void SetFormat(std::int32_t format) override { m_nFormat = format; }
    void Allocate(std::uint32_t size, bool zero) override;

    // JPEG coding at 4:4:4 with the fast DCT, of raw 32-bit images. This form
    // caps the quality at 100 and uses the calling thread's own compressor.
    bool CompressJPEG(std::uint8_t quality, IOmbrixImage& out) const;
    // The caller's compressor, used by one thread at a time; the quality goes
    // to the coder unchanged.
    bool CompressJPEG(tjhandle compressor, std::uint8_t quality, IOmbrixImage& out) const;
    // Decodes a JPEG image of depth 32 into a raw one, with the accurate DCT.
    // Pictures larger than ombrix::messages::kMaxPictureSide a side or
    // ombrix::messages::kMaxPictureBytes are refused before anything is allocated.
    bool DecompressJPEG(tjhandle decompressor, IOmbrixImage& out) const;

protected:
    void TakeOver(IOmbrixImage& other);

private:
    std::uint32_t BytesPerPixel() const { return m_nPixelDepth / 8u; }
    bool HasPixels() const;
    // Out's block made ready for bytes bytes (zero-filled when asked): false,
    // with out Reset, when that many cannot be held.
    static bool AllocateFor(IOmbrixImage& out, std::uint64_t bytes, bool zero);

    std::int32_t m_nFormat = eRaw;
    std::uint16_t m_nWidth = 0;
    std::uint16_t m_nHeight = 0;
    std::uint8_t m_nPixelDepth = 32;
    std::shared_ptr<COmbrixMemoryBuffer> m_spBuffer;
};

// Pictures whose sizes come from peers (decoded JPEG images, regions of a
// received desktop) are refused beyond these, before anything is allocated.
constexpr std::uint32_t kMaxPictureSide = 16384;
constexpr std::uint64_t kMaxPictureBytes = std::uint64_t(256) << 20;

// Codes width x height 32-bit pixels lying pitch bytes a row apart (a part of
// a larger picture, say) as CompressJPEG codes a raw image, into out.
bool CompressJpegPixels(tjhandle compressor, const std::uint8_t* pixels, std::uint16_t width, std::uint16_t height,
                        std::uint32_t pitch, std::uint8_t quality, IOmbrixImage& out);
// The size of a 32-bit JPEG image within the picture limits, read from its
// header; false, logged as DecompressJPEG logs it, for any other.
bool ReadJpegSize(tjhandle decompressor, const IOmbrixImage& jpeg, std::uint16_t& width, std::uint16_t& height);
// Decodes a JPEG image of the size ReadJpegSize gave into width x height
// 32-bit pixels lying pitch bytes a row apart (a part of a larger picture,
// say). On failure the pixels may be partly written.
bool DecompressJpegPixels(tjhandle decompressor, const IOmbrixImage& jpeg, std::uint8_t* pixels, std::uint16_t width,
                          std::uint16_t height, std::uint32_t pitch);
// The same decode of size bytes of a JPEG image.
bool DecompressJpegBytes(tjhandle decompressor, const std::uint8_t* jpeg, std::uint32_t size, std::uint8_t* pixels,
                         std::uint16_t width, std::uint16_t height, std::uint32_t pitch);
// The frame size of a JPEG image as the decoder will read it, taken from its
// frame header by a walk over the segments before it, at a small part of the
// cost of ReadJpegSize. False, for ReadJpegSize to decide, wherever the walk
// meets anything but the segments a decodable image may hold before its
// frame header, and for a frame type the decoder does not read. Whatever
// else is wrong with the image only its decode finds.
bool PeekJpegSize(const std::uint8_t* jpeg, std::size_t size, std::uint16_t& width, std::uint16_t& height);

// Fits a source size into width x height keeping its aspect ratio, in single
// precision, and answers the factor. A box with a zero side becomes the
// source size (factor 1).
float FitSize(std::uint16_t sourceWidth, std::uint16_t sourceHeight, std::uint16_t& width, std::uint16_t& height);

class OmbrixTile : public OmbrixImage, public IOmbrixTile {
public:
    explicit OmbrixTile(std::int32_t format = eRaw) : OmbrixImage(format) {}
    OmbrixTile(OmbrixTile&& other);
    OmbrixTile& operator=(OmbrixTile&& other);

    std::int8_t GetGridRow() const override { return m_nGridRow; }
    void SetGridRow(std::int8_t row) override { m_nGridRow = row; }
    std::int8_t GetGridCol() const override { return m_nGridCol; }
    void SetGridCol(std::int8_t col) override { m_nGridCol = col; }

private:
    std::int8_t m_nGridRow = 0;
    std::int8_t m_nGridCol = 0;
};

}  // namespace ombrix::messages
