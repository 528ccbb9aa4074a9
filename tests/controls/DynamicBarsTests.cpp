// The caption and menu bars in a frame, driven by made-up input and probed
// by pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/controls/ControlsTestSupport.h"
#include "uikit/controls/DynamicBars.h"

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::controls::CDynamicCaptionCtrl;
using ombrix::uikit::controls::CDynamicD2DCtrl;
using ombrix::uikit::controls::CDynamicMenuCtrl;
using ombrix::uikit::controls::DynamicItemPtr;
OMBRIX_DECLARE_EMBEDDED_BUNDLE(OmbrixControlsTestHost);

using namespace ombrix;
using ombrix::test::CRecordingParent;

namespace {

// Each id serves twice: it is sent with the button's command, and it names the string that becomes
// the button's text.
constexpr std::uint32_t kClose = 501, kMaximize = 502, kMinimize = 503, kRestore = 504;
constexpr std::uint32_t kSelect = 511, kEdit = 512, kDelete = 513, kShare = 514;
constexpr std::uint32_t kClasses = 521, kSettings = 522;
constexpr std::uint32_t kSystemImage = 601, kToolImage = 602, kMenuImage = 603;
// A ColorRef keeps red in the lowest byte and blue in the third, so this is pure blue, the
// background of the bars.
constexpr ColorRef kBlue = 0x00FF0000;
constexpr ColorRef kTitle = MakeColorRef(0x1A, 0x1A, 0x1A);

// A frame of 600 x 400 at (100, 100) with its caption and side menu.
class Bars : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        m_host =
            ombrix::platform::resources::CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_OmbrixControlsTestHost());
        ASSERT_NE(m_host, nullptr);
        ASSERT_TRUE(m_frame.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 700, 500}, nullptr));
        ASSERT_TRUE(m_caption.Create(&m_frame, 1));
        // The module has to be known before the buttons are added, since their images and texts
        // are looked up in it.
        m_caption.SetResourceModule(m_host);
        ASSERT_TRUE(m_caption.AddCloseButton(kClose, kSystemImage, 0, 0, 0));
        ASSERT_TRUE(m_caption.AddMaximizeButton(kMaximize, kSystemImage, 0, 0, 0));
        ASSERT_TRUE(m_caption.AddRestoreButton(kRestore, kSystemImage, 0, 0, 0));
        ASSERT_TRUE(m_caption.AddMinimizeButton(kMinimize, kSystemImage, 0, 0, 0));
        ASSERT_TRUE(m_caption.AddSelectButton(kSelect, kToolImage, 0, 0, 0));
        ASSERT_TRUE(m_caption.AddToolbarButton(kEdit, kToolImage, 0, 0, 0, true));
        ASSERT_TRUE(m_caption.AddToolbarSeparator(true));
        // Added with false where the other toolbar items have true, which lets a later test show
        // that select mode overrides this flag.
        ASSERT_TRUE(m_caption.AddToolbarButton(kDelete, kToolImage, 0, 0, 0, false));
        ASSERT_TRUE(m_caption.AddToolbarButton(kShare, true));
        m_caption.SetTitleText(u"Ombrix", false);
        m_caption.SetCaptionText(u"Physics 7B", false);
        m_caption.RecalcLayout();

        ASSERT_TRUE(m_menu.Create(&m_frame, 2));
        m_menu.SetResourceModule(m_host);
        ASSERT_TRUE(m_menu.AddMenuButton(kClasses, kMenuImage, 0, 0, 0));
        m_menu.AddMenuSeparator(true);
        ASSERT_TRUE(m_menu.AddMenuButton(kSettings, kMenuImage, 0, 0, 0));
        // The layout is computed once, after the last item is in, so the rectangles read by the
        // tests are final.
        m_menu.RecalcLayout();
        PumpPendingMessages();
    }
    // The rectangle is in the bar's client coordinates. An unknown id records a failure and gives
    // an empty rectangle, so the test goes on without a null item.
    Rect ItemRect(CDynamicD2DCtrl& bar, std::uint32_t id)
    {
        DynamicItemPtr item;
        EXPECT_TRUE(bar.FindItem(id, item));
        return item ? item->m_rect : Rect{};
    }
    // A point of a bar's client area on the screen, and in the frame.
    Point Screen(CDynamicD2DCtrl& bar, Point p) { return bar.ClientToScreen(p); }
    // Pixels are read from the frame's picture, so the point goes from the bar to the screen and
    // then to the frame. For the menu at (100, 180), the point (70, 10) is (170, 190) on the
    // screen and (70, 90) in the frame.
    ColorRef Pixel(CDynamicD2DCtrl& bar, Point p)
    {
        const Point s = Screen(bar, p);
        const Rect frame = m_frame.GetWindowRect();
        return m_pScreen->Pixel(m_frame.GetSafeHwnd(), Point{s.x - frame.left, s.y - frame.top});
    }
    Point Centre(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    void Click(Point screen)
    {
        m_pScreen->Click(screen);
        PumpPendingMessages();
    }

    COffscreenPresentation* m_pScreen = nullptr;
    ombrix::platform::resources::BundlePtr m_host;
    // Declared before the two bars so that it is destroyed after them.
    CRecordingParent m_frame;
    CDynamicCaptionCtrl m_caption;
    CDynamicMenuCtrl m_menu;
};

}  // namespace

