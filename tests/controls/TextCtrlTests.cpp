#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/controls/ControlsTestSupport.h"
#include "appmessages/OmbrixAppMessages.h"
#include "uikit/controls/TextCtrl.h"

using ombrix::appmessages::WM_EDIT_NICKNAME;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::MonitorInfo;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::controls::CTextCtrl;
using ombrix::uikit::controls::CTextLayout;
using ombrix::uikit::controls::TextRange;
using ombrix::uikit::controls::Trimming;
using ombrix::uikit::controls::TrimmingGranularity;
using ombrix::uikit::controls::WordWrapping;
using ombrix::uikit::controls::kFontWeightNormal;
using ombrix::uikit::controls::kNoColor;
using namespace ombrix;
using ombrix::test::CRecordingParent;

namespace {

const wstring kPencil = u" \u270E";
constexpr ColorRef kBack = MakeColorRef(0x20, 0x2A, 0x35);
constexpr ColorRef kWhite = MakeColorRef(0xFF, 0xFF, 0xFF);
constexpr std::uint32_t kId = 7;

// A dialog at (100, 100) with a nickname line (40, 30)-(40 + width, 60) in it,
// at the DPI the monitor is given.
class NicknameLine : public ::testing::Test {
public:
    void Make(int width, unsigned dpi = 96)
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        m_pScreen->SetMonitors({MonitorInfo{Rect{0, 0, 1920, 1080}, dpi, true, "test"}});
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 600, 300}, nullptr));
        m_rect = Rect{40, 30, 40 + width, 60};
        ASSERT_TRUE(m_text.Create(kWsVisible, m_rect, &m_parent, kId));
        m_text.SetBackColor(kBack);
    }
    void AddNickname(const wstring& name, Trimming trimming = Trimming{TrimmingGranularity::Character, u' ', 1})
    {
        m_name = m_text.AddText(name, "Sans", 16, false, kWhite, kFontWeightNormal, false, false, false);
        m_pencil = m_text.AddText(kPencil, "Sans", 18, true, MakeColorRef(0x6B, 0x68, 0x69), kFontWeightNormal,
                                  false, false, false);
        m_text.SetTextRangeMessageID(m_pencil, WM_EDIT_NICKNAME);
        m_text.SetWordWrapping(WordWrapping::NoWrap);
        m_text.SetTrimming(trimming);
        PumpPendingMessages();
    }
    // The x of the control's client area where the hit test first finds the
    // given run, scanning the middle row from the right; -1 when none.
    int FindRunX(const TextRange& range, bool fromRight = true)
    {
        for (int i = 0; i < m_rect.Width(); ++i) {
            const int x = fromRight ? m_rect.Width() - 1 - i : i;
            std::shared_ptr<CTextLayout> run;
            if (m_text.HitTest(Point{x, 12}, run) && run->GetRange() == range) {
                return x;
            }
        }
        return -1;
    }
    Point OnScreen(int x, int y) const { return Point{100 + m_rect.left + x, 100 + m_rect.top + y}; }

    COffscreenPresentation* m_pScreen = nullptr;
    CRecordingParent m_parent;
    CTextCtrl m_text;
    Rect m_rect;
    TextRange m_name;
    TextRange m_pencil;
};

}  // namespace

TEST(TextCtrlWithoutWindow, AddsNothingAndSettersChangeNothing)
{
    UsePresentation(std::make_unique<COffscreenPresentation>());
    CTextCtrl text;
    EXPECT_EQ(text.AddText(u"Ann", "Sans", 13, true, kNoColor, kFontWeightNormal, false, false, false),
              (TextRange{0, 0}));
    EXPECT_EQ(text.GetText(), u"");
    text.SetTextRangeItalic(TextRange{0, 0}, true);  // logs, nothing else
}

