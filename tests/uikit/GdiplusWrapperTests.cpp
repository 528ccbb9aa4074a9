#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "uikit/CGdiplusWrapper.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixPngBytes.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::uikit::CGdiplusWrapper;

namespace {

// A picture of w x h: the left half red, the right half blue, as PNG bytes.
std::vector<std::uint8_t> MakePng(int w, int h)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, w / 2, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, w / 2, 0, w - w / 2, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> bytes = ombrix::test::PngBytes(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

// A canvas to draw on and probe single pixels of (0x00RRGGBB).
class Canvas {
public:
    Canvas(int w, int h) : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)), m_cr(cairo_create(m_surface))
    {
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
    }
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    cairo_t* Dc() const { return m_cr; }
    std::uint32_t Pixel(int x, int y) const
    {
        cairo_surface_flush(m_surface);
        const auto* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

}  // namespace

TEST(GdiplusWrapper, ReadsAPictureFromABundleAndDrawsItWholeOrInPart)
{
    const auto png = MakePng(8, 4);
    const auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles(
        "Pictures", R"({ "resources": { "PNG": { "7": "logo.png" } } })", {{"logo.png", png}});
    ASSERT_TRUE(bundle);
    CGdiplusWrapper bitmap;
    ASSERT_TRUE(bitmap.LoadBitmapFromResource(7, bundle, "PNG"));
    EXPECT_TRUE(bitmap.IsValid());
    EXPECT_EQ(bitmap.GetWidth(), 8);
    EXPECT_EQ(bitmap.GetHeight(), 4);

    Canvas whole(20, 10);
    ASSERT_TRUE(bitmap.DrawBitmap(whole.Dc(), 2, 3));
    struct Probe {
        int x, y;
        std::uint32_t color;
    } probes[] = {{2, 3, kRed}, {5, 6, kRed}, {6, 3, kBlue}, {9, 6, kBlue}, {1, 3, kWhite}, {10, 3, kWhite}, {2, 7, kWhite}};
    for (const auto& p : probes) {
        EXPECT_EQ(whole.Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    }

    // The part (3, 0, 2, 4) straddles both halves: drawn at (10, 0).
    Canvas part(20, 10);
    ASSERT_TRUE(bitmap.DrawBitmap(part.Dc(), ombrix::Rect{3, 0, 5, 4}, ombrix::Point{10, 0}));
    EXPECT_EQ(part.Pixel(10, 0), kRed);
    EXPECT_EQ(part.Pixel(11, 3), kBlue);
    EXPECT_EQ(part.Pixel(12, 0), kWhite);
    EXPECT_EQ(part.Pixel(9, 0), kWhite);
}

TEST(GdiplusWrapper, RefusesWhatIsNoPictureOrClaimsToBeHuge)
{
    auto huge = MakePng(4, 4);
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;  // 65536 wide, says the header
    auto cut = MakePng(64, 64);
    cut.resize(cut.size() / 2);
    const std::vector<std::uint8_t> cases[] = {huge, cut, {'G', 'I', 'F', '8'}, {}};
    for (const auto& bytes : cases) {
        ombrix::platform::logging::CLogCapture log;
        CGdiplusWrapper bitmap;
        EXPECT_FALSE(bitmap.LoadBitmapFromBuffer(bytes.data(), bytes.size())) << bytes.size();
        EXPECT_FALSE(bitmap.IsValid());
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_TRUE(log.HasPrefix("CGdiplusWrapper::LoadBitmapFromBuffer - ", 2));
    }

    // A failed load drops the picture held before.
    CGdiplusWrapper bitmap;
    const auto good = MakePng(2, 2);
    ASSERT_TRUE(bitmap.LoadBitmapFromBuffer(good.data(), good.size()));
    EXPECT_FALSE(bitmap.LoadBitmapFromBuffer(huge.data(), huge.size()));
    EXPECT_FALSE(bitmap.IsValid());
    Canvas canvas(4, 4);
    EXPECT_FALSE(bitmap.DrawBitmap(canvas.Dc(), 0, 0));
}

TEST(GdiplusWrapper, ReadsAPictureFile)
{
    ombrix::test::CTempDir dir;
    const auto png = MakePng(6, 2);
    std::ofstream(dir.Path() / "toast.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    CGdiplusWrapper bitmap;
    ASSERT_TRUE(bitmap.LoadBitmapFromFile((dir.Path() / "toast.png").string()));
    EXPECT_EQ(bitmap.GetWidth(), 6);
    EXPECT_FALSE(bitmap.LoadBitmapFromFile((dir.Path() / "none.png").string()));
}

TEST(GdiplusWrapper, FillsFramesAndDialogFramesInColorrefColours)
{
    // 0x352A20 is red 0x20, green 0x2A, blue 0x35.
    Canvas fill(10, 10);
    ASSERT_TRUE(CGdiplusWrapper::FillRectangle(fill.Dc(), ombrix::Rect{2, 2, 5, 5}, 0x352A20));
    EXPECT_EQ(fill.Pixel(2, 2), 0x202A35u);
    EXPECT_EQ(fill.Pixel(4, 4), 0x202A35u);
    EXPECT_EQ(fill.Pixel(5, 5), kWhite);

    // A frame two wide on the rectangle (2, 2, 10, 10) covers 1..2 and 11..12.
    Canvas frame(16, 16);
    ASSERT_TRUE(CGdiplusWrapper::DrawFrame(frame.Dc(), ombrix::Rect{2, 2, 12, 12}, 0x0000FF, 2));
    EXPECT_EQ(frame.Pixel(1, 6), kRed);
    EXPECT_EQ(frame.Pixel(12, 6), kRed);
    EXPECT_EQ(frame.Pixel(6, 2), kRed);
    EXPECT_EQ(frame.Pixel(6, 6), kWhite);

    // Client 40 x 30, frame 2 wide in blue, header 5 high in red, back green.
    Canvas dialog(40, 30);
    ASSERT_TRUE(CGdiplusWrapper::DrawDialogFrame(dialog.Dc(), ombrix::Rect{0, 0, 40, 30}, 0xFF0000, 0x00FF00, 0x0000FF,
                                                 2, 5, true));
    EXPECT_EQ(dialog.Pixel(0, 15), 0x00FF00u);  // outside the frame: the back
    EXPECT_EQ(dialog.Pixel(2, 15), kBlue);      // the frame
    EXPECT_EQ(dialog.Pixel(20, 5), kRed);       // the header band, inside the frame
    EXPECT_EQ(dialog.Pixel(20, 15), 0x00FF00u); // below the header
    EXPECT_TRUE(CGdiplusWrapper::DrawDialogFrame(dialog.Dc(), ombrix::Rect{0, 0, 40, 30}, 0, 0, 0, 0xFFFFFFFFu,
                                                 0xFFFFFFFFu, false));
}
