// The BGRA resampler over caller memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imaging/OmbrixResampler.h"

using ombrix::platform::imaging::OmbrixInterpolation;
using ombrix::platform::imaging::OmbrixPixels;
using ombrix::platform::imaging::OmbrixPixelTarget;
using ombrix::platform::imaging::ResampleBgra;

namespace {

constexpr OmbrixInterpolation kAll[] = {OmbrixInterpolation::Nearest, OmbrixInterpolation::Linear,
                                        OmbrixInterpolation::Cubic, OmbrixInterpolation::AreaAverage,
                                        OmbrixInterpolation::HighQualityCubic};

// A picture in its own memory, rows padding bytes longer than their pixels.
struct Picture {
    Picture(std::uint32_t w, std::uint32_t h, std::uint32_t padding = 0, std::uint8_t filler = 0)
        : width(w), height(h), pitch(std::uint64_t(w) * 4 + padding), bytes(pitch * h, filler)
    {
    }
    std::uint8_t* At(std::uint32_t x, std::uint32_t y) { return &bytes[y * pitch + x * 4]; }
    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const { return &bytes[y * pitch + x * 4]; }
    void Set(std::uint32_t x, std::uint32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a = 0)
    {
        std::uint8_t* p = At(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
    }
    OmbrixPixels View() const { return {bytes.data(), width, height, pitch}; }
    OmbrixPixelTarget Target() { return {bytes.data(), width, height, pitch}; }

    std::uint32_t width;
    std::uint32_t height;
    std::uint64_t pitch;
    std::vector<std::uint8_t> bytes;
};

Picture Pattern(std::uint32_t w, std::uint32_t h, std::uint32_t padding = 0)
{
    Picture picture(w, h, padding, 0xEE);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            picture.Set(x, y, static_cast<std::uint8_t>(x * 37 + y), static_cast<std::uint8_t>(y * 11),
                        static_cast<std::uint8_t>((x ^ y) * 5), 0x10);
        }
    }
    return picture;
}

}  // namespace

TEST(Resampler, ModeNumbersNameTheirInterpolation)
{
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(0), OmbrixInterpolation::Linear);
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(1), OmbrixInterpolation::Cubic);
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(2), OmbrixInterpolation::AreaAverage);
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(3), OmbrixInterpolation::HighQualityCubic);
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(4), OmbrixInterpolation::Nearest);
    EXPECT_EQ(ombrix::platform::imaging::InterpolationFromMode(-1), OmbrixInterpolation::Nearest);
}

