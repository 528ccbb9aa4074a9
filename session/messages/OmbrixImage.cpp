#include "session/messages/OmbrixImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/files/OmbrixFileWriter.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/imaging/OmbrixResampler.h"

namespace ombrix::messages {

OmbrixImage::OmbrixImage(std::int32_t format) : m_nFormat(format)
{
    Allocate(0, false);
}

OmbrixImage::OmbrixImage(OmbrixImage&& other) : IOmbrixImage()
{
    TakeOver(other);
}

OmbrixImage::OmbrixImage(IOmbrixImage&& other) : IOmbrixImage()
{
    TakeOver(other);
}

OmbrixImage& OmbrixImage::operator=(OmbrixImage&& other)
{
    if (this != &other) {
        TakeOver(other);
    }
    return *this;
}

void OmbrixImage::TakeOver(IOmbrixImage& other)
{
    m_nFormat = other.GetFormat();
    m_nWidth = other.GetWidth();
    m_nHeight = other.GetHeight();
    m_nPixelDepth = other.GetPixelDepth();
    m_spBuffer = other.GetBuffer();
    if (!m_spBuffer) {
        m_spBuffer = std::make_shared<COmbrixMemoryBuffer>(0);
    }
    other.Reset();
}

OmbrixImage OmbrixImage::Create(std::uint16_t width, std::uint16_t height, std::uint8_t depth)
{
    OmbrixImage image(eRaw);
    image.m_nPixelDepth = depth;
    image.m_nWidth = width;
    image.m_nHeight = height;
    const std::uint64_t bytes = std::uint64_t(width) * height * (depth / 8u);
    if (AllocateFor(image, bytes, true)) {
        image.m_spBuffer->Seek(static_cast<std::int32_t>(bytes), COmbrixMemoryBuffer::kSeekBegin);
    }
    return image;
}

bool OmbrixImage::AllocateFor(IOmbrixImage& out, std::uint64_t bytes, bool zero)
{
    // The block's sizes are 32-bit and Seek takes a signed offset.
    if (bytes > std::uint64_t(std::numeric_limits<std::int32_t>::max())) {
        out.Reset();
        return false;
    }
    out.Allocate(static_cast<std::uint32_t>(bytes), zero);
    const auto buffer = out.GetBuffer();
    if (!buffer || buffer->GetCapacity() < bytes || (bytes != 0 && buffer->GetData() == nullptr)) {
        out.Reset();
        return false;
    }
    return true;
}

bool OmbrixImage::PrepareRaw(IOmbrixImage& out, std::uint16_t width, std::uint16_t height, bool zero)
{
    out.SetFormat(eRaw);
    out.SetWidth(width);
    out.SetHeight(height);
    out.SetPixelDepth(32);
    const std::uint64_t bytes = std::uint64_t(width) * height * 4;
    return AllocateFor(out, bytes, zero) &&
           out.GetBuffer()->Seek(static_cast<std::int32_t>(bytes), COmbrixMemoryBuffer::kSeekBegin);
}

bool OmbrixImage::HasPixels() const
{
    return !IsEmpty() && m_nFormat == eRaw && m_nPixelDepth == 32 &&
           m_spBuffer->GetSize() >= std::uint64_t(m_nWidth) * m_nHeight * 4;
}

bool OmbrixImage::SetBuffer(std::shared_ptr<COmbrixMemoryBuffer> buffer)
{
    if (!buffer) {
        return false;
    }
    m_spBuffer = std::move(buffer);
    return true;
}

bool OmbrixImage::SetData(const void* data, std::uint32_t size)
{
    Allocate(size, false);
    return m_spBuffer->Append(data, size);
}

bool OmbrixImage::IsEmpty() const
{
    return !(m_spBuffer->GetSize() != 0 && m_nWidth != 0 && m_nHeight != 0 && m_nPixelDepth != 0);
}

bool OmbrixImage::IsEqual(const IOmbrixImage& other) const
{
    if (m_nFormat != other.GetFormat() || m_nWidth != other.GetWidth() || m_nHeight != other.GetHeight() ||
        m_nPixelDepth != other.GetPixelDepth()) {
        return false;
    }
    const std::uint64_t bytes = std::uint64_t(m_nWidth) * m_nHeight * BytesPerPixel();
    const auto otherBuffer = other.GetBuffer();
    if (bytes == 0) {
        return true;
    }
    // Never compare beyond what either block holds.
    if (!otherBuffer || m_spBuffer->GetCapacity() < bytes || otherBuffer->GetCapacity() < bytes) {
        return false;
    }
    return std::memcmp(m_spBuffer->GetData(), otherBuffer->GetData(), bytes) == 0;
}

void OmbrixImage::Reset()
{
    m_nFormat = eRaw;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPixelDepth = 32;
    m_spBuffer = std::make_shared<COmbrixMemoryBuffer>(0);
}

void OmbrixImage::Allocate(std::uint32_t size, bool zero)
{
    if (zero && (!m_spBuffer || m_spBuffer->GetCapacity() < size)) {
        // Nothing of a block too small is kept: a new one comes zeroed,
        // rather than grown and then cleared whole.
        m_spBuffer = std::make_shared<COmbrixMemoryBuffer>(COmbrixMemoryBuffer::Zeroed(size));
        return;
    }
    if (m_spBuffer) {
        if (m_spBuffer->GetCapacity() < size) {
            m_spBuffer->Reserve(size);
        }
        m_spBuffer->Seek(0, COmbrixMemoryBuffer::kSeekBegin);
    } else {
        m_spBuffer = std::make_shared<COmbrixMemoryBuffer>(size);
    }
    if (zero && m_spBuffer->GetData() != nullptr) {
        std::memset(m_spBuffer->GetData(), 0, m_spBuffer->GetCapacity());
    }
}

bool OmbrixImage::CopyTo(IOmbrixImage& out) const
{
    if (IsEmpty()) {
        return false;
    }
    out.SetFormat(eRaw);
    out.SetWidth(m_nWidth);
    out.SetHeight(m_nHeight);
    out.SetPixelDepth(m_nPixelDepth);
    out.Allocate(m_spBuffer->GetSize(), false);
    auto buffer = out.GetBuffer();
    if (!buffer || buffer->GetData() == nullptr) {
        out.Reset();
        return false;
    }
    return buffer->Append(m_spBuffer->GetData(), m_spBuffer->GetSize());
}

bool OmbrixImage::MoveTo(IOmbrixImage& out)
{
    if (IsEmpty()) {
        return false;
    }
    out.SetFormat(eRaw);
    out.SetWidth(m_nWidth);
    out.SetHeight(m_nHeight);
    out.SetPixelDepth(m_nPixelDepth);
    out.SetBuffer(m_spBuffer);
    Reset();
    return true;
}

bool OmbrixImage::CopyRegion(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                             IOmbrixImage& out) const
{
    if (x == 0 && y == 0 && width == m_nWidth && height == m_nHeight) {
        return CopyTo(out);
    }
    if (IsEmpty() || m_nFormat != eRaw) {
        return false;
    }
    const std::uint32_t bpp = BytesPerPixel();
    out.SetFormat(eRaw);
    out.SetWidth(width);
    out.SetHeight(height);
    out.SetPixelDepth(m_nPixelDepth);
    // Regions are asked for with peers' numbers (a received desktop's clip).
    const std::uint64_t bytes = std::uint64_t(width) * height * bpp;
    if (bytes > ombrix::messages::kMaxPictureBytes) {
        OMBRIX_LOG(2, "OmbrixImage::CopyRegion - refused a region of " << width << " x " << height);
        out.Reset();
        return false;
    }
    // Only what no row of this image fills has to be cleared: the part past
    // its edges.
    const bool bCovered = std::uint32_t(x) + width <= m_nWidth && std::uint32_t(y) + height <= m_nHeight &&
                          std::uint64_t(m_nWidth) * m_nHeight * bpp <= m_spBuffer->GetSize();
    if (!AllocateFor(out, bytes, !bCovered)) {
        return false;
    }
    if (x >= m_nWidth) {
        return true;  // nothing of this image lies in the region
    }
    auto buffer = out.GetBuffer();
    // Clamped to this image: the span never reaches past its right or bottom edge.
    const std::uint32_t right = std::min<std::uint32_t>(m_nWidth, std::uint32_t(x) + width);
    const std::uint32_t bottom = std::min<std::uint32_t>(m_nHeight, std::uint32_t(y) + height);
    const std::uint64_t rowBytes = std::uint64_t(right - x) * bpp;
    const std::uint64_t outRowBytes = std::uint64_t(width) * bpp;
    const std::uint8_t* source = m_spBuffer->GetData();
    const std::uint64_t sourceBytes = m_spBuffer->GetSize();
    std::uint64_t k = 0;
    for (std::uint32_t row = y; row < bottom; ++row, ++k) {
        const std::uint64_t offset = (std::uint64_t(row) * m_nWidth + x) * bpp;
        if (rowBytes != 0 && offset + rowBytes <= sourceBytes) {
            buffer->Append(source + offset, static_cast<std::uint32_t>(rowBytes));
        }
        buffer->Seek(static_cast<std::int32_t>((k + 1) * outRowBytes), COmbrixMemoryBuffer::kSeekBegin);
    }
    return true;
}

bool OmbrixImage::Merge(const IOmbrixImage& other, std::uint16_t x, std::uint16_t y, IOmbrixImage& out) const
{
    if (m_nFormat != eRaw || other.IsEmpty() || other.GetFormat() != eRaw) {
        return false;
    }
    const std::uint32_t bpp = BytesPerPixel();
    const std::uint16_t width = std::max<std::uint16_t>(m_nWidth, static_cast<std::uint16_t>(x + other.GetWidth()));
    const std::uint16_t height =
        std::max<std::uint16_t>(m_nHeight, static_cast<std::uint16_t>(y + other.GetHeight()));
    out.SetFormat(eRaw);
    out.SetWidth(width);
    out.SetHeight(height);
    out.SetPixelDepth(m_nPixelDepth);
    const std::uint64_t total = std::uint64_t(width) * height * bpp;
    if (!AllocateFor(out, total, true)) {
        return false;
    }
    auto buffer = out.GetBuffer();
    const std::uint64_t stride = std::uint64_t(width) * bpp;
    auto copyRows = [&](const COmbrixMemoryBuffer& from, std::uint16_t fromWidth, std::uint16_t rows,
                        std::uint64_t start) {
        const std::uint64_t rowBytes = std::uint64_t(fromWidth) * bpp;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint64_t source = r * rowBytes;
            const std::uint64_t target = start + r * stride;
            if (source + rowBytes > from.GetCapacity() || target + rowBytes > total) {
                break;
            }
            std::memcpy(buffer->GetData() + target, from.GetData() + source, rowBytes);
        }
    };
    copyRows(*m_spBuffer, m_nWidth, m_nHeight, 0);
    if (auto otherBuffer = other.GetBuffer()) {
        copyRows(*otherBuffer, other.GetWidth(), other.GetHeight(), (std::uint64_t(y) * width + x) * bpp);
    }
    buffer->Seek(static_cast<std::int32_t>(total), COmbrixMemoryBuffer::kSeekBegin);
    return true;
}

