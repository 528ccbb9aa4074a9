// The bars' layout and hit tests, without a window.
#include <gtest/gtest.h>

#include "uikit/controls/DynamicBars.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::DipsToPixels;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::controls::CDynamicMenuItem;
using ombrix::uikit::controls::CaptionMetrics;
using ombrix::uikit::controls::DynamicItemList;
using ombrix::uikit::controls::DynamicItemPtr;
using ombrix::uikit::controls::DynamicMenuItemContext;
using ombrix::uikit::controls::HitTestItems;
using ombrix::uikit::controls::LargeIconSize;
using ombrix::uikit::controls::LayoutCaptionItems;
using ombrix::uikit::controls::LayoutMenuItems;
using ombrix::uikit::controls::kItemTypeButton;
using ombrix::uikit::controls::kItemTypeSeparator;
OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixControlsTestHost);

using namespace ombrix;

namespace {

constexpr std::uint32_t kSystemImage = 601;  // 46 x 32
constexpr std::uint32_t kToolImage = 602;    // 24 x 24

// The bundle is loaded on the first call and shared by later ones.
ombrix::platform::resources::BundlePtr Host()
{
    static const ombrix::platform::resources::BundlePtr bundle =
        ombrix::platform::resources::CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_OmbrixControlsTestHost());
    return bundle;
}

// Fills the first image slot only, and only when an image id is given; an item without an image
// makes the layout fall back on a size of its own. A failed load is recorded as a test failure,
// but the item is still returned.
DynamicItemPtr Item(DynamicMenuItemContext context, Size gaps, std::uint32_t image = 0, int type = kItemTypeButton)
{
    auto item = std::make_shared<CDynamicMenuItem>(1, u"", type, context);
    item->m_sizeGaps = gaps;
    if (image != 0) {
        item->m_pImages[0] = std::make_shared<CGdiplusWrapper>();
        EXPECT_TRUE(item->m_pImages[0]->LoadBitmapFromResource(image, Host(), "PNG"));
    }
    return item;
}

}  // namespace

TEST(DynamicBarSizes, EverySizeScalesWithTheDpi)
{
    // Sizes are rounded to the nearest pixel: 242 at 120 dpi is 302.5 and becomes 303, and 17.5 at
    // 144 dpi is 26.25 and becomes 26. The icon does not scale smoothly but goes up in steps, so
    // 97 dpi already takes the 40-pixel size that 120 dpi uses.
    struct Case {
        double dpi;
        int menu;
        int collapsed;
        int caption;
        int font;
        int icon;
    } cases[] = {
        {96, 242, 60, 80, 18, 32},
        {144, 363, 90, 120, 26, 48},
        {120, 303, 75, 100, 22, 40},
        {97, 245, 61, 81, 18, 40},
        {192, 484, 120, 160, 35, 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DipsToPixels(242, c.dpi), c.menu) << c.dpi;
        EXPECT_EQ(DipsToPixels(60, c.dpi), c.collapsed) << c.dpi;
        EXPECT_EQ(DipsToPixels(80, c.dpi), c.caption) << c.dpi;
        EXPECT_EQ(DipsToPixels(17.5, c.dpi), c.font) << c.dpi;
        EXPECT_EQ(LargeIconSize(c.dpi), c.icon) << c.dpi;
    }
}

TEST(DynamicCaptionLayout, SystemButtonsSitInTheTopRightCorner)
{
    ASSERT_NE(Host(), nullptr);
    DynamicItemList items{
        Item(DynamicMenuItemContext::CaptionCloseButton, Size{0, 0}, kSystemImage),
        Item(DynamicMenuItemContext::CaptionMaximizeButton, Size{0, 0}, kSystemImage),
        Item(DynamicMenuItemContext::CaptionRestoreButton, Size{0, 0}, kSystemImage),
        Item(DynamicMenuItemContext::CaptionMinimizeButton, Size{0, 0}, kSystemImage),
    };
    items.back()->m_bVisible = true;
    (*std::next(items.begin(), 2))->m_bVisible = false;  // the restore button starts hidden
    // Each image is 46 wide and the row starts 2 pixels from the right edge: 222 - 2 - 46 = 174
    // for the close button. Maximize and restore share one place, and the hidden one gets its
    // rectangle too, so swapping them needs no new layout.
    LayoutCaptionItems(items, Rect{0, 0, 222, 80}, CaptionMetrics{});
    const Rect expected[] = {{174, 0, 220, 32}, {128, 0, 174, 32}, {128, 0, 174, 32}, {82, 0, 128, 32}};
    int i = 0;
    for (const auto& item : items) {
        EXPECT_EQ(item->m_rect, expected[i]) << "item " << i;
        ++i;
    }
}