// Weights that do not add up to one, or edges that read outside the source,
// change a flat colour; every written alpha is opaque.
TEST(Resampler, FlatColourStaysFlatAtEverySizeAndEdge)
{
    struct Sizes {
        std::uint32_t sw, sh, tw, th;
    };
    const Sizes cases[] = {{64, 48, 17, 13}, {10, 10, 25, 7}, {7, 3, 7, 3},    {1, 1, 5, 5},
                           {5, 5, 1, 1},     {3, 200, 2, 9},  {300, 2, 301, 3}};
    for (const auto how : kAll) {
        for (const auto& c : cases) {
            Picture source(c.sw, c.sh);
            for (std::uint32_t y = 0; y < c.sh; ++y) {
                for (std::uint32_t x = 0; x < c.sw; ++x) {
                    source.Set(x, y, 10, 200, 77, 0);
                }
            }
            Picture target(c.tw, c.th);
            ASSERT_TRUE(ResampleBgra(source.View(), target.Target(), how));
            for (std::uint32_t y = 0; y < c.th; ++y) {
                for (std::uint32_t x = 0; x < c.tw; ++x) {
                    const std::uint8_t* p = target.At(x, y);
                    ASSERT_EQ(std::vector<int>({p[0], p[1], p[2], p[3]}), std::vector<int>({10, 200, 77, 255}))
                        << "interpolation " << int(how) << ", " << c.sw << "x" << c.sh << " to " << c.tw << "x" << c.th
                        << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Resampler, AreaAverageIsTheMeanOfEachBlockAndNearestTakesTheCentres)
{
    Picture source(4, 2);
    const std::uint8_t values[2][4] = {{0, 40, 100, 200}, {80, 120, 60, 20}};
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            source.Set(x, y, values[y][x], values[y][x], values[y][x]);
        }
    }
    Picture mean(2, 1);
    ASSERT_TRUE(ResampleBgra(source.View(), mean.Target(), OmbrixInterpolation::AreaAverage));
    EXPECT_EQ(mean.At(0, 0)[0], 60);  // (0 + 40 + 80 + 120) / 4
    EXPECT_EQ(mean.At(1, 0)[1], 95);  // (100 + 200 + 60 + 20) / 4

    Picture nearest(2, 1);
    ASSERT_TRUE(ResampleBgra(source.View(), nearest.Target(), OmbrixInterpolation::Nearest));
    EXPECT_EQ(nearest.At(0, 0)[0], 120);  // column 1 of row 1: the centre of each 2 x 2 block
    EXPECT_EQ(nearest.At(1, 0)[0], 20);
}

// Shrinking a one-pixel checkerboard by a factor of 8.53: the averaging
// filters give an even grey, where sampling filters pick bands.
TEST(Resampler, AveragingFiltersDoNotAliasFineDetail)
{
    Picture source(128, 128);
    for (std::uint32_t y = 0; y < 128; ++y) {
        for (std::uint32_t x = 0; x < 128; ++x) {
            const std::uint8_t v = (x + y) % 2 == 0 ? 0 : 255;
            source.Set(x, y, v, v, v);
        }
    }
    for (const auto how : {OmbrixInterpolation::AreaAverage, OmbrixInterpolation::HighQualityCubic}) {
        Picture target(15, 15);
        ASSERT_TRUE(ResampleBgra(source.View(), target.Target(), how));
        for (std::uint32_t y = 0; y < 15; ++y) {
            for (std::uint32_t x = 0; x < 15; ++x) {
                EXPECT_NEAR(target.At(x, y)[0], 127, 6) << "interpolation " << int(how) << " at " << x << "," << y;
            }
        }
    }
}

TEST(Resampler, EnlargingARampKeepsItsEndsAndOrder)
{
    Picture source(4, 1);
    for (std::uint32_t x = 0; x < 4; ++x) {
        source.Set(x, 0, static_cast<std::uint8_t>(x * 80), 0, 0);
    }
    for (const auto how : {OmbrixInterpolation::Linear, OmbrixInterpolation::AreaAverage}) {
        Picture target(16, 2);
        ASSERT_TRUE(ResampleBgra(source.View(), target.Target(), how));
        EXPECT_EQ(target.At(0, 0)[0], 0);
        EXPECT_EQ(target.At(15, 1)[0], 240);
        for (std::uint32_t x = 1; x < 16; ++x) {
            EXPECT_GE(target.At(x, 0)[0], target.At(x - 1, 0)[0]) << "interpolation " << int(how) << " at " << x;
        }
    }
}

// Filler bytes after each row (0xEE) must never reach the output.
TEST(Resampler, RowsAreReadAndWrittenAtTheirPitch)
{
    const Picture tight = Pattern(33, 21);
    const Picture padded = Pattern(33, 21, 12);
    for (const auto how : kAll) {
        Picture expected(20, 30);
        Picture written(20, 30, 8, 0x5A);
        ASSERT_TRUE(ResampleBgra(tight.View(), expected.Target(), how));
        ASSERT_TRUE(ResampleBgra(padded.View(), written.Target(), how));
        for (std::uint32_t y = 0; y < 30; ++y) {
            ASSERT_EQ(0, std::memcmp(expected.At(0, y), written.At(0, y), 20 * 4)) << "interpolation " << int(how);
            ASSERT_EQ(written.At(19, y)[4], 0x5A);  // the target's own padding is left alone
        }
    }
}

TEST(Resampler, RefusesEmptyPicturesAndShortPitches)
{
    const Picture source = Pattern(8, 8);
    Picture target(4, 4, 0, 0x33);
    const OmbrixPixels noData{nullptr, 8, 8, 32};
    const OmbrixPixels shortPitch{source.bytes.data(), 8, 8, 31};
    const OmbrixPixels noWidth{source.bytes.data(), 0, 8, 32};
    for (const auto& bad : {noData, shortPitch, noWidth}) {
        EXPECT_FALSE(ResampleBgra(bad, target.Target(), OmbrixInterpolation::Linear));
    }
    EXPECT_FALSE(ResampleBgra(source.View(), {target.bytes.data(), 4, 0, 16}, OmbrixInterpolation::Linear));
    EXPECT_FALSE(ResampleBgra(source.View(), {target.bytes.data(), 4, 4, 15}, OmbrixInterpolation::Linear));
    for (std::uint8_t byte : target.bytes) {
        ASSERT_EQ(byte, 0x33);
    }
}

TEST(Resampler, CopyOpaqueCopiesTheCommonPartAndSetsAlpha)
{
    const Picture source = Pattern(5, 4, 4);
    Picture target(3, 6, 0, 0x77);
    ombrix::platform::imaging::CopyOpaque(source.View(), target.Target());
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(0, std::memcmp(source.At(x, y), target.At(x, y), 3));
            EXPECT_EQ(target.At(x, y)[3], 0xFF);
        }
    }
    EXPECT_EQ(target.At(0, 4)[0], 0x77);
}