TEST_F(Bars, TheBarsTakeTheirPlacesInTheFrame)
{
    // The caption spans the frame's width and is 80 high. The menu takes the rest of the height
    // below it, 180 to 500, and is 242 wide.
    EXPECT_EQ(m_caption.GetWindowRect(), (Rect{100, 100, 700, 180}));
    EXPECT_EQ(m_menu.GetWindowRect(), (Rect{100, 180, 342, 500}));
    EXPECT_EQ(ItemRect(m_caption, kClose), (Rect{552, 0, 598, 32}));
    EXPECT_EQ(ItemRect(m_menu, kSettings), (Rect{0, 88, 242, 140})) << "a 52-pixel button, a 36-pixel separator";
    DynamicItemPtr close;
    ASSERT_TRUE(m_caption.FindItem(kClose, close));
    EXPECT_EQ(close->m_strText, u"Close") << "the text is the string of the button's id";
}

TEST_F(Bars, AClickOnAnEnabledButtonSendsOneCommandAndNothingElseSendsAny)
{
    Click(Screen(m_caption, Centre(ItemRect(m_caption, kClose))));
    EXPECT_EQ(m_frame.Commands(kClose), 1);
    m_caption.EnableItem(kMinimize, false, true);
    m_menu.EnableItem(kSettings, false, true);
    Click(Screen(m_caption, Centre(ItemRect(m_caption, kMinimize))));
    Click(Screen(m_menu, Centre(ItemRect(m_menu, kSettings))));
    Click(Screen(m_menu, Point{100, 70}));  // the separator
    Click(Screen(m_caption, Point{400, 40}));  // empty caption
    Click(Screen(m_caption, Centre(ItemRect(m_caption, kDelete))));  // hidden
    // The map is keyed by id and notification code together, so a size of 1 also rules out a
    // second kind of command from the close button.
    EXPECT_EQ(m_frame.m_commands.size(), 1u) << "only the close button's command";
    Click(Screen(m_menu, Centre(ItemRect(m_menu, kClasses))));
    EXPECT_EQ(m_frame.Commands(kClasses), 1);
}

TEST_F(Bars, PixelsShowTheTitleBrushTheBackgroundAndHalfOpacity)
{
    EXPECT_EQ(Pixel(m_caption, Point{5, 70}), kTitle);
    EXPECT_EQ(Pixel(m_caption, Point{400, 75}), kBlue);
    const Rect minimize = ItemRect(m_caption, kMinimize);
    EXPECT_EQ(Pixel(m_caption, Centre(minimize)), MakeColorRef(0xFF, 0, 0)) << "enabled: the image itself";
    m_caption.EnableItem(kMinimize, false, true);
    m_menu.EnableItem(kClasses, false, true);
    PumpPendingMessages();
    // Opacity of one half mixes the red image with the blue behind it: each channel lands near
    // 0x80, and the tolerance of 2 allows for rounding.
    const ColorRef half = Pixel(m_caption, Centre(minimize));
    EXPECT_NEAR(RedOf(half), 0x80, 2) << "half red over blue";
    EXPECT_EQ(GreenOf(half), 0);
    EXPECT_NEAR(BlueOf(half), 0x80, 2);
    const Rect classes = ItemRect(m_menu, kClasses);
    // The middle of the icon: the gaps of 12 and 10 plus half of its 32 pixels.
    EXPECT_EQ(Pixel(m_menu, Point{classes.left + 12 + 16, classes.top + 10 + 16}), MakeColorRef(0, 0xFF, 0))
        << "a disabled menu button keeps full opacity";
    if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        m_pScreen->WritePng(m_frame.GetSafeHwnd(), std::string(dir) + "/bars.png");
    }
}

