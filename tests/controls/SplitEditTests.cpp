#include <gtest/gtest.h>

#include <cstdlib>

#include "uikit/controls/ControlsResources.h"
#include "tests/controls/ControlsTestSupport.h"
#include "appmessages/OmbrixAppMessages.h"
#include "uikit/controls/SplitEdit.h"

using ombrix::appmessages::WM_EDIT_CANCEL;
using ombrix::appmessages::WM_EDIT_SET_TEXT;
using ombrix::appmessages::WM_SEARCH_TEXT_CHANGED;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::MonitorInfo;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::controls::ButtonFor;
using ombrix::uikit::controls::CInPlaceEditCtrl;
using ombrix::uikit::controls::CSearchEditCtrl;
using ombrix::uikit::controls::CSplitEdit;
using ombrix::uikit::controls::IconForDpi;
using ombrix::uikit::controls::IconSizeForDpi;
using ombrix::uikit::controls::SplitButton;
using ombrix::uikit::controls::kClearIcons;
using ombrix::uikit::controls::kSearchIcons;
using ombrix::uikit::controls::kSplitEditProperty;
using ombrix::uikit::controls::kTrashIcons;
using namespace ombrix;
using ombrix::test::CRecordingParent;

TEST(SplitEditTables, IconsFollowTheDpiClasses)
{
    struct Case {
        double dpi;
        std::uint32_t clear;
        std::uint32_t search;
        std::uint32_t trash;
        int size;
    } cases[] = {
        {72, 4004, 4014, 4022, 24},  {96, 4004, 4014, 4022, 24},  {97, 4005, 4015, 4023, 30},
        {120, 4005, 4015, 4023, 30}, {121, 4007, 4016, 4024, 36}, {144, 4007, 4016, 4024, 36},
        {145, 4006, 4017, 4025, 48}, {192, 4006, 4017, 4025, 48},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IconForDpi(kClearIcons, c.dpi), c.clear) << c.dpi;
        EXPECT_EQ(IconForDpi(kSearchIcons, c.dpi), c.search) << c.dpi;
        EXPECT_EQ(IconForDpi(kTrashIcons, c.dpi), c.trash) << c.dpi;
        EXPECT_EQ(IconSizeForDpi(c.dpi), c.size) << c.dpi;
    }
}

TEST(SplitEditTables, TheButtonShowsWhatTheTextAndIconsAllow)
{
    struct Case {
        bool empty;
        bool search;
        bool clear;
        SplitButton shown;
    } cases[] = {
        {true, true, true, SplitButton::Search},   {true, false, true, SplitButton::Hidden},
        {false, true, true, SplitButton::Clear},   {false, true, false, SplitButton::Hidden},
        {true, true, false, SplitButton::Search},  {false, false, false, SplitButton::Hidden},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ButtonFor(c.empty, c.search, c.clear), c.shown) << c.empty << c.search << c.clear;
    }
}

namespace {

constexpr std::uint32_t kId = 21;
constexpr Point kOrigin{100, 100};
constexpr Rect kEditRect{20, 20, 220, 52};

class SplitEdits : public ::testing::Test {
public:
    void SetUp() override { Screen(96); }
    void Screen(unsigned dpi)
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        m_pScreen->SetMonitors({MonitorInfo{Rect{0, 0, 1920, 1080}, dpi, true, "test"}});
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 500, 300}, nullptr));
        PumpPendingMessages();
    }
    Point OnParent(int x, int y) const { return Point{kOrigin.x + x, kOrigin.y + y}; }
    Point InEdit(int x, int y) const { return OnParent(kEditRect.left + x, kEditRect.top + y); }
    void Key(std::uint32_t vk)
    {
        m_pScreen->PressKey(vk);
        m_pScreen->ReleaseKey(vk);
        PumpPendingMessages();
    }
    void Type(const wstring& text)
    {
        m_pScreen->TypeText(text);
        PumpPendingMessages();
    }
    // Pixels in the button that are not the button's fill.
    int ButtonInk(const CSplitEdit& edit)
    {
        const Rect button = edit.GetButtonRect();
        int ink = 0;
        // Inside the edit's border.
        for (int x = button.left; x < button.right - 1; ++x) {
            for (int y = button.top + 1; y < button.bottom - 1; ++y) {
                const ColorRef c =
                    m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{kEditRect.left + x, kEditRect.top + y});
                ink += c != MakeColorRef(0xFF, 0xFF, 0xFF) ? 1 : 0;
            }
        }
        return ink;
    }

    COffscreenPresentation* m_pScreen = nullptr;
    CRecordingParent m_parent;
};

}  // namespace

