// The attention and demo features on their own threads, drawn offscreen on
// two made-up monitors and read back pixel by pixel on the feature's thread.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>

#include "display_features/CAttentionDisplayFeature.h"
#include "display_features/CDemoDisplayFeature.h"
#include "tests/display_features/FeatureTestSupport.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "platform/desktop/OmbrixDesktopSwitch.h"

using ombrix::screen::CaptureResult;
using ombrix::uikit::CHwndRenderTarget;

using namespace ombrix::messages;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;
using ombrix::display_features::CDisplayFeature;

using namespace featuretest;
using ombrix::ColorRef;
using ombrix::Point;
using ombrix::Rect;
using ombrix::WindowHandle;

namespace {

// These colours all differ, so a pixel's colour alone tells which layer drew it last.
constexpr ColorRef kBackground = 0x352A20;
constexpr ColorRef kShot0 = 0x102030;
constexpr ColorRef kShot1 = 0x405060;
constexpr ColorRef kGreen = 0x80C040;   // the test picture's rectangle
constexpr ColorRef kOrange = 0x20A0F0;  // and its circle
constexpr ColorRef kYellow = 0x3AEBFF;
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kFrame = 0x1F7F3F;

// Monitors are placed in desktop coordinates, but the pixels read through the probe are counted
// from their own window's corner: 100, 1000 in window 1 lies at 2020, 1000 on the desktop.
const Rect kLeft{0, 0, 1920, 1080};
const Rect kRight{1920, 0, 3840, 1080};

// What a test reads of a running feature.
class CFeatureProbe {
public:
    // The probe keeps references, so the feature and the screens must outlive it. Its methods do
    // their reading on the feature's thread, where the windows are created and painted, so a read
    // does not run in the middle of a paint.
    CFeatureProbe(CDisplayFeature& feature, COffscreenFeatures& screens) : m_feature(feature), m_screens(screens) {}

    // True once exactly the given number of windows exists and each has been presented at least
    // `times` times. Call it before the other methods: they use the screens' last entry without
    // checking it, and this is what waits for it to be there.
    bool WaitPainted(std::size_t windows, int times = 1)
    {
        return WaitOnFeatureThread(m_feature, [this, windows, times] {
            const auto handles = m_feature.GetWindowHandles();
            if (handles.size() != windows || !m_screens.Last()) {
                return false;
            }
            for (WindowHandle h : handles) {
                if (m_screens.Last()->PresentCount(h) < times) {
                    return false;
                }
            }
            return true;
        });
    }
    ColorRef Pixel(std::size_t window, Point p)
    {
        return OnFeatureThread<ColorRef>(m_feature, [this, window, p] {
            const auto handles = m_feature.GetWindowHandles();
            // A missing window gives a value with its top byte set, which equals none of the
            // colours above, so a comparison with any of them fails.
            return window < handles.size() ? m_screens.Last()->Pixel(handles[window], p) : 0xFFFFFFFFu;
        });
    }
    // How many pixels of area show exactly color.
    int Count(std::size_t window, Rect area, ColorRef color)
    {
        // The whole area is counted in one visit to the feature's thread, so all its pixels belong
        // to the same painted state. A missing window counts as 0, so an expected 0 means
        // something only after WaitPainted has succeeded.
        return OnFeatureThread<int>(m_feature, [this, window, area, color] {
            const auto handles = m_feature.GetWindowHandles();
            int n = 0;
            for (int y = area.top; window < handles.size() && y < area.bottom; ++y) {
                for (int x = area.left; x < area.right; ++x) {
                    n += m_screens.Last()->Pixel(handles[window], Point{x, y}) == color ? 1 : 0;
                }
            }
            return n;
        });
    }
    // Waits until window has been presented more than `times` times.
    bool WaitPresentedAfter(std::size_t window, int times)
    {
        // The count must be strictly above `times`. Read it with Presents before causing the
        // change and pass it here; read afterwards, it might already include the awaited paint and
        // the wait would look for one more.
        return WaitOnFeatureThread(m_feature, [this, window, times] {
            const auto handles = m_feature.GetWindowHandles();
            return window < handles.size() && m_screens.Last()->PresentCount(handles[window]) > times;
        });
    }
    Rect LastPresented(std::size_t window)
    {
        return OnFeatureThread<Rect>(m_feature, [this, window] {
            const auto handles = m_feature.GetWindowHandles();
            return window < handles.size() ? m_screens.Last()->LastPresented(handles[window]) : Rect{};
        });
    }
    int Presents(std::size_t window)
    {
        return OnFeatureThread<int>(m_feature, [this, window] {
            const auto handles = m_feature.GetWindowHandles();
            // A missing window gives -1, which keeps it apart from a window that was not presented
            // yet.
            return window < handles.size() ? m_screens.Last()->PresentCount(handles[window]) : -1;
        });
    }

private:
    CDisplayFeature& m_feature;
    COffscreenFeatures& m_screens;
};

// Both monitors and the capture counter are members, so they exist before a test starts a feature
// on them. Tests close the feature before they end, because its capture function refers back to
// this fixture.
class AttentionOffscreen : public ::testing::Test {
protected:
    // Wraps the test's capture so that its calls are counted, and sets it before Begin, since the
    // feature captures once it runs. The two lines of text differ in place and colour on screen,
    // which lets tests find them by counting pixels.
    std::shared_ptr<CAttentionDisplayFeature> Start(std::function<CaptureResult()> capture)
    {
        auto feature = std::make_shared<CAttentionDisplayFeature>(1, kPictureId, u"HHHH Pens down",
                                                                  u"HHHH Look at the board");
        feature->SetCaptureFunction([this, capture] {
            ++m_nCaptures;
            return capture();
        });
        EXPECT_TRUE(feature->Begin());
        return feature;
    }