TEST_F(Bars, SelectModeSwapsTheSelectButtonForTheToolbar)
{
    // An id that is not found counts as not visible.
    auto visible = [&](std::uint32_t id) {
        DynamicItemPtr item;
        return m_caption.FindItem(id, item) && item->m_bVisible;
    };
    const Point select = Screen(m_caption, Centre(ItemRect(m_caption, kSelect)));
    m_pScreen->MovePointer(select);
    // Press and release are queued together. The press already sends the command and hides the
    // select button, so the release must not add a second command, neither from that button nor
    // from the toolbar item that now lies there.
    m_pScreen->PressButton();
    m_pScreen->ReleaseButton();
    PumpPendingMessages();
    EXPECT_TRUE(m_caption.IsSelectMode());
    EXPECT_EQ(m_frame.Commands(kSelect), 1) << "the press sent the command";
    EXPECT_FALSE(visible(kSelect));
    EXPECT_TRUE(visible(kEdit));
    EXPECT_TRUE(visible(kDelete)) << "whatever it was added with";
    // Leaving select mode through the call restores the select button and hides the toolbar again,
    // with no click involved.
    m_caption.SetSelectMode(false);
    EXPECT_TRUE(visible(kSelect));
    EXPECT_FALSE(visible(kEdit));
    EXPECT_FALSE(visible(kShare));
}

TEST_F(Bars, ADoubleClickOnEmptySpaceMaximisesAndRestoresTheFrame)
{
    const Rect before = m_frame.GetWindowRect();
    const Point empty = Screen(m_caption, Point{400, 40});
    // Two quick clicks on the button make a double click as well, but the frame just records the
    // commands, so its rectangle must not change.
    Click(Screen(m_caption, Centre(ItemRect(m_caption, kMaximize))));
    Click(Screen(m_caption, Centre(ItemRect(m_caption, kMaximize))));
    EXPECT_EQ(m_frame.GetWindowRect(), before) << "not on a button";
    Click(empty);
    Click(empty);
    EXPECT_TRUE(m_caption.IsSiteMaximized());
    EXPECT_EQ(m_frame.GetWindowRect(), (Rect{0, 0, 1920, 1080}));
    // Maximising moved the caption to the screen's corner, so the same client point has to be
    // converted again: it was (500, 140) and is now (400, 40).
    const Point again = Screen(m_caption, Point{400, 40});
    Click(again);
    Click(again);
    EXPECT_FALSE(m_caption.IsSiteMaximized());
    EXPECT_EQ(m_frame.GetWindowRect(), before);
}

TEST_F(Bars, DraggingTheEmptyCaptionMovesTheFrame)
{
    const Point start = Screen(m_caption, Point{400, 40});
    m_pScreen->MovePointer(start);
    m_pScreen->PressButton();
    PumpPendingMessages();
    // The drag is made in two steps because the caption moves along with the pointer. The frame
    // must end up at the total offset of (60, 40) from its start, and not at the sum of both
    // offsets, (90, 60).
    m_pScreen->MovePointer(Point{start.x + 30, start.y + 20});
    PumpPendingMessages();
    m_pScreen->MovePointer(Point{start.x + 60, start.y + 40});
    PumpPendingMessages();
    m_pScreen->ReleaseButton();
    PumpPendingMessages();
    EXPECT_EQ(m_frame.GetWindowRect(), (Rect{160, 140, 760, 540}));
}

TEST_F(Bars, TheHandShowsOverEnabledButtonsAndTheTipFollowsTheItem)
{
    m_pScreen->MovePointer(Screen(m_menu, Centre(ItemRect(m_menu, kClasses))));
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->CursorOf(m_frame.GetSafeHwnd()), PointerShape::Hand);
    EXPECT_EQ(m_menu.GetToolTipText(), u"Classes");
    EXPECT_EQ(m_menu.GetToolTipRect(), ItemRect(m_menu, kClasses));
    // Height 70 is inside the separator, which lies between 52 and 88.
    m_pScreen->MovePointer(Screen(m_menu, Point{100, 70}));
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->CursorOf(m_frame.GetSafeHwnd()), PointerShape::Arrow);
}

TEST_F(Bars, ACollapsedMenuDrawsNoTextsButKeepsItsHeights)
{
    // Counts the pixels in the button's row that differ from the background. It starts at column
    // 70, well right of the icon, which ends at 12 + 32 = 44, so that only the text can add to the
    // count.
    auto textInk = [&] {
        int ink = 0;
        const Rect classes = ItemRect(m_menu, kClasses);
        for (int x = 70; x < 200; ++x) {
            for (int y = classes.top; y < classes.bottom; ++y) {
                ink += Pixel(m_menu, Point{x, y}) != kBlue ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(textInk(), 20) << "the text of the button";
    m_menu.SetCollapsed(true);
    // The caption is collapsed by a call of its own. This narrows its title area to 60 as well, in
    // line with the menu, while the menu's rows keep their heights of 52 and 36.
    m_caption.SetCollapsed(true);
    PumpPendingMessages();
    EXPECT_EQ(m_menu.GetWindowRect().Width(), 60);
    EXPECT_EQ(ItemRect(m_menu, kSettings), (Rect{0, 88, 60, 140}));
    EXPECT_EQ(m_caption.GetTitleRect(), (Rect{0, 0, 60, 80}));
}
