#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GdiplusWrapper.h"
#include "OmbrixOffscreenPresentation.h"

using namespace ombrix;

namespace {

constexpr ColorRef kRed = MakeColorRef(0xFF, 0, 0);
constexpr ColorRef kBlue = MakeColorRef(0x20, 0x2A, 0x35);
constexpr ColorRef kWhite = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr ColorRef kGreen = MakeColorRef(0, 0xFF, 0);

// PNG bytes of a 4 x 2 picture: the left half red, the right half blue.
std::vector<std::uint8_t> TwoColourPng()
{
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 2);
    cairo_t* cr = cairo_create(picture);
    {
        CCanvas canvas(cr);
        canvas.FillRect(Rect{0, 0, 2, 2}, kRed);
        canvas.FillRect(Rect{2, 0, 4, 2}, kBlue);
    }
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes;
    cairo_surface_write_to_png_stream(
        picture,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(picture);
    return bytes;
}

// A 64 x 64 surface to draw on and read back.
class CSurface {
public:
    CSurface() : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64)), m_pCairo(cairo_create(m_pSurface))
    {
        CCanvas(m_pCairo).FillRect(Rect{0, 0, 64, 64}, kWhite);
    }
    ~CSurface()
    {
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }
    ColorRef At(int x, int y)
    {
        cairo_surface_flush(m_pSurface);
        const auto* row = cairo_image_surface_get_data(m_pSurface) + y * cairo_image_surface_get_stride(m_pSurface);
        std::uint32_t pixel;
        std::memcpy(&pixel, row + x * 4, 4);
        return MakeColorRef((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCairo;
};

}  // namespace

TEST(GdiplusWrapper, LoadsPngBytesAndRefusesWhatIsNot)
{
    const auto png = TwoColourPng();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loads;
    };
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<Case> cases = {
        {"a PNG", png, true},
        {"half a PNG", truncated, false},
        {"not a picture", {'h', 'e', 'l', 'l', 'o'}, false},
        {"nothing", {}, false},
    };
    CGdiplusWrapper bitmap;
    for (const auto& c : cases) {
        EXPECT_EQ(bitmap.LoadBitmapFromBuffer(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.loads)
            << c.name;
        EXPECT_EQ(bitmap.IsValid(), c.loads) << c.name;
        EXPECT_EQ(bitmap.GetWidth(), c.loads ? 4u : 0u) << c.name;
        EXPECT_EQ(bitmap.GetHeight(), c.loads ? 2u : 0u) << c.name;
    }
    EXPECT_FALSE(bitmap.LoadBitmapFromFile("/nonexistent/picture.png"));
    EXPECT_NE(CGdiplusWrapper::GdiplusStartup(), 0u);
}

TEST(GdiplusWrapper, DrawsWholeOrInPartAtItsOwnSize)
{
    const auto png = TwoColourPng();
    CGdiplusWrapper bitmap;
    ASSERT_TRUE(bitmap.LoadBitmapFromBuffer(png.data(), static_cast<std::uint32_t>(png.size())));
    CSurface surface;
    CCanvas canvas(surface.m_pCairo);
    EXPECT_TRUE(bitmap.DrawBitmap(canvas, 10, 20));
    EXPECT_EQ(surface.At(10, 20), kRed);
    EXPECT_EQ(surface.At(13, 21), kBlue);
    EXPECT_EQ(surface.At(14, 21), kWhite) << "unscaled";
    EXPECT_EQ(surface.At(10, 22), kWhite);
    // Only the blue half, its corner at (30, 30).
    EXPECT_TRUE(bitmap.DrawBitmap(canvas, Rect{2, 0, 4, 2}, Point{30, 30}));
    EXPECT_EQ(surface.At(30, 30), kBlue);
    EXPECT_EQ(surface.At(31, 31), kBlue);
    EXPECT_EQ(surface.At(32, 30), kWhite);
    EXPECT_EQ(surface.At(29, 30), kWhite);
}

TEST(GdiplusWrapper, DialogFrameFillsBackHeaderAndFrame)
{
    ASSERT_NE(UsePresentation(std::make_unique<COffscreenPresentation>()), nullptr);
    CWindow dialog;
    ASSERT_TRUE(dialog.Create("Static", u"", kWsPopup, Rect{0, 0, 64, 64}, nullptr));
    CSurface surface;
    CCanvas canvas(surface.m_pCairo);
    ASSERT_TRUE(CGdiplusWrapper::DrawDialogFrame(&dialog, canvas, kRed, kBlue, kGreen, 4, 10, true));
    struct Probe {
        Point at;
        ColorRef expected;
    };
    // The frame is 4 wide, centred on the rectangle 4 in from the edges: pixels 2 to 5.
    for (const Probe& p : {Probe{{0, 30}, kBlue}, Probe{{1, 30}, kBlue}, Probe{{2, 30}, kRed}, Probe{{5, 30}, kRed},
                           Probe{{6, 30}, kBlue}, Probe{{30, 8}, kGreen}, Probe{{30, 13}, kGreen},
                           Probe{{30, 14}, kBlue}, Probe{{61, 30}, kRed}, Probe{{62, 30}, kBlue}}) {
        EXPECT_EQ(surface.At(p.at.x, p.at.y), p.expected) << p.at.x << "," << p.at.y;
    }
    EXPECT_FALSE(CGdiplusWrapper::DrawFrame(canvas, Rect{0, 0, 5, 5}, kRed, 0));
}
