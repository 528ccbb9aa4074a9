// Screen capture, fitting and composition over the synthetic screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "session/messages/OmbrixImage.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "session/screen/PlatformDisplay.h"

using ombrix::messages::eRaw;
using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixImage;
using ombrix::screen::CaptureResult;
using ombrix::screen::ComposeImages;
using ombrix::screen::Display;

using ombrix::platform::screen::COmbrixSyntheticScreen;
using ombrix::platform::screen::OmbrixScreenRect;

namespace {

constexpr char kNotAvailable[] = "Platform::Display::PrepareGrabbingForSource - Screen grabbing source not available";
constexpr char kNotPrepared[] = "Platform::Display::Capture - PrepareGrabbingForSource failed with 0x80004005";
constexpr char kNotGrabbed[] = "Platform::Display::Capture - GetFrontBufferData failed with 0x80004005";

// The colour the pattern gives a desktop pixel; alpha is left 0 on the screen.
void PatternAt(std::uint32_t x, std::uint32_t y, std::uint8_t* p)
{
    p[0] = static_cast<std::uint8_t>(x * 7 + y);
    p[1] = static_cast<std::uint8_t>(y * 3);
    p[2] = static_cast<std::uint8_t>((x >> 3) ^ (y >> 2));
    p[3] = 0;
}

// A synthetic desktop (rows padded, so the pitch matters) under a Display.
class SyntheticCapture : public ::testing::Test {
protected:
    void Desktop(std::uint32_t width, std::uint32_t height, std::vector<OmbrixScreenRect> monitors = {})
    {
        m_spScreen = std::make_shared<COmbrixSyntheticScreen>(width, height, 12);
        m_spScreen->SetMonitors(std::move(monitors));
        Paint();
        m_spDisplay = std::make_unique<Display>(Display::kCapture | Display::kScaling, m_spScreen);
    }

