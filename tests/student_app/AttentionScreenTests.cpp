// The attention screen with the program's own picture and texts: whatever
// the captured screen shows, every glyph of both lines stands on a
// background it contrasts with (4.5:1 at least) on the monitors pupils
// have, wide and square alike.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "display_features/CAttentionDisplayFeature.h"
#include "session/messages/OmbrixImage.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "student_app/OmbrixStudentDlg.h"
#include "tests/student_app/StudentWindowTestSupport.h"

using ombrix::display_features::AttentionGlyphBox;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixImage;
using ombrix::screen::CaptureResult;

using namespace ombrix;
using ombrix::student_app::test::ScreenshotPath;

namespace {

// A captured screen of one colour.
std::unique_ptr<IOmbrixImage> SolidScreen(int width, int height, ColorRef color)
{
    // The image holds 32 bits a pixel, which the loop below relies on when it steps four bytes at
    // a time.
    auto image = std::make_unique<OmbrixImage>(
        OmbrixImage::Create(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 32));
    std::uint8_t* p = image->GetBuffer()->GetData();
    // One running index covers the whole picture because the rows are taken to follow one another
    // without padding, width * 4 bytes apiece.
    for (int i = 0; i < width * height; ++i) {
        p[i * 4 + 0] = BlueOf(color);
        p[i * 4 + 1] = GreenOf(color);
        p[i * 4 + 2] = RedOf(color);
        p[i * 4 + 3] = 0xFF;
    }
    return image;
}

// Undoes the sRGB curve as the WCAG formula does. Up to channel 10 (10 / 255 = 0.0392) the
// straight part applies, above it the power: 128 gives about 0.216, not a half.
double Linear(std::uint8_t channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white gives 1, with green counting most.
double Luminance(ColorRef color)
{
    return 0.2126 * Linear(RedOf(color)) + 0.7152 * Linear(GreenOf(color)) + 0.0722 * Linear(BlueOf(color));
}

// The order of the two colours does not matter. Equal colours give 1, black and white give 1.05 /
// 0.05 = 21, and the added 0.05 keeps the divisor above zero.
double Contrast(ColorRef a, ColorRef b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The attention screen drawn onto an image the size of one monitor.
class CAttentionOnImage : public CAttentionDisplayFeature {
public:
    CAttentionOnImage(const wstring& line1, const wstring& line2, int width, int height, ColorRef screen)
        : CAttentionDisplayFeature(student_app::maindlg::kAppIcon, student_app::maindlg::kAttentionPicture, line1,
                                   line2),
          m_client{0, 0, width, height},
          m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          m_pCairo(cairo_create(m_pSurface))
    {
        // The sizes and the colour are captured by value, so the function stays usable after the
        // constructor has returned. It reports a single display.
        SetCaptureFunction([width, height, screen] {
            CaptureResult images;
            images.push_back(SolidScreen(width, height, screen));
            return images;
        });
        // Comes after SetCaptureFunction, so that the solid image is there to be taken.
        CaptureAllDisplays();
        // What the window clears to before the feature draws.
        cairo_set_source_rgb(m_pCairo, RedOf(kBackground) / 255.0, GreenOf(kBackground) / 255.0,
                             BlueOf(kBackground) / 255.0);
        // A new image surface starts out zeroed, which is black. After this fill, a pixel the
        // backdrop leaves alone reads as kBackground instead.
        cairo_paint(m_pCairo);
    }
    ~CAttentionOnImage() override
    {
        // The context holds its own reference to the surface, so it goes first and the surface is
        // freed by the second call.
        cairo_destroy(m_pCairo);
        cairo_surface_destroy(m_pSurface);
    }
    // Backdrop and text are separate steps here, so that a test can read the pixels before a
    // letter covers them.
    bool Backdrop() { return DrawBackdrop(m_pCairo, m_client, 0); }
    bool Text() { return DrawText(m_pCairo, m_client); }
    std::vector<AttentionGlyphBox> Glyphs() { return TextGlyphBoxes(m_pCairo, m_client); }
    ColorRef Pixel(int x, int y)
    {
        // Cairo may still hold back drawing; the flush has to come before the memory is read
        // directly.
        cairo_surface_flush(m_pSurface);
        std::uint32_t value = 0;
        std::memcpy(&value,
                    cairo_image_surface_get_data(m_pSurface) + y * cairo_image_surface_get_stride(m_pSurface) + x * 4,
                    4);
        // An RGB24 pixel is one native 32-bit word with red in bits 16 to 23, so shifting works in
        // either byte order. The unused top byte is dropped.
        return MakeColorRef(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                            static_cast<std::uint8_t>(value));
    }
    bool WritePng(const std::string& path) { return cairo_surface_write_to_png(m_pSurface, path.c_str()) == 0; }

private:
    Rect m_client;
    // Declared ahead of m_pCairo because members are initialised in declaration order and the
    // context is created on this surface.
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCairo;
};

// The program's own bundle (its picture) and one language's texts.
class AttentionScreen : public ::testing::TestWithParam<const char*> {
public:
    void SetUp() override
    {
        // The bundles must be in place before the two strings are loaded from the chain.
        ASSERT_TRUE(ombrix::student_app::test::UseProgramBundles(GetParam()));
        ombrix::platform::resources::CResourceChain::Process().LoadString(student_app::maindlg::kAttentionTitle, m_line1);
        ombrix::platform::resources::CResourceChain::Process().LoadString(student_app::maindlg::kAttentionText, m_line2);
        ASSERT_FALSE(m_line1.empty() || m_line2.empty());
    }
    // The chain is shared by the whole process; without the reset, one language's bundles would
    // still be there for the next test.
    void TearDown() override { ombrix::platform::resources::CResourceChain::Process().Reset(); }

    wstring m_line1;
    wstring m_line2;
};

TEST_P(AttentionScreen, EveryGlyphContrastsWithWhatLiesUnderItOnWideAndSquareMonitors)
{
    const struct {
        int width;
        int height;
    } monitors[] = {{1920, 1080}, {1280, 1024}, {2560, 1600}};
    // White and black are the two ends of the luminance scale, the hardest screens for light and
    // for dark letters.
    const ColorRef screens[] = {0xFFFFFF, 0x000000};
    for (const auto& monitor : monitors) {
        for (const ColorRef screen : screens) {
            SCOPED_TRACE(testing::Message() << monitor.width << "x" << monitor.height << " over 0x" << std::hex
                                            << screen);
            CAttentionOnImage attention(m_line1, m_line2, monitor.width, monitor.height, screen);
            // Text() is left out on purpose: with the letters drawn, Pixel would return their own
            // colour instead of what lies under them.
            ASSERT_TRUE(attention.Backdrop());
            const std::vector<AttentionGlyphBox> glyphs = attention.Glyphs();
            // A loose lower bound, which leaves room for characters without a box yet stops a
            // nearly empty list from passing.
            ASSERT_GT(glyphs.size(), m_line1.size() / 2) << "both lines are laid out";
            std::size_t checked = 0;
            std::size_t failed = 0;
            std::ostringstream first;
            for (const auto& glyph : glyphs) {
                for (int y = glyph.box.top; y < glyph.box.bottom; ++y) {
                    for (int x = glyph.box.left; x < glyph.box.right; ++x) {
                        // The whole box is compared, not just the inked part of the glyph, which
                        // makes the check stricter than the eye.
                        const ColorRef under = attention.Pixel(x, y);
                        ++checked;
                        // The counter rises only when the contrast is too low, and its old value
                        // of 0 picks out the first such pixel for the message.
                        if (Contrast(glyph.color, under) < 4.5 && failed++ == 0) {
                            first << "0x" << std::hex << under << " under a glyph of 0x" << glyph.color << std::dec
                                  << " at " << x << "," << y;
                        }
                    }
                }
            }
            // Boxes without area would leave failed at 0 and prove nothing.
            EXPECT_GT(checked, 0u);
            EXPECT_EQ(failed, 0u) << "of " << checked << " pixels; first: " << first.str();
        }
    }
}

// For a person to look at: the screen as a pupil sees it, over a light
// desktop, on a wide and on a square monitor.
TEST_P(AttentionScreen, AsThePupilSeesIt)
{
    const struct {
        int width;
        int height;
        const char* name;
    } monitors[] = {{1920, 1080, "16x9"}, {1280, 1024, "5x4"}};
    for (const auto& monitor : monitors) {
        CAttentionOnImage attention(m_line1, m_line2, monitor.width, monitor.height, 0xF2EEE8);
        ASSERT_TRUE(attention.Backdrop());
        ASSERT_TRUE(attention.Text());
        // Size and language are both in the name, as in attention-16x9-En, so the four pictures do
        // not overwrite one another.
        EXPECT_TRUE(attention.WritePng(ScreenshotPath(std::string("attention-") + monitor.name + "-" + GetParam())));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, AttentionScreen, ::testing::Values("En", "Fr"));

}  // namespace