TEST_F(SplitEdits, TheSearchEditSwitchesItsButtonAndTheCrossEmptiesIt)
{
    CSearchEditCtrl edit;
    ASSERT_TRUE(edit.Create(kWsVisible | kWsBorder, kEditRect, &m_parent, kId));
    edit.SetFocus();
    PumpPendingMessages();
    EXPECT_EQ(edit.GetButton(), SplitButton::Search);
    EXPECT_EQ(edit.GetButtonWidth(), 26) << "the 24-pixel icon and two";
    EXPECT_GT(ButtonInk(edit), 10) << "the magnifier is drawn";
    m_parent.Reset();

    Type(u"a");
    EXPECT_EQ(edit.GetButton(), SplitButton::Clear);
    EXPECT_EQ(m_parent.Count(WM_SEARCH_TEXT_CHANGED), 1);
    EXPECT_EQ(m_parent.Commands(kId, kEnChange), 1) << "the parent hears the change too";

    const Rect button = edit.GetButtonRect();
    m_pScreen->Click(InEdit(button.left + button.Width() / 2, button.Height() / 2));
    PumpPendingMessages();
    EXPECT_EQ(edit.GetText(), u"");
    EXPECT_EQ(m_parent.Count(WM_SEARCH_TEXT_CHANGED), 2);
    EXPECT_EQ(edit.GetButton(), SplitButton::Search);
    if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        Type(u"physics");
        m_pScreen->WritePng(m_parent.GetSafeHwnd(), std::string(dir) + "/searchedit.png");
    }
}

TEST_F(SplitEdits, TheInPlaceEditGivesOneMessageForEnterEscapeAndAClickOutside)
{
    CInPlaceEditCtrl edit;
    ASSERT_TRUE(edit.Create(kWsVisible, kEditRect, &m_parent, kId));
    edit.SetFocus();
    PumpPendingMessages();
    EXPECT_EQ(edit.GetButton(), SplitButton::Hidden) << "no magnifier while empty";
    EXPECT_TRUE(edit.HasMouseHook());
    m_parent.Reset();

    Type(u"Zo\u00EB");
    EXPECT_EQ(edit.GetButton(), SplitButton::Clear);
    Key(kVkReturn);
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 1);
    Key(kVkEscape);
    EXPECT_EQ(m_parent.Count(WM_EDIT_CANCEL), 1);
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 1);
    EXPECT_EQ(edit.GetText(), u"Zo\u00EB") << "the keys are eaten, not typed";

    m_pScreen->Click(InEdit(5, 5));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 1) << "a click inside commits nothing";
    m_pScreen->Click(OnParent(300, 150));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 2) << "a click on the parent outside commits";
    EXPECT_EQ(m_parent.m_nOwnClicks, 1) << "the parent still gets its click";

    edit.ShowWindow(kSwHide);
    EXPECT_FALSE(edit.HasMouseHook());
    m_pScreen->Click(OnParent(300, 150));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 2) << "hidden: no hook, nothing sent";
    edit.ShowWindow(kSwShow);
    EXPECT_TRUE(edit.HasMouseHook());
}

TEST_F(SplitEdits, ThePropertyLeadsToTheLastEditAndGoesWithIt)
{
    auto first = std::make_unique<CInPlaceEditCtrl>();
    ASSERT_TRUE(first->Create(kWsVisible, kEditRect, &m_parent, 1));
    auto second = std::make_unique<CInPlaceEditCtrl>();
    ASSERT_TRUE(second->Create(kWsVisible, Rect{20, 60, 220, 92}, &m_parent, 2));
    EXPECT_EQ(GetWindowProperty(m_parent.GetSafeHwnd(), kSplitEditProperty),
              reinterpret_cast<std::uintptr_t>(second.get()));
    first.reset();
    EXPECT_EQ(GetWindowProperty(m_parent.GetSafeHwnd(), kSplitEditProperty),
              reinterpret_cast<std::uintptr_t>(second.get()))
        << "the earlier edit leaves the later one's mark alone";
    second.reset();
    EXPECT_EQ(GetWindowProperty(m_parent.GetSafeHwnd(), kSplitEditProperty), 0u);
    m_parent.Reset();
    m_pScreen->Click(OnParent(300, 150));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_SET_TEXT), 0) << "no hook reaches a destroyed edit";
}

TEST_F(SplitEdits, TheIconsFollowTheMonitorDpi)
{
    struct Case {
        unsigned dpi;
        int buttonWidth;
    } cases[] = {{120, 32}, {121, 38}, {144, 38}, {192, 50}};
    for (const auto& c : cases) {
        m_parent.DestroyWindow();
        Screen(c.dpi);
        CInPlaceEditCtrl edit;
        ASSERT_TRUE(edit.Create(kWsVisible, kEditRect, &m_parent, kId));
        EXPECT_EQ(edit.GetIconDpi(), c.dpi);
        EXPECT_EQ(edit.GetButtonWidth(), c.buttonWidth) << c.dpi;
    }
}
