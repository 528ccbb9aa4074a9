#include "CTilesJoiner.h"

#include <algorithm>
#include <cstring>

#include "OmbrixLog.h"

CTilesJoiner::CTilesJoiner() : m_decompressor(ombrix::COmbrixJpegHandle::MakeDecompressor())
{
    m_frame.Reset();
}

CTilesJoiner::~CTilesJoiner() = default;

bool CTilesJoiner::SetDesktopGeometry(std::uint16_t nWidth, std::uint16_t nHeight, std::uint32_t nOriginX,
                                      std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip)
{
    try {
        const auto nOriginX32 = static_cast<std::int32_t>(nOriginX);
        const auto nOriginY32 = static_cast<std::int32_t>(nOriginY);
        if (nWidth == m_frame.GetWidth() && nHeight == m_frame.GetHeight() && nOriginX32 == m_nOriginX &&
            nOriginY32 == m_nOriginY && nDepth == m_frame.GetPixelDepth() && clip == m_clip && !m_frame.IsEmpty()) {
            return true;
        }
        if (nWidth == 0 || nHeight == 0 || nDepth == 0) {
            return false;
        }
        if (!IsUsable(nWidth, nHeight, nDepth)) {
            OMBRIX_LOG(2, "CTilesJoiner::SetDesktopGeometry - refused a desktop of " << nWidth << " x " << nHeight
                                                                                     << " at depth " << nDepth);
            return false;
        }
        m_clip = clip;
        m_frame = OmbrixImage::Create(nWidth, nHeight, static_cast<std::uint8_t>(nDepth));
        m_nOriginX = nOriginX32;
        m_nOriginY = nOriginY32;
        m_nPixelsWritten += std::uint64_t(nWidth) * nHeight;
        return !m_frame.IsEmpty();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CTilesJoiner::AddTile(std::unique_ptr<OmbrixTile> pTile)
{
    try {
        if (!pTile || m_frame.IsEmpty()) {
            return false;
        }
        const std::int64_t nX = std::int64_t(pTile->GetGridCol()) * pTile->GetWidth();
        const std::int64_t nY = std::int64_t(pTile->GetGridRow()) * pTile->GetHeight();
        const bool bInside = nX >= 0 && nY >= 0 && nX < m_frame.GetWidth() && nY < m_frame.GetHeight();
        std::uint16_t nWidth = 0;
        std::uint16_t nHeight = 0;
        if (!ombrix::ReadJpegSize(m_decompressor.Get(), *pTile, nWidth, nHeight) || !bInside) {
            return false;
        }
        bool bPlaced = false;
        if (nWidth <= kMaxDirectSide && nHeight <= kMaxDirectSide && nX + nWidth <= m_frame.GetWidth() &&
            nY + nHeight <= m_frame.GetHeight()) {
            bPlaced = DecodeInPlace(*pTile, static_cast<std::uint16_t>(nX), static_cast<std::uint16_t>(nY), nWidth,
                                    nHeight);
        } else {
            // One that reaches past the picture's edges is decoded whole, then cut.
            bPlaced = pTile->DecompressJPEG(m_decompressor.Get(), m_decoded) &&
                      m_frame.Paste(m_decoded, static_cast<std::uint16_t>(nX), static_cast<std::uint16_t>(nY), 0, 0);
        }
        if (bPlaced) {
            m_nPixelsWritten += std::uint64_t(nWidth) * nHeight;
        }
        return bPlaced;
    }
    OMBRIX_CATCH_ALL(return false;)
}

// Straight into the picture, where the decoder writes fastest; the pixels it
// covers are kept aside first, so that a tile that fails halfway through
// leaves the picture as it was.
bool CTilesJoiner::DecodeInPlace(const OmbrixTile& tile, std::uint16_t nX, std::uint16_t nY, std::uint16_t nWidth,
                                 std::uint16_t nHeight)
{
    const std::size_t nStride = std::size_t(m_frame.GetWidth()) * 4;
    const std::size_t nRowBytes = std::size_t(nWidth) * 4;
    std::uint8_t* pCell = m_frame.GetBuffer()->GetData() + std::size_t(nY) * nStride + std::size_t(nX) * 4;
    m_vKept.resize(nRowBytes * nHeight);
    for (std::size_t y = 0; y < nHeight; ++y) {
        std::memcpy(m_vKept.data() + y * nRowBytes, pCell + y * nStride, nRowBytes);
    }
    if (ombrix::DecompressJpegPixels(m_decompressor.Get(), tile, pCell, nWidth, nHeight,
                                     static_cast<std::uint32_t>(nStride))) {
        return true;
    }
    for (std::size_t y = 0; y < nHeight; ++y) {
        std::memcpy(pCell + y * nStride, m_vKept.data() + y * nRowBytes, nRowBytes);
    }
    return false;
}

void CTilesJoiner::GetDesktopOrigin(std::int16_t& nX, std::int16_t& nY) const
{
    nX = static_cast<std::int16_t>(m_nOriginX);
    nY = static_cast<std::int16_t>(m_nOriginY);
}

bool CTilesJoiner::IsUsable(std::uint64_t nWidth, std::uint64_t nHeight, std::uint16_t nDepth)
{
    return nDepth == 32 && nWidth > 0 && nHeight > 0 && nWidth <= ombrix::kMaxPictureSide &&
           nHeight <= ombrix::kMaxPictureSide && nWidth * nHeight * 4 <= ombrix::kMaxPictureBytes;
}

CTilesJoiner::Region CTilesJoiner::RegionOf(std::int64_t nWidth, std::int64_t nHeight, std::int32_t nOriginX,
                                            std::int32_t nOriginY, ClipRect clip)
{
    Region region;
    region.x = std::clamp<std::int64_t>(std::int64_t(clip.left) + nOriginX, 0, nWidth);
    region.y = std::clamp<std::int64_t>(std::int64_t(clip.top) + nOriginY, 0, nHeight);
    region.width = clip.right != clip.left ? std::int64_t(clip.right) - clip.left : nWidth - region.x;
    region.height = clip.bottom != clip.top ? std::int64_t(clip.bottom) - clip.top : nHeight - region.y;
    region.width = std::clamp<std::int64_t>(region.width, 0, nWidth - region.x);
    region.height = std::clamp<std::int64_t>(region.height, 0, nHeight - region.y);
    return region;
}

bool CTilesJoiner::FrameBytesOf(std::uint32_t nWidth, std::uint32_t nHeight, std::uint32_t nOriginX,
                                std::uint32_t nOriginY, std::uint16_t nDepth, ClipRect clip, std::uint64_t& nBytes)
{
    if (!IsUsable(nWidth, nHeight, nDepth)) {
        return false;
    }
    const Region region = RegionOf(nWidth, nHeight, static_cast<std::int32_t>(nOriginX),
                                   static_cast<std::int32_t>(nOriginY), clip);
    nBytes = std::uint64_t(region.width) * std::uint64_t(region.height) * 4;
    return true;
}

std::uint64_t CTilesJoiner::GetFrameBytes() const
{
    const Region region = RegionOf(m_frame.GetWidth(), m_frame.GetHeight(), m_nOriginX, m_nOriginY, m_clip);
    return std::uint64_t(region.width) * std::uint64_t(region.height) * 4;
}

std::unique_ptr<IOmbrixImage> CTilesJoiner::GetFrame()
{
    try {
        const Region region = RegionOf(m_frame.GetWidth(), m_frame.GetHeight(), m_nOriginX, m_nOriginY, m_clip);
        if (region.width == 0 || region.height == 0) {
            return nullptr;
        }
        auto pFrame = std::make_unique<OmbrixImage>(eRaw);
        if (!m_frame.CopyRegion(static_cast<std::uint16_t>(region.x), static_cast<std::uint16_t>(region.y),
                                static_cast<std::uint16_t>(region.width), static_cast<std::uint16_t>(region.height),
                                *pFrame)) {
            return nullptr;
        }
        return pFrame;
    }
    OMBRIX_CATCH_ALL(return nullptr;)
}
