#include "OmbrixImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "OmbrixFileWriter.h"
#include "OmbrixLog.h"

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
    image.Allocate(std::uint32_t(width) * height * (depth / 8u), true);
    if (image.m_spBuffer->GetData() != nullptr) {
        image.m_spBuffer->Seek(0, COmbrixMemoryBuffer::kSeekEnd);
    } else {
        image.Reset();
    }
    return image;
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
    out.Allocate(std::uint32_t(width) * height * bpp, true);
    auto buffer = out.GetBuffer();
    if (!buffer || buffer->GetData() == nullptr) {
        out.Reset();
        return false;
    }
    if (x >= m_nWidth) {
        return true;  // nothing of this image lies in the region
    }
    const std::uint16_t right = std::min<std::uint16_t>(m_nWidth, static_cast<std::uint16_t>(x + width));
    const std::uint16_t bottom = std::min<std::uint16_t>(m_nHeight, static_cast<std::uint16_t>(y + height));
    const std::uint32_t rowBytes = right > x ? static_cast<std::uint16_t>((right - x) * bpp) : 0;
    const std::uint32_t outRowBytes = std::uint32_t(width) * bpp;
    const std::uint8_t* source = m_spBuffer->GetData();
    const std::uint64_t sourceBytes = m_spBuffer->GetSize();
    std::uint32_t k = 0;
    for (std::uint32_t row = y; row < bottom; ++row, ++k) {
        const std::uint64_t offset = (std::uint64_t(row) * m_nWidth + x) * bpp;
        if (rowBytes != 0 && offset + rowBytes <= sourceBytes) {
            buffer->Append(source + offset, rowBytes);
        }
        buffer->Seek(static_cast<std::int32_t>(std::uint64_t(k + 1) * outRowBytes), COmbrixMemoryBuffer::kSeekBegin);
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
    out.Allocate(static_cast<std::uint32_t>(total), true);
    auto buffer = out.GetBuffer();
    if (!buffer || buffer->GetData() == nullptr || buffer->GetCapacity() < total) {
        out.Reset();
        return false;
    }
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
    buffer->Seek(0, COmbrixMemoryBuffer::kSeekEnd);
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

bool OmbrixImage::Resample(std::uint16_t, std::uint16_t, bool, std::int32_t, IOmbrixImage&) const
{
    return false;
}

bool OmbrixImage::Scale(float factor, std::int32_t mode, IOmbrixImage& out) const
{
    return Resample(static_cast<std::uint16_t>(static_cast<std::int64_t>(m_nWidth * factor)),
                    static_cast<std::uint16_t>(static_cast<std::int64_t>(m_nHeight * factor)), false, mode, out);
}

bool OmbrixImage::SaveToFile(const std::string& path) const
{
    try {
        if (m_spBuffer->GetSize() == 0) {
            return false;
        }
        return ombrix::WriteFileReplacing(path, m_spBuffer->GetData(), m_spBuffer->GetSize());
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

namespace ombrix {

std::shared_ptr<IOmbrixTile> CreateTile()
{
    return std::make_shared<OmbrixTile>(eJPEG);
}

}  // namespace ombrix