    COffscreenFeatures m_screens{{Monitor(kLeft), Monitor(kRight)}};
    // Atomic, because the capture function may run on the feature's thread while the test reads or
    // resets the number.
    std::atomic<int> m_nCaptures{0};
};

}  // namespace

TEST_F(AttentionOffscreen, EachMonitorShowsItsImageThePictureCutAtTheTopAndBothTextColours)
{
    // The picture comes from this bundle, so it has to be in place before the feature starts.
    CTestApplicationBundle bundle;
    ASSERT_TRUE(bundle.Loaded());
    auto feature = Start([] {
        CaptureResult shots;
        // The order of the images is the order of the monitors, so two colours show that each
        // window took its own.
        shots.push_back(SolidFrame(1920, 1080, kShot0));
        shots.push_back(SolidFrame(1920, 1080, kShot1));
        return shots;
    });
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    EXPECT_EQ(OnFeatureThread<bool>(*feature, [&] {
                  const auto h = feature->GetWindowHandles();
                  return m_screens.Last()->RectOf(h[0]) == kLeft && m_screens.Last()->RectOf(h[1]) == kRight &&
                         m_screens.Last()->IsTopmost(h[0]) && m_screens.Last()->IsTopmost(h[1]);
              }),
              true);

    EXPECT_EQ(probe.Pixel(0, {100, 1000}), kShot0) << "the captured image where the picture is clear";
    EXPECT_EQ(probe.Pixel(1, {100, 1000}), kShot1);
    // The 400 x 300 picture covers 1920 x 1440 from y = -360.
    EXPECT_EQ(probe.Pixel(0, {500, 100}), kGreen) << "the picture is cut at the top, not squeezed";
    // This is the circle's centre: 300 x 4.8 = 1440 across and 220 x 4.8 - 360 = 696 down. It
    // holds on both monitors, as they have the same size.
    EXPECT_EQ(probe.Pixel(0, {1440, 696}), kOrange);
    EXPECT_EQ(probe.Pixel(1, {1440, 696}), kOrange);
    // Scaled by 4.8 with its bottom-right corner on the monitor's: the
    // circle (centre 300, 220, radius 60 in the picture) ends at x = 1728 and
    // y = 984, the picture's transparent margin beyond it.
    EXPECT_EQ(probe.Pixel(0, {1718, 696}), kOrange);
    // The points beside the circle lie ten pixels inside and outside its edge, clear of the
    // blended pixels along it.
    EXPECT_EQ(probe.Pixel(0, {1738, 696}), kShot0);
    EXPECT_EQ(probe.Pixel(0, {1440, 975}), kOrange);
    EXPECT_EQ(probe.Pixel(0, {1440, 994}), kShot0);
    // Glyph shapes depend on the fonts at hand, so the test counts pixels of the exact colour in
    // the line's area instead of naming single ones. The area starts at 108, 140, the text's
    // corner on a 1920 x 1080 monitor.
    EXPECT_GT(probe.Count(0, {108, 140, 900, 290}, kYellow), 50) << "the first line";
    // Counted from 320 and not from 290, which leaves room for parts of the first line that hang
    // below it.
    EXPECT_EQ(probe.Count(0, {108, 320, 900, 420}, kYellow), 0);
    EXPECT_GT(probe.Count(0, {108, 290, 900, 420}, kWhite), 50) << "the second line";
    EXPECT_EQ(probe.Count(0, {0, 0, 100, 1080}, kYellow) + probe.Count(0, {0, 0, 100, 1080}, kWhite), 0)
        << "nothing left of x = 108";
    EXPECT_TRUE(feature->CloseFeature());
}