bool OmbrixImage::Paste(const IOmbrixImage& source, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                        std::uint16_t height)
{
    if (m_nFormat != eRaw || source.IsEmpty() || source.GetFormat() != eRaw ||
        source.GetPixelDepth() != m_nPixelDepth || x > m_nWidth || y > m_nHeight) {
        return false;
    }
    const std::uint32_t bpp = BytesPerPixel();
    std::uint32_t copyWidth = (width != 0 && width < source.GetWidth()) ? width : source.GetWidth();
    const std::uint32_t copyHeight = (height != 0 && height < source.GetHeight()) ? height : source.GetHeight();
    const std::uint32_t bottom = std::min<std::uint32_t>(m_nHeight, std::uint32_t(y) + copyHeight);
    if (x + copyWidth > m_nWidth) {
        copyWidth = m_nWidth - x;
    }
    const auto sourceBuffer = source.GetBuffer();
    const std::uint64_t sourceStride = std::uint64_t(source.GetWidth()) * bpp;
    const std::uint64_t rowBytes = std::uint64_t(copyWidth) * bpp;
    std::uint64_t sourceOffset = 0;
    for (std::uint32_t row = y; row < bottom; ++row, sourceOffset += sourceStride) {
        const std::uint64_t target = (std::uint64_t(row) * m_nWidth + x) * bpp;
        if (sourceOffset + rowBytes > sourceBuffer->GetCapacity() || target + rowBytes > m_spBuffer->GetCapacity()) {
            break;
        }
        std::memcpy(m_spBuffer->GetData() + target, sourceBuffer->GetData() + sourceOffset, rowBytes);
    }
    return true;
}