TEST_F(NicknameLine, TheHandShowsOverThePencilOnlyAndAClickSendsOneMessage)
{
    Make(300);
    AddNickname(u"Ann");
    EXPECT_EQ(m_text.GetText(), u"Ann" + kPencil);
    EXPECT_EQ(m_pencil, (TextRange{3, 2}));
    const int pencilX = FindRunX(m_pencil);
    ASSERT_GT(pencilX, 0) << "the pencil is hit somewhere";
    EXPECT_EQ(FindRunX(m_name), -1) << "the name is not clickable";

    m_pScreen->MovePointer(OnScreen(pencilX, 12));
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->CursorOf(m_parent.GetSafeHwnd()), PointerShape::Hand);
    m_pScreen->MovePointer(OnScreen(2, 12));
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->CursorOf(m_parent.GetSafeHwnd()), PointerShape::Arrow);

    m_pScreen->Click(OnScreen(2, 12));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_NICKNAME), 0) << "a click on the name sends nothing";

    const CTextLayout* seen = nullptr;
    m_parent.m_onMessage = [&](std::uint32_t, WParam, LParam lParam) {
        seen = reinterpret_cast<const CTextLayout*>(lParam);
        EXPECT_EQ(seen->m_strText, kPencil) << "the run is valid during the call";
    };
    m_pScreen->Click(OnScreen(pencilX, 12));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_NICKNAME), 1);
    EXPECT_EQ(m_parent.m_lastWParam, kId);
    EXPECT_NE(seen, nullptr);
}

TEST_F(NicknameLine, ALongNameEndsInAnEllipsisAndKeepsThePencil)
{
    Make(120);
    const wstring name = u"\U0001D49Cnnabel Longname-Withoutend";
    AddNickname(name);
    const wstring shown = m_text.GetShownText();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 2), kPencil) << "the pencil survives";
    EXPECT_NE(shown.find(u'\u2026'), wstring::npos);
    EXPECT_EQ(shown.substr(0, 2), u"\U0001D49C") << "the pair before the cut stays whole";
    const int pencilX = FindRunX(m_pencil);
    ASSERT_GT(pencilX, 0);
    EXPECT_LT(pencilX, m_rect.Width());
    m_pScreen->Click(OnScreen(pencilX, 12));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_EDIT_NICKNAME), 1) << "the kept pencil is still clickable";
}

TEST_F(NicknameLine, PixelsShowTheBackgroundAndTheRunColour)
{
    Make(300);
    AddNickname(u"WWWW");
    EXPECT_EQ(m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{m_rect.right - 2, m_rect.bottom - 2}), kBack);
    int white = 0;
    for (int x = 0; x < 60; ++x) {
        for (int y = 0; y < 30; ++y) {
            white += m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{m_rect.left + x, m_rect.top + y}) == kWhite;
        }
    }
    EXPECT_GT(white, 10) << "the name is drawn in its own colour";
    if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        m_pScreen->WritePng(m_parent.GetSafeHwnd(), std::string(dir) + "/textctrl.png");
    }
}

TEST_F(NicknameLine, At144DpiHitTestingScalesTheLayout)
{
    Make(450, 144);
    ASSERT_EQ(m_text.GetDpi(), 144.0f);
    AddNickname(u"Ann");
    const int at144 = FindRunX(m_pencil, false);
    ASSERT_GT(at144, 0);
    std::shared_ptr<CTextLayout> run;
    // The pencil starts after "Ann" of 16-pixel type, half as far again as at 96.
    EXPECT_TRUE(m_text.HitTest(Point{at144, 12}, run));
    EXPECT_FALSE(m_text.HitTest(Point{at144 - 2, 12}, run));
}

TEST_F(NicknameLine, ARangeSetterRedrawsOnlyWhenTheValueChanges)
{
    Make(300);
    AddNickname(u"Ann");
    const int before = m_pScreen->PresentCount(m_parent.GetSafeHwnd());
    m_text.SetTextRangeFontFamilyName(m_name, "SANS");  // the same family in another case
    m_text.SetTextRangeItalic(m_name, false);
    m_text.SetTextRangeItalic(TextRange{1, 1}, true);  // no such run
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->PresentCount(m_parent.GetSafeHwnd()), before);
    m_text.SetTextRangeItalic(m_name, true);
    PumpPendingMessages();
    EXPECT_GT(m_pScreen->PresentCount(m_parent.GetSafeHwnd()), before);
    // Without a colour of its own the name takes the control's text colour (black).
    m_text.SetTextRangeColor(m_name, kNoColor);
    PumpPendingMessages();
    int white = 0;
    int black = 0;
    for (int x = 0; x < 30; ++x) {
        for (int y = 0; y < 30; ++y) {
            const ColorRef c = m_pScreen->Pixel(m_parent.GetSafeHwnd(), Point{m_rect.left + x, m_rect.top + y});
            white += c == kWhite ? 1 : 0;
            black += c == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(white, 0);
    EXPECT_GT(black, 5);
}