    void Paint()
    {
        m_spScreen->Draw([](std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint64_t pitch) {
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    PatternAt(x, y, data + y * pitch + x * 4);
                }
            }
        });
    }

    // True when image holds the desktop's rect, opaque.
    static ::testing::AssertionResult Shows(const IOmbrixImage& image, const OmbrixScreenRect& rect)
    {
        if (image.GetWidth() != rect.width || image.GetHeight() != rect.height || image.GetFormat() != eRaw ||
            image.GetPixelDepth() != 32 || image.GetBuffer()->GetSize() != rect.width * rect.height * 4) {
            return ::testing::AssertionFailure() << "image is " << image.GetWidth() << "x" << image.GetHeight();
        }
        const std::uint8_t* p = image.GetBuffer()->GetData();
        for (std::uint32_t y = 0; y < rect.height; ++y) {
            for (std::uint32_t x = 0; x < rect.width; ++x, p += 4) {
                std::uint8_t expected[4];
                PatternAt(rect.x + x, rect.y + y, expected);
                expected[3] = 0xFF;
                if (std::memcmp(p, expected, 4) != 0) {
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::shared_ptr<COmbrixSyntheticScreen> m_spScreen;
    std::unique_ptr<Display> m_spDisplay;
};

bool AllZero(const IOmbrixImage& image)
{
    const auto buffer = image.GetBuffer();
    for (std::uint32_t i = 0; i < buffer->GetSize(); ++i) {
        if (buffer->GetData()[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(SyntheticCapture, NativeCaptureIsTheScreenByteForByteAndOpaque)
{
    Desktop(321, 203);
    EXPECT_EQ(m_spDisplay->GetSourcesCount(), 1);
    EXPECT_EQ(m_spDisplay->GetSources(), std::vector<std::uint32_t>({0}));
    const auto images = m_spDisplay->CaptureAll();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(Shows(*images[0], {0, 0, 321, 203}));
}

// The fit is applied twice, by the capture and by the resampler.
TEST_F(SyntheticCapture, ThumbnailCapturesAreFittedTwice)
{
    Desktop(3200, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const auto images = m_spDisplay->CaptureSourcesFit(300, 170, {0, 1});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->GetWidth(), 298);
    EXPECT_EQ(images[0]->GetHeight(), 168);
    EXPECT_EQ(images[1]->GetWidth(), 212);
    EXPECT_EQ(images[1]->GetHeight(), 169);

    // The scaled capture reads the screen at its real pitch: it matches
    // rescaling the native capture.
    const auto native = m_spDisplay->CaptureSources({1});
    OmbrixImage expected;
    ASSERT_TRUE(native[0]->Resample(212, 169, false, 2, expected));
    EXPECT_TRUE(images[1]->IsEqual(expected));

    const auto stretched = m_spDisplay->CaptureAllScaled(100, 50, 0);
    ASSERT_EQ(stretched.size(), 2u);
    EXPECT_EQ(stretched[1]->GetWidth(), 100);
    EXPECT_EQ(stretched[1]->GetHeight(), 50);
}

TEST_F(SyntheticCapture, ComposedScreensStandSideBySideWithZerosBelowTheShorter)
{
    Desktop(3200, 1080, {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const auto images = m_spDisplay->CaptureSources({0, 1});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(Shows(*images[1], {1920, 0, 1280, 1024}));

    OmbrixImage composed;
    ASSERT_EQ(ComposeImages(images, composed), 2);
    ASSERT_EQ(composed.GetWidth(), 3200);
    ASSERT_EQ(composed.GetHeight(), 1080);
    OmbrixImage second;
    ASSERT_TRUE(composed.CopyRegion(1920, 0, 1280, 1024, second));
    EXPECT_TRUE(second.IsEqual(*images[1]));
    OmbrixImage below;
    ASSERT_TRUE(composed.CopyRegion(1920, 1024, 1280, 56, below));
    EXPECT_TRUE(AllZero(below));

    // The one-step capture gives the same picture.
    OmbrixImage frame;
    ASSERT_EQ(m_spDisplay->CaptureComposed({0, 1}, frame), 2);
    EXPECT_TRUE(frame.IsEqual(composed));
    EXPECT_EQ(frame.GetBuffer()->GetSize(), 3200u * 1080 * 4);
}

TEST_F(SyntheticCapture, ASourceListPicksMonitorsInItsOwnOrder)
{
    Desktop(300, 100, {{0, 0, 100, 100}, {100, 0, 120, 80}, {220, 0, 80, 100}});
    const auto images = m_spDisplay->CaptureSources({2, 1});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(Shows(*images[0], {220, 0, 80, 100}));
    EXPECT_TRUE(Shows(*images[1], {100, 0, 120, 80}));
}

// Each missing or failed source gives a 1 x 1 zero image, logged; the others
// are captured as usual.
TEST_F(SyntheticCapture, SourcesThatCannotBeCapturedGiveTheOnePixelPlaceholder)
{
    ombrix::platform::logging::CLogCapture log;
    Desktop(200, 100, {{0, 0, 100, 100}, {100, 0, 100, 50}});
    auto images = m_spDisplay->CaptureSources({1, 7});
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(Shows(*images[0], {100, 0, 100, 50}));
    EXPECT_EQ(images[1]->GetWidth(), 1);
    EXPECT_EQ(images[1]->GetHeight(), 1);
    EXPECT_EQ(images[1]->GetBuffer()->GetSize(), 4u);
    EXPECT_TRUE(AllZero(*images[1]));
    EXPECT_EQ(log.Count(kNotAvailable, 0), 1u);
    EXPECT_EQ(log.Count(kNotPrepared, 1), 1u);

    OmbrixImage frame;
    ASSERT_EQ(m_spDisplay->CaptureComposed({7, 0}, frame), 2);
    EXPECT_EQ(frame.GetWidth(), 101);  // a one-pixel column, then the first monitor
    EXPECT_EQ(frame.GetHeight(), 100);
    OmbrixImage column;
    ASSERT_TRUE(frame.CopyRegion(0, 0, 1, 100, column));
    EXPECT_TRUE(AllZero(column));

    log.Clear();
    m_spScreen->SetGrabFails(true);
    images = m_spDisplay->CaptureAll();
    ASSERT_EQ(images.size(), 2u);
    for (const auto& image : images) {
        EXPECT_EQ(image->GetWidth(), 1);
        EXPECT_TRUE(AllZero(*image));
    }
    EXPECT_EQ(log.Count(kNotGrabbed, 1), 2u);
    ASSERT_EQ(m_spDisplay->CaptureComposed({0, 1}, frame), 2);
    EXPECT_EQ(frame.GetWidth(), 2);
    EXPECT_EQ(frame.GetHeight(), 1);
    EXPECT_TRUE(AllZero(frame));
}

TEST_F(SyntheticCapture, AResizedScreenIsSeenAtTheNextCaptureAndTheFrameBlockIsReused)
{
    Desktop(800, 600);
    OmbrixImage frame;
    ASSERT_EQ(m_spDisplay->CaptureComposed({0}, frame), 1);
    EXPECT_TRUE(Shows(frame, {0, 0, 800, 600}));
    const std::uint8_t* block = frame.GetBuffer()->GetData();
    ASSERT_EQ(m_spDisplay->CaptureComposed({0}, frame), 1);
    EXPECT_EQ(frame.GetBuffer()->GetData(), block);

    m_spScreen->Resize(640, 480);
    Paint();
    ASSERT_EQ(m_spDisplay->CaptureComposed({0}, frame), 1);
    EXPECT_TRUE(Shows(frame, {0, 0, 640, 480}));
    EXPECT_EQ(frame.GetBuffer()->GetData(), block);  // smaller: the same block

    m_spScreen->Resize(1024, 768);
    Paint();
    const auto images = m_spDisplay->CaptureAll();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(Shows(*images[0], {0, 0, 1024, 768}));
}

// Task t takes positions t, t + n, ...: with more monitors than hardware
// threads every position still gets its own monitor.
TEST_F(SyntheticCapture, MoreScreensThanHardwareThreads)
{
    const std::uint32_t count = std::max(3u, std::thread::hardware_concurrency()) * 2 + 1;
    std::vector<OmbrixScreenRect> monitors;
    for (std::uint32_t i = 0; i < count; ++i) {
        monitors.push_back({static_cast<std::int32_t>(i * 9), 0, 9, 5 + i % 3});
    }
    Desktop(count * 9, 8, monitors);
    const auto images = m_spDisplay->CaptureAll();
    ASSERT_EQ(images.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_TRUE(Shows(*images[i], monitors[i])) << "monitor " << i;
    }
    const auto fitted = m_spDisplay->CaptureSourcesFit(4, 4, m_spDisplay->GetSources());
    ASSERT_EQ(fitted.size(), count);
}

TEST_F(SyntheticCapture, NothingToComposeLeavesAResetImage)
{
    Desktop(64, 64);
    OmbrixImage out = OmbrixImage::Create(4, 4, 32);
    EXPECT_EQ(ComposeImages({}, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(out.GetWidth(), 0);

    CaptureResult nulls;
    nulls.push_back(nullptr);
    out = OmbrixImage::Create(4, 4, 32);
    EXPECT_EQ(ComposeImages(nulls, out), 0);
    EXPECT_TRUE(out.IsEmpty());

    out = OmbrixImage::Create(4, 4, 32);
    EXPECT_EQ(m_spDisplay->CaptureComposed({}, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(m_spDisplay->Capture(0, 0, false, 0, {}).empty());
}

TEST(NoScreen, HasNoSourcesAndGivesPlaceholders)
{
    ombrix::platform::logging::CLogCapture log;
    Display display(Display::kCapture, ombrix::platform::screen::CreateNoScreen());
    EXPECT_EQ(display.GetSourcesCount(), 0);
    EXPECT_TRUE(display.CaptureAll().empty());
    const auto images = display.CaptureSources({0});
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->GetWidth(), 1);
    EXPECT_TRUE(log.Has(kNotAvailable, 0));

    // A display made for rescaling alone reads no screen.
    Display scaling(Display::kScaling);
    EXPECT_EQ(scaling.GetSourcesCount(), 0);
    EXPECT_TRUE(log.Has("Direct3D not initialized!", 3));
    OmbrixImage source = OmbrixImage::Create(40, 20, 32);
    OmbrixImage out;
    ASSERT_TRUE(Display::ResampleImage(source, 10, 10, true, 2, out));
    EXPECT_EQ(out.GetWidth(), 10);
    EXPECT_EQ(out.GetHeight(), 5);
}
