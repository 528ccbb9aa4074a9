// JPEG coding, fitting and rescaling of images.
#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/messages/MessageTestSupport.h"
#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth raw picture with some detail, alpha 0 so that decoding shows its own.
OmbrixImage Gradient(std::uint16_t width, std::uint16_t height)
{
    OmbrixImage image = OmbrixImage::Create(width, height, 32);
    std::uint8_t* p = image.GetBuffer()->GetData();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<std::uint8_t>((x + y) * 2);
            p[3] = 0;
        }
    }
    return image;
}

Bytes BytesOf(const IOmbrixImage& image)
{
    const auto buffer = image.GetBuffer();
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetSize());
}

// What TurboJPEG itself makes of the pixels with the same settings.
Bytes DirectJpeg(const OmbrixImage& image, int quality)
{
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    const int result = tjCompress2(handle, image.GetBuffer()->GetData(), image.GetWidth(), 0, image.GetHeight(),
                                   TJPF_BGRA, &jpeg, &size, TJSAMP_444, quality, TJFLAG_FASTDCT);
    Bytes bytes;
    if (result == 0) {
        bytes.assign(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    return bytes;
}

OmbrixTile JpegTile(const Bytes& bytes, std::uint8_t depth = 32)
{
    OmbrixTile tile(eJPEG);
    tile.SetWidth(64);
    tile.SetHeight(64);
    tile.SetPixelDepth(depth);
    if (!bytes.empty()) {
        tile.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    return tile;
}

// The bytes of a real JPEG image whose frame header claims width x height.
Bytes WithFrameSize(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

class ImageJpeg : public ::testing::Test {
protected:
    ombrix::messages::COmbrixJpegHandle m_compressor = ombrix::messages::COmbrixJpegHandle::MakeCompressor();
    ombrix::messages::COmbrixJpegHandle m_decompressor = ombrix::messages::COmbrixJpegHandle::MakeDecompressor();
};

}  // namespace

TEST_F(ImageJpeg, CompressionIsByteForByteWhatTurboJpegMakes)
{
    struct Case {
        std::uint16_t width, height;
        std::uint8_t quality;
    };
    const Case cases[] = {{1, 1, 75}, {13, 7, 75}, {64, 64, 75}, {100, 70, 100}, {301, 17, 1}};
    for (const auto& c : cases) {
        const OmbrixImage image = Gradient(c.width, c.height);
        OmbrixImage jpeg;
        ASSERT_TRUE(image.CompressJPEG(m_compressor.Get(), c.quality, jpeg)) << c.width << "x" << c.height;
        EXPECT_EQ(jpeg.GetFormat(), eJPEG);
        EXPECT_EQ(jpeg.GetWidth(), c.width);
        EXPECT_EQ(jpeg.GetHeight(), c.height);
        EXPECT_EQ(jpeg.GetPixelDepth(), 32);
        EXPECT_EQ(BytesOf(jpeg), DirectJpeg(image, c.quality)) << c.width << "x" << c.height;
    }

    // The thread's own compressor, with the quality capped at 100; the
    // caller's compressor gets the quality as it is, and TurboJPEG refuses 150.
    const OmbrixImage image = Gradient(40, 30);
    OmbrixImage capped;
    ASSERT_TRUE(image.CompressJPEG(150, capped));
    EXPECT_EQ(BytesOf(capped), DirectJpeg(image, 100));
    OmbrixImage refused;
    EXPECT_FALSE(image.CompressJPEG(m_compressor.Get(), 150, refused));
}

TEST_F(ImageJpeg, CompressionRefusesWhatItCannotReadWhole)
{
    OmbrixImage out;
    const OmbrixImage image = Gradient(8, 8);
    EXPECT_FALSE(image.CompressJPEG(nullptr, 75, out));
    EXPECT_FALSE(OmbrixImage().CompressJPEG(m_compressor.Get(), 75, out));

    OmbrixImage shallow = Gradient(8, 8);
    shallow.SetPixelDepth(24);
    EXPECT_FALSE(shallow.CompressJPEG(m_compressor.Get(), 75, out));

    // Sizes that claim more pixels than the buffer holds are never read past it.
    OmbrixImage overstated = Gradient(8, 8);
    overstated.SetWidth(4000);
    EXPECT_FALSE(overstated.CompressJPEG(m_compressor.Get(), 75, out));
    EXPECT_TRUE(out.IsEmpty());

    // An image that already is JPEG needs nothing and leaves out alone.
    OmbrixTile tile = JpegTile({1, 2, 3});
    OmbrixImage untouched = Gradient(2, 2);
    EXPECT_TRUE(tile.CompressJPEG(m_compressor.Get(), 75, untouched));
    EXPECT_EQ(untouched.GetFormat(), eRaw);
    EXPECT_EQ(untouched.GetWidth(), 2);
}

TEST_F(ImageJpeg, DecodingGivesTheOpaquePictureAndReusesTheBlock)
{
    const OmbrixImage image = Gradient(64, 64);
    OmbrixTile tile(eJPEG);
    ASSERT_TRUE(image.CompressJPEG(m_compressor.Get(), 100, tile));

    OmbrixImage decoded;
    ASSERT_TRUE(tile.DecompressJPEG(m_decompressor.Get(), decoded));
    EXPECT_EQ(decoded.GetFormat(), eRaw);
    EXPECT_EQ(decoded.GetWidth(), 64);
    EXPECT_EQ(decoded.GetHeight(), 64);
    EXPECT_EQ(decoded.GetBuffer()->GetSize(), 64u * 64 * 4);
    const std::uint8_t* expected = image.GetBuffer()->GetData();
    const std::uint8_t* got = decoded.GetBuffer()->GetData();
    for (std::uint32_t i = 0; i < 64u * 64; ++i) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_NEAR(got[i * 4 + c], expected[i * 4 + c], 8) << "pixel " << i;
        }
        ASSERT_EQ(got[i * 4 + 3], 0xFF);
    }

    // Frame after frame into the same image: no new block.
    const std::uint8_t* block = decoded.GetBuffer()->GetData();
    ASSERT_TRUE(tile.DecompressJPEG(m_decompressor.Get(), decoded));
    EXPECT_EQ(decoded.GetBuffer()->GetData(), block);

    // A tile decoded into itself.
    ASSERT_TRUE(tile.DecompressJPEG(m_decompressor.Get(), tile));
    EXPECT_EQ(tile.GetFormat(), eRaw);
    EXPECT_TRUE(tile.IsEqual(decoded));
}

// Bytes from a peer: each is refused without a crash, an over-read or a large
// allocation (ASan and UBSan watch), and leaves no half-decoded picture.
TEST_F(ImageJpeg, HostileJpegImagesAreRefused)
{
    ombrix::platform::logging::CLogCapture log;
    OmbrixImage good;
    ASSERT_TRUE(Gradient(64, 64).CompressJPEG(m_compressor.Get(), 75, good));
    const Bytes jpeg = BytesOf(good);

    struct Case {
        const char* what;
        Bytes bytes;
        std::uint8_t depth;
        const char* logged;
    };
    const Case cases[] = {
        {"cut in its tables", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)), 32,
         "OmbrixImage::DecompressJPEG - tjDecompressHeader3 failed with: "},
        {"cut in its scan", Bytes(jpeg.begin(), jpeg.end() - 40), 32,
         "OmbrixImage::DecompressJPEG - tjDecompress2 failed with: "},
        {"no frame header", Bytes(jpeg.begin(), jpeg.begin() + 20), 32,
         "OmbrixImage::DecompressJPEG - refused a picture of 0 x 0"},
        {"garbage", Bytes(300, 0x5A), 32, "OmbrixImage::DecompressJPEG - tjDecompressHeader3 failed with: "},
        {"65500 x 65500", WithFrameSize(jpeg, 65500, 65500), 32,
         "OmbrixImage::DecompressJPEG - refused a picture of 65500 x 65500"},
        {"a side beyond 16384", WithFrameSize(jpeg, 16385, 8), 32,
         "OmbrixImage::DecompressJPEG - refused a picture of 16385 x 8"},
        {"beyond 256 MiB", WithFrameSize(jpeg, 9000, 9000), 32,
         "OmbrixImage::DecompressJPEG - refused a picture of 9000 x 9000"},
        {"depth 24", jpeg, 24, "OmbrixImage::DecompressJPEG - refused a JPEG image of depth 24"},
        {"depth 0", jpeg, 0, "OmbrixImage::DecompressJPEG - refused a JPEG image of depth 0"},
        {"no bytes", {}, 32, nullptr},
    };
    for (const auto& c : cases) {
        log.Clear();
        const OmbrixTile tile = JpegTile(c.bytes, c.depth);
        OmbrixImage out = Gradient(4, 4);
        EXPECT_FALSE(tile.DecompressJPEG(m_decompressor.Get(), out)) << c.what;
        // The same decompressor still decodes the next good tile.
        OmbrixImage next;
        EXPECT_TRUE(JpegTile(jpeg).DecompressJPEG(m_decompressor.Get(), next)) << "after " << c.what;
        EXPECT_EQ(next.GetWidth(), 64);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.HasPrefix(c.logged, 2)) << c.what;
        }
    }

    OmbrixImage out;
    EXPECT_FALSE(JpegTile(jpeg).DecompressJPEG(nullptr, out));
    EXPECT_FALSE(Gradient(8, 8).DecompressJPEG(m_decompressor.Get(), out));  // raw, not JPEG
    // A decode that fails half way leaves no picture behind.
    OmbrixImage cut = Gradient(4, 4);
    EXPECT_FALSE(JpegTile(Bytes(jpeg.begin(), jpeg.end() - 40)).DecompressJPEG(m_decompressor.Get(), cut));
    EXPECT_TRUE(cut.IsEmpty());
}

