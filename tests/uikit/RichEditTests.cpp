#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OmbrixOffscreenPresentation.h"
#include "OmbrixRichEdit.h"

using namespace ombrix;

namespace {

const char kLicence[] =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Sans;}}{\\colortbl;\\red255\\green0\\blue0;}"
    "\\f0\\fs20 This licence text is long enough to wrap in a narrow window, more than once. "
    "{\\b Read it all} at https://example.org/licence?x=1 before you go on.\\par"
    "{\\cf1 Second paragraph.}\\par}";

uikit::RichTextDocument Licence()
{
    uikit::RichTextDocument document;
    std::string why;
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
        m_view.SetDocument(Licence());
        PumpPendingMessages();
    }
    // Clicks at a point of the view's client area.
    void ClickAt(Point p)
    {
        m_pScreen->Click(Point{100 + 10 + p.x, 100 + 10 + p.y});
        PumpPendingMessages();
    }

    COffscreenPresentation* m_pScreen = nullptr;
    CWindow m_page;
    std::vector<wstring> m_opened;
    COmbrixRichEdit m_view{[this](const wstring& address) {
        m_opened.push_back(address);
        return true;
    }};
};

}  // namespace

TEST_F(RichViews, LinesWrapToTheWindowUnlessTold)
{
    ASSERT_EQ(m_view.GetDocument().paragraphs.size(), 2u);
    const int wrapped = m_view.GetLineCount(0);
    EXPECT_GT(wrapped, 2);
    EXPECT_EQ(m_view.GetLineCount(1), 1);
    EXPECT_GT(m_view.GetContentHeight(), 80) << "taller than the view: it scrolls";

    EXPECT_TRUE(m_view.SetWrapToWindow(false));
    EXPECT_EQ(m_view.GetLineCount(0), 1);
    EXPECT_TRUE(m_view.SetWrapToWindow(true));
    EXPECT_EQ(m_view.GetLineCount(0), wrapped);
}

TEST_F(RichViews, AClickOnADetectedLinkOpensExactlyItsText)
{
    ASSERT_EQ(m_view.GetDocument().paragraphs[0].links.size(), 1u);
    Rect link;
    ASSERT_TRUE(m_view.GetLinkRect(0, 0, &link));
    const Point onLink{link.left + 2, link.top + link.Height() / 2};

    // Links are plain text until asked for.
    ClickAt(onLink);
    EXPECT_TRUE(m_opened.empty());

    EXPECT_TRUE(m_view.SetOpenURL());
    PumpPendingMessages();
    ASSERT_TRUE(m_view.GetLinkRect(0, 0, &link));
    ClickAt(Point{link.left + 2, link.top + link.Height() / 2});
    EXPECT_EQ(m_opened, std::vector<wstring>{u"https://example.org/licence?x=1"});
    EXPECT_EQ(m_pScreen->CursorOf(m_page.GetSafeHwnd()), PointerShape::Hand);

    // Elsewhere in the text: nothing opens.
    ClickAt(Point{8, 8});
    ClickAt(Point{200, 75});
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_pScreen->CursorOf(m_page.GetSafeHwnd()), PointerShape::Arrow);

    // For a person to look at.
    if (const char* keep = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(m_pScreen->WritePng(m_page.GetSafeHwnd(), std::string(keep) + "/rich-view.png"));
    }
}

TEST_F(RichViews, AMissingResourceIsRefused)
{
    EXPECT_FALSE(m_view.SetSourceResource(999999, "RTF", nullptr));
    EXPECT_EQ(m_view.GetDocument().paragraphs.size(), 2u) << "the shown text stays";
}