// Each bad image stands on a different monitor, so one run covers the wrong depth in window 0 and
// the short buffer in window 1. Both must fall back to the background without stopping the layers
// above.
TEST_F(AttentionOffscreen, ImagesThatDoNotHoldTheirPixelsLeaveTheBackground)
{
    CTestApplicationBundle bundle;
    struct Case {
        const char* name;
        std::function<CaptureResult()> capture;
    } cases[] = {
        {"no capture", [] { return CaptureResult{}; }},
        {"depth 24 and a short buffer",
         [] {
             CaptureResult shots;
             auto deep = SolidFrame(1920, 1080, kShot0);
             deep->SetPixelDepth(24);
             shots.push_back(std::move(deep));
             // The buffer has room for 16 x 16 pixels while the size then claims 1920 x 1080.
             // Copying by the claimed size would read far past its end.
             auto shortBuffer = SolidFrame(16, 16, kShot1);
             shortBuffer->SetWidth(1920);
             shortBuffer->SetHeight(1080);
             shots.push_back(std::move(shortBuffer));
             return shots;
         }},
    };
    for (const auto& c : cases) {
        auto feature = Start(c.capture);
        CFeatureProbe probe(*feature, m_screens);
        ASSERT_TRUE(probe.WaitPainted(2)) << c.name;
        EXPECT_EQ(probe.Pixel(0, {100, 1000}), kBackground) << c.name;
        EXPECT_EQ(probe.Pixel(1, {100, 1000}), kBackground) << c.name;
        EXPECT_EQ(probe.Pixel(0, {1440, 696}), kOrange) << c.name << ": the picture still shows";
        EXPECT_TRUE(feature->CloseFeature());
    }
}

// The two halves differ in the bundle: it is gone when the inner block ends, so the second feature
// starts without a picture.
TEST_F(AttentionOffscreen, FewerImagesThanMonitorsShowTheFirstAndAMissingPictureOnlyTheBackground)
{
    {
        CTestApplicationBundle bundle;
        auto feature = Start([] {
            CaptureResult shots;
            shots.push_back(SolidFrame(1920, 1080, kShot0));
            return shots;
        });
        CFeatureProbe probe(*feature, m_screens);
        ASSERT_TRUE(probe.WaitPainted(2));
        // With one image for two monitors, the second window shows the first image again instead
        // of staying plain.
        EXPECT_EQ(probe.Pixel(1, {100, 1000}), kShot0);
        EXPECT_TRUE(feature->CloseFeature());
    }
    // No program bundle: no picture to draw, so neither image nor text.
    auto feature = Start([] {
        CaptureResult shots;
        shots.push_back(SolidFrame(1920, 1080, kShot0));
        return shots;
    });
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    // An image was captured here too, yet it is not shown, because it is drawn together with the
    // picture or not at all.
    EXPECT_EQ(probe.Pixel(0, {100, 1000}), kBackground);
    EXPECT_EQ(probe.Count(0, {108, 140, 900, 420}, kYellow), 0);
    EXPECT_TRUE(feature->CloseFeature());
}

// The first capture happens at the start in both cases. A desktop switch adds a second one if the
// first brought nothing, so the totals are 1 and 2.
TEST_F(AttentionOffscreen, ADesktopSwitchCapturesAgainOnlyWhenItHoldsNoImages)
{
    CTestApplicationBundle bundle;
    struct Case {
        const char* name;
        bool images;
        int captures;
    } cases[] = {{"with images: repaint only", true, 1}, {"without: capture again", false, 2}};
    for (const auto& c : cases) {
        // The counter belongs to the fixture and would carry the first case's captures into the
        // second.
        m_nCaptures = 0;
        const bool images = c.images;
        auto feature = Start([images] {
            CaptureResult shots;
            if (images) {
                // A small image is enough, since what matters is whether the list is empty.
                shots.push_back(SolidFrame(64, 64, kShot0));
            }
            return shots;
        });
        CFeatureProbe probe(*feature, m_screens);
        ASSERT_TRUE(probe.WaitPainted(2)) << c.name;
        // Read before the switch is announced, so that the paint it causes is sure to count as
        // new.
        const int before = probe.Presents(0);
        ombrix::platform::desktop::NotifyDesktopSwitch();
        EXPECT_TRUE(probe.WaitPresentedAfter(0, before)) << c.name;
        // Checked after the new paint has been presented, by which time a second capture has been
        // made if there is to be one.
        EXPECT_EQ(m_nCaptures.load(), c.captures) << c.name;
        EXPECT_TRUE(feature->CloseFeature());
    }
}

