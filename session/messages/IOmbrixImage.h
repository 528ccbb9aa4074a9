#pragma once
// The one picture type: a format, a size, a pixel depth and a shared buffer.
#include <cstdint>
#include <memory>
#include <string>

#include "session/messages/COmbrixMemoryBuffer.h"

namespace ombrix::messages {

enum ImageFormat : std::int32_t {
    eRaw = 0,   // rows of BGRA pixels, top row first
    eJPEG = 1,  // one JPEG image; the sizes describe the decoded picture
};

class IOmbrixImage {
public:
    virtual ~IOmbrixImage() = default;

    virtual std::int32_t GetFormat() const = 0;
    virtual std::uint16_t GetWidth() const = 0;
    virtual void SetWidth(std::uint16_t width) = 0;
    virtual std::uint16_t GetHeight() const = 0;
    virtual void SetHeight(std::uint16_t height) = 0;
    virtual std::uint8_t GetPixelDepth() const = 0;
    virtual void SetPixelDepth(std::uint8_t depth) = 0;
    virtual std::shared_ptr<COmbrixMemoryBuffer> GetBuffer() const = 0;
    virtual bool SetBuffer(std::shared_ptr<COmbrixMemoryBuffer> buffer) = 0;
    // Afterwards the buffer holds exactly a copy of these bytes.
    virtual bool SetData(const void* data, std::uint32_t size) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool IsEqual(const IOmbrixImage& other) const = 0;
    virtual void Reset() = 0;
    virtual bool CopyTo(IOmbrixImage& out) const = 0;
    virtual bool MoveTo(IOmbrixImage& out) = 0;
    virtual bool CopyRegion(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                            IOmbrixImage& out) const = 0;
    virtual bool Merge(const IOmbrixImage& other, std::uint16_t x, std::uint16_t y, IOmbrixImage& out) const = 0;
    virtual bool Paste(const IOmbrixImage& source, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                       std::uint16_t height) = 0;
    virtual bool Resample(std::uint16_t width, std::uint16_t height, bool keepAspect, std::int32_t mode,
                          IOmbrixImage& out) const = 0;
    virtual bool Scale(float factor, std::int32_t mode, IOmbrixImage& out) const = 0;
    virtual bool SaveToFile(const std::string& path) const = 0;
    virtual void SetFormat(std::int32_t format) = 0;
    // Prepares the buffer for size bytes: keeps the capacity, empties the size.
    virtual void Allocate(std::uint32_t size, bool zero) = 0;
};

}  // namespace ombrix::messages
