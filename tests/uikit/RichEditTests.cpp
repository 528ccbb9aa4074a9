/*
 * Shows RTF documents in a small rich view on an offscreen screen and checks wrapping, links,
 * scrolling and the scroll bar. Input goes in at screen coordinates, the pending messages are
 * pumped, and the result is read from the view's own queries, from the page's pixels or from the
 * list of opened addresses. Line and page sizes are asked of the view, not fixed, so expected
 * positions are worked out from them. The scroll position carries over from one step to the next
 * within a test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window/OmbrixOffscreenPresentation.h"
#include "uikit/OmbrixRichEdit.h"

using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::COmbrixRichEdit;
using namespace ombrix;

namespace {

// The first paragraph is long enough to wrap and holds the single address; the second is short.
// The last \par closes the second paragraph and does not start a third.
const char kLicence[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Sans;}}{\\colortbl;\\red255\\green0\\blue0;}"
    "\\f0\\fs20 This licence text is long enough to wrap in a narrow window, more than once. "
    "{\\b Read it all} at https://example.org/licence?x=1 before you go on.\\par"
    "{\\cf1 Second paragraph.}\\par}";

uikit::RichTextDocument Licence()
{
    uikit::RichTextDocument document;
    std::string why;
    // The parser's reason is printed if the text is refused. EXPECT is used because ASSERT does
    // not compile in a function that returns a value.
    EXPECT_TRUE(uikit::ReadRichText(reinterpret_cast<const std::uint8_t*>(kLicence), std::strlen(kLicence), document,
                                    &why))
        << why;
    return document;
}

// A page at (100, 100) with a 220 x 80 rich view at (10, 10) in it.
class RichViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_page.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 340, 280}, nullptr));
        ASSERT_TRUE(m_view.Create(Rect{10, 10, 230, 90}, &m_page, 1));
        // Set after the view exists, then pumped, so each test starts with the licence laid out
        // and painted.
        m_view.SetDocument(Licence());
        PumpPendingMessages();
    }
    // Clicks at a point of the view's client area.
    void ClickAt(Point p)
    {
        // Adds the page's corner and the view's corner in the page: (8, 8) in the view is (118,
        // 118) on the screen.
        m_pScreen->Click(Point{100 + 10 + p.x, 100 + 10 + p.y});
        PumpPendingMessages();
    }

    COffscreenPresentation* m_pScreen = nullptr;
    CWindow m_page;
    // Declared before the view whose callback fills it, so it outlives the view.
    std::vector<wstring> m_opened;
    // Records the address instead of opening it, and reports success to the view.
    COmbrixRichEdit m_view{[this](const wstring& address) {
        m_opened.push_back(address);
        return true;
    }};
};

// Forty short paragraphs: far taller than the 80-pixel view.
uikit::RichTextDocument LongText()
{
    std::string rtf = "{\\rtf1\\ansi\\f0\\fs20 ";
    for (int i = 1; i <= 40; ++i) {
        rtf += "Paragraph " + std::to_string(i) + ".\\par ";
    }
    rtf += "}";
    uikit::RichTextDocument document;
    EXPECT_TRUE(uikit::ReadRichText(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size(), document, nullptr));
    return document;
}

}  // namespace

TEST_F(RichViews, LinesWrapToTheWindowUnlessTold)
{
    ASSERT_EQ(m_view.GetDocument().paragraphs.size(), 2u);
    // Remembered, so that turning wrapping off and on again can be checked to give the same
    // layout.
    const int wrapped = m_view.GetLineCount(0);
    EXPECT_GT(wrapped, 2);
    EXPECT_EQ(m_view.GetLineCount(1), 1);
    EXPECT_GT(m_view.GetContentHeight(), 80) << "taller than the view: it scrolls";

    EXPECT_TRUE(m_view.SetWrapToWindow(false));
    // Without wrapping, a paragraph is one line however long it is.
    EXPECT_EQ(m_view.GetLineCount(0), 1);
    EXPECT_TRUE(m_view.SetWrapToWindow(true));
    EXPECT_EQ(m_view.GetLineCount(0), wrapped);
}

TEST_F(RichViews, AClickOnADetectedLinkOpensExactlyItsText)
{
    ASSERT_EQ(m_view.GetDocument().paragraphs[0].links.size(), 1u);
    Rect link;
    ASSERT_TRUE(m_view.GetLinkRect(0, 0, &link));
    // Two pixels in from the left and halfway down, so the click is clearly inside the link.
    const Point onLink{link.left + 2, link.top + link.Height() / 2};

    // Links are plain text until asked for.
    ClickAt(onLink);
    EXPECT_TRUE(m_opened.empty());

    EXPECT_TRUE(m_view.SetOpenURL());
    PumpPendingMessages();
    // Asked for again, so the click uses the link's place after the change and not an old one.
    ASSERT_TRUE(m_view.GetLinkRect(0, 0, &link));
    ClickAt(Point{link.left + 2, link.top + link.Height() / 2});
    // The address must stop before the following space and keep its query part.
    EXPECT_EQ(m_opened, std::vector<wstring>{u"https://example.org/licence?x=1"});
    // The pointer still rests on the link after the click. The cursor is read from the page's
    // window, which contains the view.
    EXPECT_EQ(m_pScreen->CursorOf(m_page.GetSafeHwnd()), PointerShape::Hand);

    // Elsewhere in the text: nothing opens.
    ClickAt(Point{8, 8});
    ClickAt(Point{200, 75});
    // The count still includes the earlier click, so 1 means that these two opened nothing.
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_pScreen->CursorOf(m_page.GetSafeHwnd()), PointerShape::Arrow);

    // For a person to look at.
    if (const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(m_pScreen->WritePng(m_page.GetSafeHwnd(), std::string(keep) + "/rich-view.png"));
    }
}

TEST_F(RichViews, AMissingResourceIsRefused)
{
    // ReadRichTextResource empties its document when it fails, so this guards against a failed
    // load wiping the text on screen.
    EXPECT_FALSE(m_view.SetSourceResource(999999, "RTF", nullptr));
    EXPECT_EQ(m_view.GetDocument().paragraphs.size(), 2u) << "the shown text stays";
}

TEST_F(RichViews, ClickedItTakesTheKeysThatScrollByLinesPagesAndToTheEnds)
{
    m_view.SetDocument(LongText());
    PumpPendingMessages();
    const int line = m_view.GetLineSize().cy;
    const int page = m_view.GetPageSize().cy;
    // The furthest scroll position: the content's height less the 80 pixels that show at once.
    const int end = m_view.GetContentHeight() - 80;
    ASSERT_GT(line, 8);
    EXPECT_EQ(page, 80 - line) << "a page is the view less a line";
    // Makes the text long enough that a line and a page down from the top stays short of the end.
    ASSERT_GT(end, 2 * page);

    // Until it has the keyboard, keys do nothing to it.
    m_pScreen->PressKey(kVkNext);
    PumpPendingMessages();
    EXPECT_EQ(m_view.GetScrollPosition().y, 0);

    ClickAt(Point{40, 40});
    // Positions build on each other. With a line of 16 the page is 64: Down gives 16, Next 80, Up
    // 64. End and Home stop at the limits, where a further Down or Up changes nothing, and Right
    // does not scroll sideways.
    const struct {
        std::uint32_t vk;
        int y;
    } keys[] = {
        {kVkDown, line}, {kVkNext, line + page}, {kVkUp, page},  {kVkEnd, end},   {kVkDown, end},
        {kVkPrior, end - page}, {kVkHome, 0}, {kVkUp, 0}, {kVkRight, 0},
    };
    for (const auto& k : keys) {
        m_pScreen->PressKey(k.vk);
        m_pScreen->ReleaseKey(k.vk);
        PumpPendingMessages();
        EXPECT_EQ(m_view.GetScrollPosition(), (Point{0, k.y})) << "key " << k.vk;
    }
}

TEST_F(RichViews, TheWheelScrollsTheViewUnderThePointerWhereverTheKeyboardIs)
{
    m_view.SetDocument(LongText());
    CWindow other;
    // Lies below the view, which ends at y = 90, so the pointer and the keyboard are on different
    // windows.
    ASSERT_TRUE(other.Create("Static", u"", kWsChild | kWsVisible, Rect{10, 120, 230, 170}, &m_page, 2));
    other.SetFocus();
    PumpPendingMessages();
    m_pScreen->MovePointer(Point{100 + 10 + 40, 100 + 10 + 40});
    m_pScreen->Wheel(-1);
    PumpPendingMessages();
    // One notch is three lines but at most a page. With a line of 16 that is 48 of a possible 64;
    // with a line of 24 the page of 56 is the limit.
    EXPECT_EQ(m_view.GetScrollPosition().y, std::min(3 * m_view.GetLineSize().cy, m_view.GetPageSize().cy));
    EXPECT_EQ(CWindow::GetFocus(), &other);
    m_pScreen->Wheel(1);
    PumpPendingMessages();
    EXPECT_EQ(m_view.GetScrollPosition().y, 0);
}

TEST_F(RichViews, ItsBarShowsWhereTheViewIsAndTakesThePointer)
{
    m_view.SetDocument(LongText());
    PumpPendingMessages();
    const Rect bar = m_view.GetVerticalBarRect();
    ASSERT_FALSE(bar.IsEmpty());
    // The bar's rectangle is in the view's coordinates, flush with its right edge and as high as
    // the view.
    EXPECT_EQ(bar.right, 220);
    EXPECT_EQ(bar.Height(), 80);
    // The page's pixels: the view sits at (10, 10) in it.
    const auto pixel = [&](int x, int y) { return m_pScreen->Pixel(m_page.GetSafeHwnd(), Point{10 + x, 10 + y}); };
    const auto centre = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
    Rect thumb = m_view.GetVerticalThumbRect();
    EXPECT_EQ(thumb.top, 0);
    EXPECT_LT(thumb.Height(), bar.Height() / 2) << "as long against the bar as the view against the text";
    // Sampled near the bottom, which the thumb cannot reach while it is at the top and shorter
    // than half the bar.
    const ColorRef track = pixel(centre(bar).x, bar.bottom - 2);
    EXPECT_NE(pixel(centre(thumb).x, centre(thumb).y), track);
    EXPECT_NE(track, pixel(40, 70)) << "the bar is drawn over the view";

    // The thumb dragged to the bottom: the view at the end.
    const int end = m_view.GetContentHeight() - 80;
    m_pScreen->MovePointer(Point{110 + centre(thumb).x, 110 + centre(thumb).y});
    m_pScreen->PressButton();
    // The thumb was taken at its centre, so putting that centre on the last row would push it past
    // the bar. It must stop at the bottom with the view exactly at the end.
    m_pScreen->MovePointer(Point{110 + centre(thumb).x, 110 + bar.bottom - 1});
    m_pScreen->ReleaseButton();
    PumpPendingMessages();
    EXPECT_EQ(m_view.GetScrollPosition().y, end);
    thumb = m_view.GetVerticalThumbRect();
    EXPECT_EQ(thumb.bottom, bar.bottom);
    EXPECT_NE(pixel(centre(thumb).x, centre(thumb).y), track);
    // The top of the bar has the track's colour again, so the thumb was moved and not drawn twice.
    EXPECT_EQ(pixel(centre(bar).x, 2), track);

    // A click on the track above the thumb goes back a page.
    ClickAt(Point{centre(bar).x, 2});
    EXPECT_EQ(m_view.GetScrollPosition().y, end - m_view.GetPageSize().cy);
    EXPECT_TRUE(m_opened.empty());
}