// Two ways of closing are tried, a close request on the first window and a posted system command
// on the second. Neither may take a window down; CloseFeature must end both.
TEST_F(AttentionOffscreen, CloseRequestsLeaveTheWindowsUpAndCloseFeatureEndsThem)
{
    auto feature = Start([] { return CaptureResult{}; });
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    // The handles are kept in a copy, as they are still needed once the feature has closed and has
    // no windows to list.
    const auto handles = feature->GetWindowHandles();
    OnFeatureThread<bool>(*feature, [&] {
        m_screens.Last()->RequestClose(handles[0]);
        return ombrix::PostMessage(handles[1], ombrix::kWmSysCommand, ombrix::kScClose, 0);
    });
    // Both requests are handled before this runs.
    EXPECT_TRUE(OnFeatureThread<bool>(*feature, [&] {
        return ombrix::IsWindowHandle(handles[0]) && ombrix::IsWindowHandle(handles[1]) &&
               m_screens.Last()->IsShown(handles[0]) && m_screens.Last()->IsShown(handles[1]);
    }));
    EXPECT_TRUE(feature->CloseFeature());
    EXPECT_FALSE(ombrix::IsWindowHandle(handles[0]));
    EXPECT_FALSE(ombrix::IsWindowHandle(handles[1]));
}

// ---- demo ------------------------------------------------------------------

namespace {

// The first monitor is 16:10, so a 16:9 frame leaves bands of 60 pixels above and below, where the
// background can be checked. The second one shows that frames stay off the other monitors.
class DemoOffscreen : public ::testing::Test {
protected:
    COffscreenFeatures m_screens{{Monitor({0, 0, 1920, 1200}), Monitor({1920, 0, 3840, 1080})}};
};

}  // namespace

// The frame and the position are handed over before Begin, so the feature has to keep them until
// its windows exist and use them in the first paint.
TEST_F(DemoOffscreen, AFrameHeldBeforeTheWindowsIsDrawnInWindowZeroOnlyWithThePointer)
{
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    EXPECT_FALSE(feature->UpdateFrame(nullptr));
    // 1280 x 720 is scaled by 1.5 to 1920 x 1080 and lies from y = 60 to 1140. The points checked
    // below sit at 30 and 1150 outside it, and at 100 and 1130 inside.
    ASSERT_TRUE(feature->UpdateFrame(SolidFrame(1280, 720, kFrame)));
    feature->UpdateCursorPos(100, 50);
    ASSERT_TRUE(feature->Begin());
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    EXPECT_EQ(probe.Pixel(0, {10, 30}), kBackground) << "above the fitted frame";
    EXPECT_EQ(probe.Pixel(0, {10, 100}), kFrame);
    EXPECT_EQ(probe.Pixel(0, {1900, 1130}), kFrame);
    EXPECT_EQ(probe.Pixel(0, {10, 1150}), kBackground) << "below it";
    // The built-in arrow, unscaled, its tip at (100 x 1.5, 50 x 1.5 + 60).
    EXPECT_EQ(feature->GetCursorSize(), (ombrix::Size{12, 19}));
    EXPECT_EQ(probe.Pixel(0, {150, 135}), kBlack);
    EXPECT_EQ(probe.Pixel(0, {151, 137}), kWhite);
    // One pixel left of the tip is still the frame, so the arrow starts exactly at the position.
    EXPECT_EQ(probe.Pixel(0, {149, 135}), kFrame);
    EXPECT_EQ(probe.Pixel(1, {100, 100}), kBackground) << "the other monitor stays plain";
    EXPECT_EQ(probe.Pixel(1, {960, 540}), kBackground);

    // A null frame keeps the one shown.
    EXPECT_FALSE(feature->UpdateFrame(nullptr));
    const int before = probe.Presents(0);
    // Position 0, 0 puts the pointer at 0, 60 to 12, 79, while the old one covered 150, 135 to
    // 162, 154. Their union is 0, 60 to 162, 154; one pixel more around it, cut at the window's
    // left edge, gives the presented 0, 59 to 163, 155.
    feature->UpdateCursorPos(0, 0);
    ASSERT_TRUE(probe.WaitPresentedAfter(0, before));
    EXPECT_EQ(probe.Pixel(0, {10, 100}), kFrame);
    EXPECT_EQ(probe.Pixel(0, {0, 60}), kBlack) << "the pointer moved to the frame's corner";
    EXPECT_EQ(probe.Pixel(0, {151, 137}), kFrame) << "and left nothing behind";
    // Only the pixels under both places were painted and shown again (a
    // pixel more around each, for the filtering), not the whole frame.
    EXPECT_EQ(probe.LastPresented(0), (Rect{0, 59, 163, 155}));
    EXPECT_TRUE(feature->CloseFeature());
}

