#include "tests/support/screen_peer/OmbrixScreenJpeg.h"

#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace ombrix::test::screen {

namespace {

struct CHandle {
    explicit CHandle(tjhandle h) : handle(h) {}
    ~CHandle()
    {
        if (handle) {
            tjDestroy(handle);
        }
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    tjhandle handle;
};

}  // namespace

bool JpegSize(const Bytes& jpeg, int& width, int& height)
{
    CHandle d(tjInitDecompress());
    int subsampling = 0;
    int colorspace = 0;
    return d.handle && !jpeg.empty() &&
           tjDecompressHeader3(d.handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                               &subsampling, &colorspace) == 0;
}

bool DecodeJpeg(const Bytes& jpeg, CPixels& out)
{
    int width = 0;
    int height = 0;
    if (!JpegSize(jpeg, width, height) || width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        return false;
    }
    CHandle d(tjInitDecompress());
    CPixels pixels(width, height);
    if (!d.handle || tjDecompress2(d.handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.bgra.data(),
                                   width, 0, height, TJPF_BGRA, TJFLAG_ACCURATEDCT) != 0) {
        return false;
    }
    out = std::move(pixels);
    return true;
}

Bytes EncodeJpeg(const CPixels& pixels, int quality)
{
    CHandle c(tjInitCompress());
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    if (!c.handle || tjCompress2(c.handle, pixels.bgra.data(), pixels.nWidth, 0, pixels.nHeight, TJPF_BGRA, &pOut,
                                 &nOut, TJSAMP_444, quality, TJFLAG_FASTDCT) != 0) {
        tjFree(pOut);
        return {};
    }
    Bytes jpeg(pOut, pOut + nOut);
    tjFree(pOut);
    return jpeg;
}

int MaxChannelDifference(const CPixels& a, const CPixels& b)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.bgra.size() != b.bgra.size()) {
        return -1;
    }
    int worst = 0;
    for (std::size_t i = 0; i < a.bgra.size(); ++i) {
        if (i % 4 != 3) {
            worst = std::max(worst, std::abs(static_cast<int>(a.bgra[i]) - static_cast<int>(b.bgra[i])));
        }
    }
    return worst;
}

double MeanChannelDifference(const CPixels& a, const CPixels& b)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.bgra.size() != b.bgra.size()) {
        return -1;
    }
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.bgra.size(); ++i) {
        if (i % 4 != 3) {
            sum += std::abs(static_cast<int>(a.bgra[i]) - static_cast<int>(b.bgra[i]));
            ++n;
        }
    }
    return n ? sum / static_cast<double>(n) : 0;
}

CPixels DesktopLikePicture(int width, int height, unsigned seed)
{
    CPixels p(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.At(x, y);
            // Windows with flat fills and a title bar over a gradient desktop.
            const int window = ((x / 97 + y / 61 + static_cast<int>(seed)) % 3);
            if (window == 0) {
                px[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
                px[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
                px[2] = static_cast<std::uint8_t>((seed * 40) & 0xFF);
            } else if (y % 61 < 12) {
                px[0] = 0x80;
                px[1] = 0x40;
                px[2] = static_cast<std::uint8_t>(0x20 + seed);
            } else {
                const bool text = ((x * 7 + y * 3 + static_cast<int>(seed)) % 11) == 0 && (y % 8) < 5;
                px[0] = px[1] = px[2] = text ? 0x10 : 0xF0;
            }
            px[3] = 0xFF;
        }
    }
    return p;
}

CPixels NoisePicture(int width, int height, unsigned seed)
{
    CPixels p(width, height);
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < p.bgra.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p.bgra[i] = i % 4 == 3 ? 0xFF : static_cast<std::uint8_t>(state);
    }
    return p;
}

}  // namespace ombrix::test::screen