TEST(DynamicCaptionLayout, TheToolbarGrowsLeftwardsInListOrder)
{
    DynamicItemList items{
        Item(DynamicMenuItemContext::CaptionToolbarButton, Size{5, 5}, kToolImage),
        Item(DynamicMenuItemContext::CaptionToolbarSeparator, Size{10, 10}, 0, kItemTypeSeparator),
        Item(DynamicMenuItemContext::CaptionToolbarButton, Size{5, 5}, kToolImage),
        Item(DynamicMenuItemContext::CaptionToolbarButton, Size{5, 5}, kToolImage),
        Item(DynamicMenuItemContext::CaptionSelectButton, Size{5, 5}, kToolImage),
    };
    // A button takes its image plus a gap on both sides, 24 + 2 x 5 = 34, and the separator its
    // two gaps, 20. Starting 5 from the right edge this gives 495 - 34 = 461, then 441, 407 and
    // 373. The select button starts again at the right edge, on top of the first toolbar button,
    // as the two take turns being visible.
    LayoutCaptionItems(items, Rect{0, 0, 500, 80}, CaptionMetrics{});
    struct Expected {
        int left;
        int right;
    } expected[] = {{461, 495}, {441, 461}, {407, 441}, {373, 407}, {461, 495}};
    int i = 0;
    for (const auto& item : items) {
        EXPECT_EQ(item->m_rect.left, expected[i].left) << "item " << i;
        EXPECT_EQ(item->m_rect.right, expected[i].right) << "item " << i;
        EXPECT_EQ(item->m_rect.bottom, 75) << "item " << i;
        ++i;
    }
    EXPECT_EQ(items.front()->m_rect.top, 41) << "75 - 2 x 5 - 24";
}

TEST(DynamicCaptionLayout, TheBackButtonIsCentredWithItsMargin)
{
    DynamicItemList items{Item(DynamicMenuItemContext::CaptionBackButton, Size{12, 10})};
    CaptionMetrics metrics;
    LayoutCaptionItems(items, Rect{0, 0, 500, 80}, metrics);
    // 32-pixel square without an image: top 40 - 16 - 5, right 32 + 2 x 10.
    EXPECT_EQ(items.front()->m_rect, (Rect{0, 19, 52, 61}));
    // At 144 dpi the gap of 10 becomes 15, so the right edge is 48 + 2 x 15 = 78. Around the
    // middle at 60 the button reaches 24 + 8 = 32 each way, from 28 to 92.
    metrics.dpi = 144;
    metrics.largeIconSize = 48;
    metrics.backButtonMargin = 8;
    LayoutCaptionItems(items, Rect{0, 0, 500, 120}, metrics);
    EXPECT_EQ(items.front()->m_rect, (Rect{0, 28, 78, 92}));
}

TEST(DynamicMenuLayout, ButtonsAndSeparatorsStackFromTheTop)
{
    // A button is as high as the icon plus two scaled gaps of 10: 32 + 20 = 52, 48 + 30 = 78, 40 +
    // 25 = 65. The separator's 36 scales to 54 and 45.
    struct Case {
        double dpi;
        int icon;
        int button;
        int separator;
    } cases[] = {{96, 32, 52, 36}, {144, 48, 78, 54}, {120, 40, 65, 45}};
    for (const auto& c : cases) {
        DynamicItemList items{
            Item(DynamicMenuItemContext::MenuButton, Size{12, 10}),
            Item(DynamicMenuItemContext::MenuSeparator, Size{12, 17}, 0, kItemTypeSeparator),
            Item(DynamicMenuItemContext::MenuButton, Size{12, 10}),
        };
        items.back()->m_bVisible = false;  // hidden ones keep their place
        // The width is already in pixels: 242 comes back as the right edge at each dpi.
        LayoutMenuItems(items, 242, c.dpi, c.icon);
        auto it = items.begin();
        EXPECT_EQ((*it)->m_rect, (Rect{0, 0, 242, c.button})) << c.dpi;
        ++it;
        EXPECT_EQ((*it)->m_rect, (Rect{0, c.button, 242, c.button + c.separator})) << c.dpi;
        ++it;
        EXPECT_EQ((*it)->m_rect.top, c.button + c.separator) << c.dpi;
    }
}

// The rectangles of the first two items overlap on purpose. The point (7, 7) is in both and goes
// to the earlier one, while (10, 5) is past the first item's right edge and goes to the second.
// The hidden item is passed over even at (35, 5), inside its rectangle.
TEST(DynamicBarHitTest, TheFirstVisibleItemWithoutItsRightAndBottomEdges)
{
    auto first = Item(DynamicMenuItemContext::MenuButton, Size{});
    auto second = Item(DynamicMenuItemContext::MenuButton, Size{});
    auto hidden = Item(DynamicMenuItemContext::MenuButton, Size{});
    first->m_rect = Rect{0, 0, 10, 10};
    second->m_rect = Rect{5, 5, 20, 20};
    hidden->m_rect = Rect{30, 0, 40, 10};
    hidden->m_bVisible = false;
    DynamicItemList items{first, second, hidden};
    struct Case {
        Point point;
        DynamicItemPtr hit;
    } cases[] = {
        {{0, 0}, first},    {{9, 9}, first},   {{10, 5}, second}, {{7, 7}, first},
        {{19, 19}, second}, {{20, 5}, nullptr}, {{35, 5}, nullptr}, {{5, 20}, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HitTestItems(items, c.point), c.hit) << c.point.x << "," << c.point.y;
    }
}