namespace {

// A picture of grain, so that every pixel differs from its neighbours, and
// the same with some parts drawn over in another grain.
std::vector<std::uint8_t> Grain(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Unsigned arithmetic wraps around, so the sequence is well defined and the same seed
        // gives the same picture each time. The top byte is used because the low bits of such a
        // generator repeat after a few steps.
        seed = seed * 1664525u + 1013904223u;
        // Every fourth byte is alpha and stays opaque; the generator still steps for it.
        pixels[i] = (i % 4 == 3) ? 0xFF : static_cast<std::uint8_t>(seed >> 24);
    }
    return pixels;
}

// Builds a frame that names what changed against the frame whose serial is `base`. The pixels are
// those of the complete picture, not just of the parts, so the frame can also be painted whole.
std::unique_ptr<OmbrixChangedFrame> ChangedFrame(const std::vector<std::uint8_t>& pixels, int width, int height,
                                                 std::uint64_t base, const std::vector<Rect>& parts)
{
    auto frame = std::make_unique<OmbrixChangedFrame>();
    frame->SetWidth(static_cast<std::uint16_t>(width));
    frame->SetHeight(static_cast<std::uint16_t>(height));
    frame->SetPixelDepth(32);
    frame->SetData(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
    COmbrixFrameChanges changes;
    for (const Rect& part : parts) {
        changes.Add(part);
    }
    frame->SetChanges(base, changes);
    return frame;
}

}  // namespace

