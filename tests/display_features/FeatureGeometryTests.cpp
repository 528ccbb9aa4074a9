// The rules of the features that need no display: where windows, pictures,
// frames, the pointer and the attention text go.
#include <gtest/gtest.h>

#include "display_features/CAttentionDisplayFeature.h"
#include "display_features/CDemoDisplayFeature.h"
#include "display_features/CDisplayFeature.h"
#include "display_features/CLiveViewDisplayFeature.h"

using ombrix::Rect;
using ombrix::Size;
using ombrix::display_features::AttentionTextGeometry;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;
using ombrix::display_features::CDisplayFeature;
using ombrix::display_features::CLiveViewDisplayFeatureWnd;
using ombrix::display_features::DemoPlacement;
using ombrix::display_features::OmbrixRectF;
using ombrix::platform::window::MonitorInfo;

namespace ombrix::platform::graphics {

// Found by the test macros where they print a rectangle.
std::ostream& operator<<(std::ostream& out, const Rect& r);
std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

}  // namespace ombrix::platform::graphics

std::ostream& operator<<(std::ostream& out, const OmbrixRectF& r);
std::ostream& operator<<(std::ostream& out, const OmbrixRectF& r)
{
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

// The smaller of the two scales decides. For 4:3 in 1920 x 1080 the height limits: 1080 x 4 / 3
// gives a width of 1440, and half of the 480 left over puts the left edge at 240. In the offset
// case the fit is 400 x 225 within 400 x 300; half of the spare 75 is cut to 37, so the top is 87
// and the odd pixel falls below.
TEST(FeatureGeometry, FitRectanglesCentresTheLargestRectangleOfTheSourceAspect)
{
    struct Case {
        const char* name;
        Rect dest;
        Rect source;
        Rect expected;
    } cases[] = {
        {"4:3 in a wide monitor", {0, 0, 1920, 1080}, {0, 0, 4, 3}, {240, 0, 1680, 1080}},
        {"16:9 in 16:10 sits 60 below the top", {0, 0, 1920, 1200}, {0, 0, 1280, 720}, {0, 60, 1920, 1140}},
        {"same aspect fills it", {0, 0, 1920, 1080}, {0, 0, 1280, 720}, {0, 0, 1920, 1080}},
        {"an offset destination", {100, 50, 500, 350}, {0, 0, 16, 9}, {100, 87, 500, 312}},
        {"a tall source", {0, 0, 640, 400}, {0, 0, 100, 1000}, {300, 0, 340, 400}},
        {"no destination width", {0, 0, 0, 1080}, {0, 0, 4, 3}, {}},
        {"no source height", {0, 0, 1920, 1080}, {0, 0, 4, 0}, {}},
    };
    for (const auto& c : cases) {
        // Whole pixels are compared exactly, so a change in rounding shows here. A side of zero in
        // either rectangle gives an empty result instead of a division by zero.
        EXPECT_EQ(CDisplayFeature::FitRectangles(c.dest, c.source), c.expected) << c.name;
    }
}

// Here the larger scale decides, so the picture covers everything and the excess is cut. A 400 x
// 300 picture needs 4.8 for the width and 3.6 for the height; at 4.8 it is 1440 high, and with its
// bottom held at 1080 the top lands at -360. The 3000 x 1000 one is scaled by 1.08 to 3240 wide,
// so its left is 1920 - 3240 = -1320.
TEST(FeatureGeometry, CropRectCoversTheDestinationAnchoredBottomRight)
{
    struct Case {
        const char* name;
        Rect dest;
        Size picture;
        OmbrixRectF expected;
    } cases[] = {
        {"narrower picture: full width, cut at the top", {0, 0, 1920, 1080}, {400, 300}, {0, -360, 1920, 1080}},
        {"wider picture: full height, cut on the left", {0, 0, 1920, 1080}, {3000, 1000}, {-1320, 0, 1920, 1080}},
        {"same aspect: exactly the destination", {0, 0, 1920, 1080}, {1280, 720}, {0, 0, 1920, 1080}},
        {"second monitor", {1920, 0, 3840, 1080}, {400, 300}, {1920, -360, 3840, 1080}},
        {"no picture", {0, 0, 1920, 1080}, {0, 300}, {}},
        {"no destination", {0, 0, 1920, 0}, {400, 300}, {}},
    };
    for (const auto& c : cases) {
        const OmbrixRectF r = CDisplayFeature::CalcRightBottomCropRect(c.dest, c.picture);
        // The edges come from a scale in floating point, so they are compared with a small
        // tolerance.
        EXPECT_NEAR(r.left, c.expected.left, 0.01) << c.name;
        EXPECT_NEAR(r.top, c.expected.top, 0.01) << c.name;
        EXPECT_NEAR(r.right, c.expected.right, 0.01) << c.name;
        EXPECT_NEAR(r.bottom, c.expected.bottom, 0.01) << c.name;
    }
}

// Windowed mode takes the first monitor in the list, wherever it lies: with the right one listed
// first the window goes there. Its 1280 x 1024 give insets of 128 and 102 (102.4 cut down), hence
// 1920 + 128 = 2048 and 1024 - 102 = 922.
TEST(FeatureGeometry, WindowRectsCoverEveryMonitorOrInsetTheFirst)
{
    const MonitorInfo left{{0, 0, 1920, 1080}, 96, true, "L"};
    const MonitorInfo right{{1920, 0, 3200, 1024}, 96, false, "R"};
    struct Case {
        const char* name;
        std::vector<MonitorInfo> monitors;
        bool exclusive;
        std::vector<Rect> expected;
    } cases[] = {
        {"exclusive: one per monitor, in order", {left, right}, true, {left.rect, right.rect}},
        {"windowed: the first inset by a tenth", {left, right}, false, {{192, 108, 1728, 972}}},
        {"windowed on an offset monitor", {right, left}, false, {{2048, 102, 3072, 922}}},
        {"no monitors", {}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CDisplayFeature::WindowRects(c.monitors, c.exclusive), c.expected) << c.name;
    }
}

// The values scale with the monitor and are not rounded: at half the size the title goes from 131
// to 65.5. The monitor's own offset is added to the position, so 108 becomes 2028 on the second
// one. The box reaches the bottom edge, 140 + 940 = 1080.
TEST(FeatureGeometry, AttentionTextSitsAtItsShareOfTheMonitor)
{
    struct Case {
        Rect client;
        float x, y, width, height, title, body;
    } cases[] = {
        {{0, 0, 1920, 1080}, 108, 140, 1767, 940, 131, 51},
        {{1920, 0, 3840, 1080}, 2028, 140, 1767, 940, 131, 51},
        {{0, 0, 960, 540}, 54, 70, 883.5f, 470, 65.5f, 25.5f},
    };
    for (const auto& c : cases) {
        const AttentionTextGeometry g = CAttentionDisplayFeature::TextGeometry(c.client);
        EXPECT_NEAR(g.x, c.x, 0.01);
        EXPECT_NEAR(g.y, c.y, 0.01);
        EXPECT_NEAR(g.width, c.width, 0.01);
        EXPECT_NEAR(g.height, c.height, 0.01);
        EXPECT_NEAR(g.titleSize, c.title, 0.01);
        EXPECT_NEAR(g.bodySize, c.body, 0.01);
    }
}

// The returned end lies just past the break: the nine bytes of "Pens down" and the break make 10.
// Text without a break is all title, so its full length comes back, and a leading break alone
// counts as a title of one byte.
TEST(FeatureGeometry, OnlyTheTextUpToTheFirstBreakIsTheTitle)
{
    struct Case {
        std::string text;
        std::size_t end;
    } cases[] = {
        {"Pens down\nLook at the board", 10},
        {"A\nB\nC", 2},  // a first line that holds a break of its own
        {"\nbody", 1},
        {"no break", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAttentionDisplayFeature::TitleEndByte(c.text), c.end) << c.text;
    }
}

// The position is scaled with the frame and moved by the frame's offset, while the pointer's size
// and hot spot stay unscaled. For 100, 50 at 1.5 that is 150, 75 + 60 = 135; a hot spot of 4, 3
// then moves the corner to 146, 132. The native case shows that a pointer partly outside the frame
// is not pulled back in.
TEST(FeatureGeometry, DemoFrameAndPointerPlacement)
{
    struct Case {
        const char* name;
        Rect client;
        int width, height;
        std::int16_t x, y;
        Size cursor;
        ombrix::Point hot;
        Rect dest;
        float scale;
        OmbrixRectF pointer;
    } cases[] = {
        {"16:9 frame in 16:10: scale 1.5, 60 down", {0, 0, 1920, 1200}, 1280, 720, 100, 50, {12, 19}, {0, 0},
         {0, 60, 1920, 1140}, 1.5f, {150, 135, 162, 154}},
        {"the hot spot lands on the position", {0, 0, 1920, 1200}, 1280, 720, 100, 50, {24, 24}, {4, 3},
         {0, 60, 1920, 1140}, 1.5f, {146, 132, 170, 156}},
        {"native size", {0, 0, 1920, 1080}, 1920, 1080, -5, 1079, {12, 19}, {0, 0}, {0, 0, 1920, 1080}, 1.0f,
         {-5, 1079, 7, 1098}},
    };
    for (const auto& c : cases) {
        const DemoPlacement p = CDemoDisplayFeature::Place(c.client, c.width, c.height, c.x, c.y, c.cursor, c.hot);
        EXPECT_EQ(p.dest, c.dest) << c.name;
        EXPECT_FLOAT_EQ(p.scale, c.scale) << c.name;
        EXPECT_EQ(p.cursor, c.pointer) << c.name;
    }
}

// The frame is fitted into the window's present 640 x 400 and the top-left corner stays. 1280 x
// 720 gives 640 x 360, so the bottom moves to 460. 100 x 1000 would be 40 wide, so the minimum of
// 300 takes over, or 450 at 144 DPI, while the height stays at 400.
TEST(FeatureGeometry, LiveViewFirstFrameShapesTheWindowWithinItsMinimum)
{
    const Rect window{100, 100, 740, 500};
    struct Case {
        const char* name;
        std::uint32_t width, height;
        unsigned dpi;
        Rect expected;
    } cases[] = {
        {"16:9 frame: the client takes its aspect, in place", 1280, 720, 96, {100, 100, 740, 460}},
        {"a tall frame stops at the minimum width", 100, 1000, 96, {100, 100, 400, 500}},
        {"the minimum grows with the DPI", 100, 1000, 144, {100, 100, 550, 500}},
        {"no size from the sender: unchanged", 0, 720, 96, window},
        {"a size past any picture: unchanged", 100000, 720, 96, window},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLiveViewDisplayFeatureWnd::FirstFrameRect(window, c.width, c.height, c.dpi), c.expected) << c.name;
    }
    // The minimum is 300 x 180 at 96 DPI and grows in proportion: 120 DPI gives 1.25 times as
    // much. A DPI of 0 counts as 96.
    EXPECT_EQ(CLiveViewDisplayFeatureWnd::MinimumSize(96), (Size{300, 180}));
    EXPECT_EQ(CLiveViewDisplayFeatureWnd::MinimumSize(120), (Size{375, 225}));
    EXPECT_EQ(CLiveViewDisplayFeatureWnd::MinimumSize(0), (Size{300, 180}));
}

// 240 x 160 fits 640 x 400 at a scale of 2.5, giving 600 x 400. Four fifths of that is 480 x 320,
// centred with 80 left at the sides and 40 above and below. A picture without width gives an empty
// rectangle.
TEST(FeatureGeometry, WaitingPictureTakesFourFifthsOfItsFit)
{
    EXPECT_EQ(CLiveViewDisplayFeatureWnd::WaitingRect({0, 0, 640, 400}, {240, 160}), (OmbrixRectF{80, 40, 560, 360}));
    EXPECT_EQ(CLiveViewDisplayFeatureWnd::WaitingRect({0, 0, 640, 400}, {0, 160}), OmbrixRectF{});
}