bool OmbrixImage::Resample(std::uint16_t width, std::uint16_t height, bool keepAspect, std::int32_t mode,
                           IOmbrixImage& out) const
{
    try {
        if (!HasPixels()) {
            return false;
        }
        if (keepAspect) {
            ombrix::messages::FitSize(m_nWidth, m_nHeight, width, height);
        }
        if (width == 0 || height == 0) {
            return false;
        }
        if (out.GetBuffer() == m_spBuffer) {
            // Written through a block of its own: the source is still being read.
            OmbrixImage scaled;
            return Resample(width, height, false, mode, scaled) && scaled.MoveTo(out);
        }
        if (!PrepareRaw(out, width, height, false)) {
            return false;
        }
        const ombrix::platform::imaging::OmbrixPixels source{m_spBuffer->GetData(), m_nWidth, m_nHeight,
                                                    std::uint64_t(m_nWidth) * 4};
        const ombrix::platform::imaging::OmbrixPixelTarget target{out.GetBuffer()->GetData(), width, height,
                                                         std::uint64_t(width) * 4};
        if (!ombrix::platform::imaging::ResampleBgra(source, target, ombrix::platform::imaging::InterpolationFromMode(mode))) {
            out.Reset();
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool OmbrixImage::Scale(float factor, std::int32_t mode, IOmbrixImage& out) const
{
    const float width = m_nWidth * factor;
    const float height = m_nHeight * factor;
    // Products that no 16-bit size holds (negative, too large, not a number) scale nothing.
    if (!(width > -1.0f && width < 65536.0f && height > -1.0f && height < 65536.0f)) {
        return false;
    }
    return Resample(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), false, mode, out);
}

bool OmbrixImage::SaveToFile(const std::string& path) const
{
    try {
        if (m_spBuffer->GetSize() == 0) {
            return false;
        }
        return ombrix::platform::files::WriteFileReplacing(path, m_spBuffer->GetData(), m_spBuffer->GetSize());
    } catch (...) {
        return false;
    }
}

OmbrixTile::OmbrixTile(OmbrixTile&& other)
    : IOmbrixImage(), OmbrixImage(std::move(static_cast<OmbrixImage&>(other))),
      m_nGridRow(std::exchange(other.m_nGridRow, 0)), m_nGridCol(std::exchange(other.m_nGridCol, 0))
{
}

OmbrixTile& OmbrixTile::operator=(OmbrixTile&& other)
{
    if (this != &other) {
        OmbrixImage::operator=(std::move(static_cast<OmbrixImage&>(other)));
        m_nGridRow = std::exchange(other.m_nGridRow, 0);
        m_nGridCol = std::exchange(other.m_nGridCol, 0);
    }
    return *this;
}

float FitSize(std::uint16_t sourceWidth, std::uint16_t sourceHeight, std::uint16_t& width, std::uint16_t& height)
{
    if (width == 0 || height == 0) {
        width = sourceWidth;
        height = sourceHeight;
        return 1.0f;
    }
    const float factor = std::max(static_cast<float>(sourceHeight) / static_cast<float>(height),
                                  static_cast<float>(sourceWidth) / static_cast<float>(width));
    if (!(factor > 0.0f)) {
        width = 0;  // an empty source fits as nothing
        height = 0;
        return 0.0f;
    }
    width = static_cast<std::uint16_t>(static_cast<float>(sourceWidth) / factor);
    height = static_cast<std::uint16_t>(static_cast<float>(sourceHeight) / factor);
    return factor;
}

std::shared_ptr<IOmbrixTile> CreateTile()
{
    return std::make_shared<OmbrixTile>(eJPEG);
}

}  // namespace ombrix::messages