// A frame that says what changed since the one shown before it repaints and
// shows only those parts, and the window then shows what a whole paint of it
// would, pixel for pixel: at the frame's own size each part where it lies,
// fitted the one rectangle around them, widened by what the filtering spreads
// and made of whole blocks. A frame that does not follow the one shown
// repaints it all.
TEST_F(DemoOffscreen, AChangedFrameShowsOnlyItsChangedPartsAndTheSamePixelsAsAWholePaint)
{
    // The first two parts share the edge at x = 164 and are presented as one rectangle, 100 to
    // 228. The third lies apart, so at the frame's own size there are two presents.
    const std::vector<Rect> changed = {{100, 100, 164, 164}, {164, 100, 228, 164}, {700, 40, 764, 104}};
    // In the fitted case the parts span 100, 40 to 764, 164 in the frame. Times 1.5 and moved down
    // by 60 that is 150, 120 to 1146, 306, and three pixels of filtering around it give 147, 117
    // to 1149, 309. Whole blocks reach from 128, 0 to 1152, 384, and the frame's top cuts the 0 to
    // 60.
    const struct Case {
        const char* what;
        int width, height;                // on the first monitor, 1920 x 1200
        std::vector<Rect> presented;      // what the paint of the changes shows, in order
    } cases[] = {
        {"at its own size", 1920, 1200, {{100, 100, 228, 164}, {700, 40, 764, 104}}},
        // Around them, and what filtering spreads: 147, 117 to 1149, 309; in
        // whole blocks of 128 pixels, cut to the frame.
        {"fitted: 1.5 times larger, centred", 1280, 720, {{128, 60, 1152, 384}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
        ASSERT_TRUE(feature->Begin());
        CFeatureProbe probe(*feature, m_screens);
        ASSERT_TRUE(probe.WaitPainted(2));
        // What the first monitor's window shows, read on the feature's thread
        // at once: a pixel at a time took seconds under a sanitizer, beyond
        // the wait on a loaded machine.
        auto windowPixels = [&] {
            return OnFeatureThread<std::vector<ColorRef>>(
                *feature, [&] { return m_screens.Last()->Pixels(feature->GetWindowHandles()[0]); });
        };
        const std::vector<std::uint8_t> before = Grain(c.width, c.height, 1);
        // Starts as a copy and takes the other grain inside the listed parts alone. A difference
        // outside them would not be repainted, and the comparison with the whole paint would fail.
        std::vector<std::uint8_t> after = before;
        const std::vector<std::uint8_t> other = Grain(c.width, c.height, 2);
        for (const Rect& part : changed) {
            for (int y = part.top; y < part.bottom; ++y) {
                std::memcpy(&after[(std::size_t(y) * c.width + part.left) * 4],
                            &other[(std::size_t(y) * c.width + part.left) * 4], std::size_t(part.Width()) * 4);
            }
        }
        // Nothing was shown before this frame, so it is painted whole although its list of changes
        // is empty.
        auto first = ChangedFrame(before, c.width, c.height, 0, {});
        // The serial is read now, because the frame is moved away when it is handed over, and the
        // next frame needs it as its base.
        const std::uint64_t nFirst = first->GetSerial();
        int presents = probe.Presents(0);
        ASSERT_TRUE(feature->UpdateFrame(std::move(first)));
        ASSERT_TRUE(probe.WaitPresentedAfter(0, presents));
        EXPECT_EQ(probe.LastPresented(0), (Rect{0, 0, 1920, 1200})) << "the first frame is painted whole";

        presents = probe.Presents(0);
        ASSERT_TRUE(feature->UpdateFrame(ChangedFrame(after, c.width, c.height, nFirst, changed)));
        // Waits for at least the expected number of presents. The exact check that follows then
        // catches any extra ones already made, such as parts that were not merged.
        ASSERT_TRUE(WaitOnFeatureThread(*feature, [&] {
            return m_screens.Last()->PresentCount(feature->GetWindowHandles()[0]) >=
                   presents + static_cast<int>(c.presented.size());
        }));
        EXPECT_EQ(probe.Presents(0), presents + static_cast<int>(c.presented.size()));
        // LastPresented tells of one rectangle, so it is compared with the last of the expected
        // list.
        EXPECT_EQ(probe.LastPresented(0), c.presented.back());
        const auto shown = windowPixels();
        ASSERT_EQ(shown.size(), std::size_t(1920) * 1200);

        // The same frame painted whole: it says nothing of changes.
        presents = probe.Presents(0);
        // A plain image brings no list of changes and takes the path of a whole paint. Its pixels
        // are the same, so it serves as the reference for the partial one.
        auto whole = std::make_unique<OmbrixImage>();
        whole->SetWidth(static_cast<std::uint16_t>(c.width));
        whole->SetHeight(static_cast<std::uint16_t>(c.height));
        whole->SetData(after.data(), static_cast<std::uint32_t>(after.size()));
        ASSERT_TRUE(feature->UpdateFrame(std::move(whole)));
        ASSERT_TRUE(probe.WaitPresentedAfter(0, presents));
        EXPECT_EQ(probe.LastPresented(0), (Rect{0, 0, 1920, 1200}));
        const auto painted = windowPixels();
        ASSERT_EQ(shown.size(), painted.size());
        // All 2,304,000 pixels are compared, which also finds seams at the edges of the repainted
        // area and parts left stale.
        EXPECT_TRUE(shown == painted) << "the window shows what a whole paint shows";
        EXPECT_TRUE(feature->CloseFeature());
    }
}

// Each of these frames is accepted when handed over, and its contents are judged when it is
// painted: UpdateFrame returns true and a paint follows, but the background stays.
TEST_F(DemoOffscreen, HostileFramesDrawNothing)
{
    auto shortBuffer = [] {
        // The pixels are made for 64 x 64 and the size is raised afterwards, so the buffer is far
        // too short for what it claims.
        auto f = SolidFrame(64, 64, kFrame);
        f->SetWidth(1280);
        f->SetHeight(720);
        return f;
    };
    auto depth24 = [] {
        auto f = SolidFrame(1280, 720, kFrame);
        f->SetPixelDepth(24);
        return f;
    };
    auto jpegFormat = [] {
        auto f = SolidFrame(1280, 720, kFrame);
        // The pixels stay as they were and only the declared format changes, so the format alone
        // has to keep the frame from being drawn.
        f->SetFormat(eJPEG);
        return f;
    };
    auto noWidth = [] {
        auto f = SolidFrame(1280, 720, kFrame);
        f->SetWidth(0);
        return f;
    };
    auto noBuffer = [] {
        // SetData is not called, so the frame has a valid size and nothing behind it.
        auto f = std::make_unique<OmbrixImage>();
        f->SetWidth(1280);
        f->SetHeight(720);
        return std::unique_ptr<IOmbrixImage>(std::move(f));
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<IOmbrixImage>()> make;
    } cases[] = {{"a buffer shorter than its size", shortBuffer},
                 {"depth 24", depth24},
                 {"a JPEG", jpegFormat},
                 {"no width", noWidth},
                 {"no buffer", noBuffer}};
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    for (const auto& c : cases) {
        // Read anew for each frame, so the wait is for the paint that this frame caused and not an
        // earlier one.
        const int before = probe.Presents(0);
        ASSERT_TRUE(feature->UpdateFrame(c.make())) << c.name;
        ASSERT_TRUE(probe.WaitPresentedAfter(0, before)) << c.name;
        // Both points would show the frame if it were drawn: the window's middle, and a place near
        // the left edge within the fitted area.
        EXPECT_EQ(probe.Pixel(0, {960, 600}), kBackground) << c.name;
        EXPECT_EQ(probe.Pixel(0, {10, 100}), kBackground) << c.name;
    }
    EXPECT_TRUE(feature->CloseFeature());
}

TEST_F(DemoOffscreen, WindowedItIsOneWindowInsetOnTheFirstMonitor)
{
    // The feature runs on this single monitor instead of the fixture's two, so the probe and the
    // checks are given `one`.
    COffscreenFeatures one{{Monitor(kLeft)}};
    auto feature = std::make_shared<CDemoDisplayFeature>(false, 1);
    // A tenth off every side of 1920 x 1080 leaves 1536 x 864, so this frame fills the window at
    // its own size and 768, 432 is its middle.
    ASSERT_TRUE(feature->UpdateFrame(SolidFrame(1536, 864, kFrame)));
    ASSERT_TRUE(feature->Begin());
    CFeatureProbe probe(*feature, one);
    ASSERT_TRUE(probe.WaitPainted(1));
    EXPECT_TRUE(OnFeatureThread<bool>(*feature, [&] {
        const auto h = feature->GetWindowHandles();
        return h.size() == 1 && one.Last()->RectOf(h[0]) == Rect{192, 108, 1728, 972} && one.Last()->IsTopmost(h[0]);
    }));
    EXPECT_EQ(probe.Pixel(0, {768, 432}), kFrame);
    EXPECT_TRUE(feature->CloseFeature());
}

// Frames and pointer positions arrive from another thread while the feature
// paints: the lock keeps a frame alive while it is drawn.
TEST_F(DemoOffscreen, FramesHandedOverWhileTheFeaturePaints)
{
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    // Two threads hand over frames at once, while the second also moves the pointer. Which frames
    // get painted depends on timing, so nothing is checked until both are done.
    std::thread other([&] {
        for (int i = 0; i < 100; ++i) {
            feature->UpdateFrame(SolidFrame(320, 180, i % 2 ? kFrame : kShot0));
            feature->UpdateCursorPos(static_cast<std::int16_t>(i), static_cast<std::int16_t>(i));
        }
    });
    for (int i = 0; i < 100; ++i) {
        feature->UpdateFrame(SolidFrame(160, 90, kShot1));
    }
    // Joined before the last frame is handed over, so that no frame of the other thread can
    // replace it.
    other.join();
    ASSERT_TRUE(feature->UpdateFrame(SolidFrame(160, 90, kFrame)));
    ASSERT_TRUE(WaitOnFeatureThread(*feature, [&] {
        return m_screens.Last()->Pixel(feature->GetWindowHandles()[0], Point{960, 600}) == kFrame;
    }));
    EXPECT_TRUE(feature->CloseFeature());
}

namespace {

// A frame that counts its frees and, once armed, holds the paint that reads
// its pixels until the test lets it go.
class CHeldFrame : public OmbrixImage {
public:
    // The test and the frame share this through a shared pointer, so the count of frees can still
    // be read when the frame is gone. The mutex guards every field. The paint sets `entered`, the
    // test sets `armed` and `released`.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool armed = false;
        bool entered = false;
        bool released = false;
        int freed = 0;
    };
    // Takes over the contents of a solid frame by moving them out of a temporary, which lives
    // until the base is built. The cast is to a reference, so a frame of another class would throw
    // instead of giving null.
    CHeldFrame(std::shared_ptr<Gate> gate, int width, int height, ColorRef color)
        : OmbrixImage(std::move(dynamic_cast<OmbrixImage&>(*SolidFrame(width, height, color)))),
          m_spGate(std::move(gate))
    {
    }
    ~CHeldFrame() override
    {
        // The lock is let go at the end of this body, before the gate pointer is destroyed, so the
        // mutex outlives its use here.
        std::lock_guard<std::mutex> lock(m_spGate->mutex);
        ++m_spGate->freed;
        m_spGate->cv.notify_all();
    }
    // A paint needs the buffer to read pixels, so this is where it can be stopped. Until the gate
    // is armed, calls pass straight through.
    std::shared_ptr<COmbrixMemoryBuffer> GetBuffer() const override
    {
        std::unique_lock<std::mutex> lock(m_spGate->mutex);
        if (m_spGate->armed && !m_spGate->released) {
            m_spGate->entered = true;
            m_spGate->cv.notify_all();
            // Waiting gives up the mutex, so the test can look at the gate and open it meanwhile.
            // The limit of 60 seconds lets the paint go on if the test has failed and never opens
            // it.
            m_spGate->cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_spGate->released; });
        }
        return OmbrixImage::GetBuffer();
    }

private:
    std::shared_ptr<Gate> m_spGate;
};

}  // namespace