// The quick look at a JPEG image's size answers what the decoder reads, or
// leaves it to the decoder; never another size.
TEST_F(ImageJpeg, ALookAtTheSizeAnswersWhatTheDecoderReads)
{
    OmbrixImage good;
    ASSERT_TRUE(Gradient(64, 48).CompressJPEG(m_compressor.Get(), 75, good));
    const Bytes jpeg = BytesOf(good);
    auto frameAt = [&jpeg]() {
        for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return std::ptrdiff_t(0);
    };
    const std::ptrdiff_t frame = frameAt();
    ASSERT_GT(frame, 2);
    auto withBefore = [&](const Bytes& segment) {
        Bytes bytes(jpeg.begin(), jpeg.begin() + frame);
        bytes.insert(bytes.end(), segment.begin(), segment.end());
        bytes.insert(bytes.end(), jpeg.begin() + frame, jpeg.end());
        return bytes;
    };
    auto withFrameMarker = [&](std::uint8_t marker) {
        Bytes bytes = jpeg;
        bytes[static_cast<std::size_t>(frame) + 1] = marker;
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool answered;
    };
    std::vector<Case> cases = {
        {"a tile", jpeg, true},
        {"fill bytes before a marker", withBefore({0xFF, 0xFF}), true},
        {"a comment and application data first", withBefore({0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xE5, 0, 2}), true},
        {"65500 x 65500", WithFrameSize(jpeg, 65500, 65500), true},
        {"cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + frame), false},
        {"cut in its frame header", Bytes(jpeg.begin(), jpeg.begin() + frame + 8), false},
        {"a zero height", WithFrameSize(jpeg, 64, 0), false},
        {"a marker the decoder does not know", withBefore({0xFF, 0xF3, 0, 2}), false},
        {"a marker without a length", withBefore({0xFF, 0xD0}), false},
        {"a scan before the frame", withBefore({0xFF, 0xDA, 0, 2}), false},
        {"a length past the end", withBefore({0xFF, 0xE1, 0xFF, 0xF0}), false},
        {"a length below its own", withBefore({0xFF, 0xE1, 0, 1}), false},
        {"garbage between segments", withBefore({0x12}), false},
        {"a lossless frame", withFrameMarker(0xC3), false},
        {"a hierarchical frame", withFrameMarker(0xC5), false},
        {"no start of image", Bytes(jpeg.begin() + 2, jpeg.end()), false},
        {"garbage", Bytes(300, 0x5A), false},
        {"two bytes", Bytes{0xFF, 0xD8}, false},
        {"no bytes", {}, false},
    };
    for (const auto& file : ombrix_test::FilesIn(OMBRIX_JPEG_SEEDS_DIR)) {
        cases.push_back(Case{"a fuzz seed", ombrix_test::ReadFileBytes(file), true});
    }
    for (const Case& c : cases) {
        std::uint16_t width = 7;
        std::uint16_t height = 7;
        const bool answered = ombrix::messages::PeekJpegSize(c.bytes.data(), c.bytes.size(), width, height);
        EXPECT_EQ(answered, c.answered) << c.what;
        if (!answered) {
            continue;
        }
        int w = 0;
        int h = 0;
        int subsampling = 0;
        int colorspace = 0;
        ombrix::messages::COmbrixJpegHandle reader = ombrix::messages::COmbrixJpegHandle::MakeDecompressor();
        ASSERT_EQ(tjDecompressHeader3(reader.Get(), c.bytes.data(), static_cast<unsigned long>(c.bytes.size()), &w, &h,
                                      &subsampling, &colorspace),
                  0)
            << c.what;
        EXPECT_EQ(width, w) << c.what;
        EXPECT_EQ(height, h) << c.what;
    }
    // Where the look answers and the image is broken after the frame header,
    // the decode refuses it.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    const Bytes cut(jpeg.begin(), jpeg.end() - 40);
    ASSERT_TRUE(ombrix::messages::PeekJpegSize(cut.data(), cut.size(), width, height));
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    EXPECT_FALSE(ombrix::messages::DecompressJpegBytes(m_decompressor.Get(), cut.data(), static_cast<std::uint32_t>(cut.size()),
                                             pixels.data(), width, height, std::uint32_t(width) * 4));
}

// The decoder fuzzer's seeds are real JPEG images of the kinds peers send:
// tiles, edge tiles, thumbnails, 4:2:0, grey and progressive ones.
TEST_F(ImageJpeg, EveryFuzzSeedDecodes)
{
    const auto files = ombrix_test::FilesIn(OMBRIX_JPEG_SEEDS_DIR);
    ASSERT_GE(files.size(), 5u);
    for (const auto& file : files) {
        const OmbrixTile tile = JpegTile(ombrix_test::ReadFileBytes(file));
        OmbrixImage decoded;
        EXPECT_TRUE(tile.DecompressJPEG(m_decompressor.Get(), decoded)) << file;
        EXPECT_FALSE(decoded.IsEmpty()) << file;
    }
}

TEST(ImageFit, FitsKeepTheAspectInSinglePrecision)
{
    struct Case {
        std::uint16_t sw, sh, w, h;
        std::uint16_t fw, fh;
        float factor;
    };
    const Case cases[] = {
        {1920, 1080, 300, 170, 300, 168, 6.4f},
        {1920, 1080, 300, 168, 298, 168, 1080.0f / 168.0f},  // the second fit of a capture
        {1280, 1024, 300, 170, 212, 170, 1024.0f / 170.0f},
        {1280, 1024, 212, 170, 212, 169, 1280.0f / 212.0f},
        {1920, 1080, 0, 170, 1920, 1080, 1.0f},
        {100, 50, 300, 170, 300, 150, 100.0f / 300.0f},  // a small source grows to the box
        {0, 0, 300, 170, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        std::uint16_t w = c.w;
        std::uint16_t h = c.h;
        EXPECT_FLOAT_EQ(ombrix::messages::FitSize(c.sw, c.sh, w, h), c.factor)
            << c.sw << "x" << c.sh << " in " << c.w << "x" << c.h;
        EXPECT_EQ(w, c.fw);
        EXPECT_EQ(h, c.fh);
    }
}

TEST(ImageResample, ResampleFitsOnceAndScaleTruncates)
{
    const OmbrixImage image = Gradient(192, 108);
    OmbrixImage out;
    ASSERT_TRUE(image.Resample(30, 17, true, 2, out));
    EXPECT_EQ(out.GetWidth(), 30);
    EXPECT_EQ(out.GetHeight(), 16);
    EXPECT_EQ(out.GetFormat(), eRaw);
    EXPECT_EQ(out.GetBuffer()->GetSize(), 30u * 16 * 4);

    ASSERT_TRUE(image.Resample(50, 50, false, 0, out));
    EXPECT_EQ(out.GetWidth(), 50);
    EXPECT_EQ(out.GetHeight(), 50);
    EXPECT_FALSE(image.Resample(0, 50, false, 0, out));

    ASSERT_TRUE(image.Scale(0.33f, 1, out));
    EXPECT_EQ(out.GetWidth(), 63);  // 192 x 0.33 = 63.36
    EXPECT_EQ(out.GetHeight(), 35);
    for (float factor :
         {-1.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(image.Scale(factor, 0, out)) << factor;
    }
}

TEST(ImageResample, OnlyWholeRawPicturesAreRescaled)
{
    OmbrixImage out;
    OmbrixTile jpeg = JpegTile({1, 2, 3, 4});
    EXPECT_FALSE(jpeg.Resample(10, 10, false, 0, out));
    OmbrixImage shallow = Gradient(8, 8);
    shallow.SetPixelDepth(24);
    EXPECT_FALSE(shallow.Resample(4, 4, false, 0, out));
    OmbrixImage overstated = Gradient(8, 8);
    overstated.SetHeight(900);
    EXPECT_FALSE(overstated.Resample(4, 4, false, 0, out));

    // Into itself, and into the same image again without a new block.
    OmbrixImage image = Gradient(40, 40);
    ASSERT_TRUE(image.Resample(20, 20, false, 3, image));
    EXPECT_EQ(image.GetWidth(), 20);
    OmbrixImage reused;
    ASSERT_TRUE(image.Resample(10, 10, false, 0, reused));
    const std::uint8_t* block = reused.GetBuffer()->GetData();
    ASSERT_TRUE(image.Resample(8, 8, false, 2, reused));
    EXPECT_EQ(reused.GetBuffer()->GetData(), block);
}

TEST(ImageSizes, SizesBeyondWhatABlockHoldsAreRefused)
{
    // 65535 x 65535 x 4 bytes overflows 32 bits: refused, never wrapped.
    const OmbrixImage huge = OmbrixImage::Create(65535, 65535, 32);
    EXPECT_TRUE(huge.IsEmpty());
    const OmbrixImage source = Gradient(16, 16);
    OmbrixImage region;
    EXPECT_FALSE(source.CopyRegion(1, 1, 65535, 65535, region));
    EXPECT_TRUE(region.IsEmpty());
    // A region of a received desktop is sized by the peer: beyond 256 MiB it is refused.
    EXPECT_FALSE(source.CopyRegion(1, 1, 16384, 4097, region));
    EXPECT_TRUE(source.CopyRegion(1, 1, 64, 64, region));
    EXPECT_FALSE(OmbrixImage::PrepareRaw(region, 65535, 65535, false));
}