// The owner's thread never waits for a paint, and a frame replaced while a
// paint draws it is freed once, by the paint, after it is done with it.
TEST_F(DemoOffscreen, AFrameReplacedWhileDrawnIsFreedOnceAfterThePaint)
{
    auto feature = std::make_shared<CDemoDisplayFeature>(true, 1);
    ASSERT_TRUE(feature->Begin());
    CFeatureProbe probe(*feature, m_screens);
    ASSERT_TRUE(probe.WaitPainted(2));
    auto gate = std::make_shared<CHeldFrame::Gate>();
    // Handed over with the gate still closed to nobody: a paint before arming reads the pixels as
    // usual.
    ASSERT_TRUE(feature->UpdateFrame(std::make_unique<CHeldFrame>(gate, 320, 180, kShot0)));
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->armed = true;
    }
    // A position asks for a paint of the held frame, which stops in it.
    feature->UpdateCursorPos(1, 1);
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // From here on a paint is known to be inside the frame, so what follows really happens
        // while it is drawn.
        ASSERT_TRUE(gate->cv.wait_for(lock, kDeadline, [&] { return gate->entered; }));
    }
    // Both return while that paint is held (a wait for it would never end).
    auto handOver = std::async(std::launch::async, [&] {
        feature->UpdateCursorPos(2, 2);
        return feature->UpdateFrame(SolidFrame(320, 180, kFrame));
    });
    // The call runs on a thread of its own so that a blocked one fails this check instead of
    // hanging the test. Should it fail, the future's destructor still waits for the call, which
    // can end once the gate's limit runs out.
    ASSERT_EQ(handOver.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(handOver.get());
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // The held frame has been replaced by now, but the paint still needs it, so it must not
        // have been freed.
        EXPECT_EQ(gate->freed, 0) << "still drawn";
        gate->released = true;
        gate->cv.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // The free follows on another thread some time after the release, so it is waited for.
        ASSERT_TRUE(gate->cv.wait_for(lock, kDeadline, [&] { return gate->freed > 0; }));
    }
    ASSERT_TRUE(WaitOnFeatureThread(*feature, [&] {
        return m_screens.Last()->Pixel(feature->GetWindowHandles()[0], Point{960, 600}) == kFrame;
    }));
    EXPECT_TRUE(feature->CloseFeature());
    // Closing and dropping the feature gives it a last chance to free the old frame again; the
    // count must still be 1.
    feature.reset();
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_EQ(gate->freed, 1);
}

// ---- the close wait ---------------------------------------------------------

namespace {

// A feature whose thread is held in a desktop-switch handler until let go.
class CHeldFeature : public CDisplayFeature {
public:
    // Shared with the test like the frame's gate above, so it stays valid however long the
    // feature's thread runs on.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool entered = false;
        bool released = false;
    };
    explicit CHeldFeature(std::shared_ptr<Gate> gate)
        : CDisplayFeature(false, "OmbrixHeldFeature", 0), m_spGate(std::move(gate))
    {
    }
    // Ends the feature in this destructor, while the object is still a CHeldFeature. Once the base
    // destructor runs, calls to OnSwitchDesktop and Draw no longer reach the overrides here.
    ~CHeldFeature() override { End(ombrix::kInfinite); }

protected:
    // While this waits, the feature's thread handles no other message, a request to quit included.
    // The limit of 60 seconds lets the thread go on even if the test stops early.
    void OnSwitchDesktop() override
    {
        std::unique_lock<std::mutex> lock(m_spGate->mutex);
        m_spGate->entered = true;
        m_spGate->cv.notify_all();
        m_spGate->cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_spGate->released; });
    }
    // Reports success without drawing, as the test is about the closing alone.
    bool Draw(CHwndRenderTarget*, const Rect&, std::uint32_t) override { return true; }

private:
    std::shared_ptr<Gate> m_spGate;
};

}  // namespace

TEST(FeatureClose, TheWaitIsBoundedWhenTheThreadDoesNotQuit)
{
    COffscreenFeatures screens{{Monitor(kLeft)}};
    auto gate = std::make_shared<CHeldFeature::Gate>();
    auto feature = std::make_shared<CHeldFeature>(gate);
    ASSERT_TRUE(feature->Begin());
    // The feature must be up with its window before the desktop switch is announced, so that its
    // handler gets the call.
    ASSERT_TRUE(WaitOnFeatureThread(*feature, [&] { return feature->GetWindowHandles().size() == 1; }));
    ombrix::platform::desktop::NotifyDesktopSwitch();
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // Makes sure the thread is inside the handler; a close before that could find it free to
        // quit.
        ASSERT_TRUE(gate->cv.wait_for(lock, kDeadline, [&] { return gate->entered; }));
    }
    EXPECT_TRUE(feature->CloseFeature()) << "returns although the thread is still held";
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // The gate is still shut, which shows that the close did not depend on the test letting
        // the thread go.
        EXPECT_FALSE(gate->released);
        gate->released = true;
    }
    // The flag was set under the mutex, so the waiting thread either sees it when it checks or is
    // woken by this.
    gate->cv.notify_all();
    // The thread keeps the feature until it has ended; this lets it end.
    std::weak_ptr<CHeldFeature> weak = feature;
    // Drops the test's own reference, after which the weak pointer expires as soon as the thread
    // gives up its one.
    feature.reset();
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    // Nothing signals the end of the last reference, so it is polled every 5 milliseconds, up to
    // the deadline.
    while (!weak.expired() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(weak.expired());
}
