// The about window offscreen, over the program's own bundles: its title, the
// three pages and the links between them, the version lines, and the short
// version shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "student_app/CStudentSettings.h"
#include "uikit/DialogEx.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/system/OmbrixModuleInfo.h"
#include "tests/support/OmbrixTempDir.h"
#include "uikit/OmbrixWinApp.h"
#include "student_app/StudentAboutDlg.h"
#include "tests/student_app/StudentWindowTestSupport.h"

using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::student_app::CStudentSettings;
using ombrix::uikit::CBasePageDlg;
using ombrix::uikit::COmbrixRichEdit;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::DialogPages;
using ombrix::uikit::DialogPagesAbout;
using ombrix::uikit::DialogPagesLicense;
using ombrix::uikit::DialogPagesNotices;
using ombrix::uikit::IOmbrixAppSettings;
using namespace ombrix;
using namespace ombrix::student_app;
using ombrix::student_app::test::Bundle;
using ombrix::student_app::test::ScreenshotPath;

namespace {

TEST(AboutShortVersion, TheFirstTwoPartsOfALongerVersion)
{
    const struct {
        const char16_t* version;
        const char16_t* shown;
    } cases[] = {
        {u"10", u"10"},         {u"1.2", u"1.2"},       {u"1.2.3", u"1.2"}, {u"4.2.7.310", u"4.2"},
        {u"", u""},             {u"12.34.5", u"12.34"}, {u"1.2.", u"1.2"},  {u".", u"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortVersion(c.version), c.shown) << Utf16ToUtf8(c.version);
    }
}

TEST(AboutBuildText, TheWholeVersionAndTheCommitWhereKnown)
{
    EXPECT_EQ(BuildText(u"1.0.0.0", u"61a99c5d3f01"), u"1.0.0.0 (61a99c5d3f01)");
    // Without a commit the space and the brackets go too, not just what is between them.
    EXPECT_EQ(BuildText(u"1.0.0.0", u""), u"1.0.0.0");
}

// The program's application object as far as the about window asks it: the
// settings, over hives of the test's own.
class CStudentAppStandIn : public COmbrixWinApp {
public:
    bool CreateSettings() override { return true; }
    wstring GetApplicationId() override { return u"{0}"; }
    std::uint32_t GetAppResourceId() override { return 0; }
    std::shared_ptr<IOmbrixAppSettings> GetSettings() override { return m_spSettings; }
    // Null until a test fills it, since CreateSettings reports success without making any.
    // GetSettings hands out whatever is here.
    std::shared_ptr<CStudentSettings> m_spSettings;
};

// Each test runs once per language. The parameter chooses the bundles, ends the screenshot names
// and tells a test which wording to expect.
class AboutWindow : public ::testing::TestWithParam<const char*> {
public:
    void SetUp() override
    {
        namespace registry = ombrix::platform::registry;
        // Both hives lie in a temporary folder, so what the settings read or write stays out of
        // the user's own. This must come before a test makes its settings.
        registry::SetHiveRoot(registry::Hive::eMachine, (m_dir.Path() / "machine").string());
        registry::SetHiveRoot(registry::Hive::eUser, (m_dir.Path() / "user").string());
        // Ownership passes to the window layer; the pointer kept here is only for sending input
        // and taking pictures, and must not be deleted.
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        // The dialogs take their layout and texts from the resource chain, so the bundles are in
        // place before a test creates a window.
        ASSERT_TRUE(ombrix::student_app::test::UseProgramBundles(GetParam()));
    }
    void TearDown() override
    {
        // The chain belongs to the whole process and would otherwise carry this language into the
        // next test.
        ombrix::platform::resources::CResourceChain::Process().Reset();
        namespace registry = ombrix::platform::registry;
        // The roots still point into the fixture's folder, which goes when the fixture is
        // destroyed after TearDown, so they are changed while it exists.
        registry::SetHiveRoot(registry::Hive::eMachine, "");
        registry::SetHiveRoot(registry::Hive::eUser, "");
    }
    // A point just inside the top left corner, for clicks: a control at 100, 50 is hit at 108, 58.
    // The control must be more than 8 wide and high.
    Point On(CWindow& control)
    {
        const Rect r = control.GetWindowRect();
        return Point{r.left + 8, r.top + 8};
    }
    void Screenshot(CWindow& window, const std::string& name)
    {
        m_pScreen->WritePng(window.GetSafeHwnd(), ScreenshotPath("about-" + name + "-" + GetParam()));
    }
    // The page must exist; the pointer is used unchecked.
    bool Shown(CStudentAboutDlg& about, DialogPages page) { return about.GetPage(page)->IsWindowVisible(); }

    ombrix::test::CTempDir m_dir;
    COffscreenPresentation* m_pScreen = nullptr;
};

TEST_P(AboutWindow, ShowsTheProductAndMovesBetweenItsPages)
{
    CStudentAppStandIn app;
    // Nothing hands the application object to the dialog, which reaches the settings by way of
    // COmbrixWinApp. Both must therefore be ready before Create, and the object is declared first
    // so that it outlives the dialog.
    app.m_spSettings = std::make_shared<CStudentSettings>();
    CStudentAboutDlg about;
    ASSERT_TRUE(about.Create());
    about.ShowWindow(kSwShow);
    PumpPendingMessages();
    // Checked with a fatal assertion because the lines below use the pages without testing for
    // null.
    for (DialogPages page : {DialogPagesAbout, DialogPagesLicense, DialogPagesNotices}) {
        ASSERT_NE(about.GetPage(page), nullptr) << page;
    }
    const bool french = std::string(GetParam()) == "Fr";
    EXPECT_EQ(about.GetWindowText(), french ? u"\u00c0 propos de Ombrix Student" : u"About Ombrix Student");

    CBasePageDlg& info = *about.GetPage(DialogPagesAbout);
    EXPECT_EQ(info.GetDlgItem(about::kVersionLine)->GetWindowText(),
              u"Ombrix version " + ShortVersion(Utf8ToUtf16(app.m_spSettings->GetAppVersion())));
    // The version the build carries, with its commit where known; never a
    // build number of 0.
    const std::string commit = ombrix::platform::system::BuildCommit();
    // Put together here and not through BuildText, so a mistake in that function cannot appear on
    // both sides of the comparison.
    const wstring build = Utf8ToUtf16(OMBRIX_PROJECT_VERSION_TEXT + (commit.empty() ? "" : " (" + commit + ")"));
    EXPECT_EQ(info.GetDlgItem(about::kBuildLine)->GetWindowText(),
              french ? u"Compilation " + build + u", \u00e9dition Student" : u"Build " + build + u", Student edition");
    // The pages sit where the placeholder is, inside the window.
    EXPECT_EQ(info.GetWindowRect(), about.GetDlgItem(about::kPlaceholder)->GetWindowRect());
    EXPECT_TRUE(Shown(about, DialogPagesAbout));
    EXPECT_FALSE(Shown(about, DialogPagesLicense));
    EXPECT_FALSE(Shown(about, DialogPagesNotices));
    Screenshot(about, "info");

    // Each link, and where it leads.
    const struct {
        DialogPages from;
        std::uint32_t control;
        DialogPages to;
    } steps[] = {
        {DialogPagesAbout, about::kToLicence, DialogPagesLicense},
        {DialogPagesLicense, about::kLicenceToNotices, DialogPagesNotices},
        {DialogPagesNotices, about::kNoticesToLicence, DialogPagesLicense},
        {DialogPagesLicense, about::kBack, DialogPagesAbout},
        {DialogPagesAbout, about::kToLicence, DialogPagesLicense},
        {DialogPagesLicense, about::kLicenceToNotices, DialogPagesNotices},
        {DialogPagesNotices, about::kBack, DialogPagesAbout},
    };
    // The rows are one continuous walk: each starts on the page where the one before it ended, so
    // they cannot be reordered freely. The fourth row also fixes what the back link does: the
    // licence was reached from the notices, yet it leads to the about page.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.from << " -> " << step.to);
        // Fatal, because from a wrong page the remaining clicks would say nothing about the links.
        ASSERT_EQ(about.GetCurrentPage(), step.from);
        m_pScreen->Click(On(*about.GetPage(step.from)->GetDlgItem(step.control)));
        // The click's effects may still be queued as messages; the page is read only after they
        // have been handled.
        PumpPendingMessages();
        EXPECT_EQ(about.GetCurrentPage(), step.to);
        for (DialogPages page : {DialogPagesAbout, DialogPagesLicense, DialogPagesNotices}) {
            // Looks at all three pages, so a page left visible beneath the new one is found as
            // well.
            EXPECT_EQ(Shown(about, page), page == step.to) << page;
        }
        if (step.to != DialogPagesAbout) {
            // The licence is reached three times and the notices twice, with the same picture name
            // each time.
            Screenshot(about, step.to == DialogPagesLicense ? "licence" : "notices");
        }
    }
    // To the page already shown: it stays shown.
    about.OnNavigateToPage(DialogPagesAbout);
    EXPECT_TRUE(Shown(about, DialogPagesAbout));
}

TEST_P(AboutWindow, TheNoticesAreReadFromTheLanguageBundle)
{
    // There is no application object and the window is never shown: the texts must come from the
    // bundle alone and be loaded by the time Create returns.
    CStudentAboutDlg about;
    ASSERT_TRUE(about.Create());
    for (DialogPages page : {DialogPagesLicense, DialogPagesNotices}) {
        auto* notice = dynamic_cast<CStudentNoticePageDlg*>(about.GetPage(page));
        ASSERT_NE(notice, nullptr);
        const auto& document = notice->RichEdit().GetDocument();
        // A low bound, not an exact count: it catches an empty or nearly empty text but lets the
        // wording change.
        ASSERT_GT(document.paragraphs.size(), 5u) << page;
    }
    // The notices name each library's home, as a link.
    const auto& notices = dynamic_cast<CStudentNoticePageDlg*>(about.GetPage(DialogPagesNotices))->RichEdit();
    std::size_t links = 0;
    for (const auto& paragraph : notices.GetDocument().paragraphs) {
        // Links are kept per paragraph and a paragraph may have none or several, so they are added
        // up.
        links += paragraph.links.size();
    }
    EXPECT_GE(links, 5u);
}

// The licence is longer than its view: the wheel over it, and the keys once
// it has them, bring its last section into view, and its bar shows where.
TEST_P(AboutWindow, TheLicenceCanBeReadToItsEnd)
{
    CStudentAboutDlg about;
    ASSERT_TRUE(about.Create());
    about.ShowWindow(kSwShow);
    PumpPendingMessages();
    // The licence is opened through its link, as a user would, because the focus checked below is
    // given when the page is shown.
    m_pScreen->Click(On(*about.GetPage(DialogPagesAbout)->GetDlgItem(about::kToLicence)));
    PumpPendingMessages();
    auto* licence = dynamic_cast<CStudentNoticePageDlg*>(about.GetPage(DialogPagesLicense));
    ASSERT_NE(licence, nullptr);
    ASSERT_TRUE(licence->IsWindowVisible());
    COmbrixRichEdit& text = licence->RichEdit();
    EXPECT_EQ(CWindow::GetFocus(), &text) << "the page shown gives its text the keys";
    const int viewHeight = text.GetClientRect().Height();
    // The furthest the text can scroll: content 900 high in a view of 300 would give 600. At 0 or
    // less there would be nothing to scroll, and the checks below would mean nothing.
    const int end = text.GetContentHeight() - viewHeight;
    ASSERT_GT(end, 0) << "the licence does not fit its view";
    ASSERT_FALSE(text.GetVerticalBarRect().IsEmpty());

    // The wheel goes to the text under the pointer, whatever has the keys.
    licence->GetDlgItem(about::kBack)->SetFocus();
    // The text's rectangle in window coordinates, the ones the pointer calls take; GetClientRect
    // above served only for the height.
    const Rect view = text.GetWindowRect();
    m_pScreen->MovePointer(Point{view.left + view.Width() / 2, view.top + view.Height() / 2});
    m_pScreen->Wheel(-1);
    PumpPendingMessages();
    // Only movement away from the top is asked for, so the distance of one wheel step can change
    // without breaking this.
    EXPECT_GT(text.GetScrollPosition().y, 0);

    // A click gives it the keys; End shows the last section.
    m_pScreen->Click(Point{view.left + 20, view.top + 20});
    PumpPendingMessages();
    m_pScreen->PressKey(kVkEnd);
    m_pScreen->ReleaseKey(kVkEnd);
    PumpPendingMessages();
    EXPECT_EQ(text.GetScrollPosition().y, end);
    // Position and bar are checked separately: the text could be at its end while the thumb is
    // drawn short of it.
    EXPECT_EQ(text.GetVerticalThumbRect().bottom, text.GetVerticalBarRect().bottom);
    Screenshot(about, "licence-end");
    // Going back to 0 shows that the keys work in both directions and that the thumb follows to
    // the top.
    m_pScreen->PressKey(kVkHome);
    m_pScreen->ReleaseKey(kVkHome);
    PumpPendingMessages();
    EXPECT_EQ(text.GetScrollPosition().y, 0);
    EXPECT_EQ(text.GetVerticalThumbRect().top, text.GetVerticalBarRect().top);
}

// The values must match the bundle names and the "Fr" that the first test compares with.
INSTANTIATE_TEST_SUITE_P(Languages, AboutWindow, ::testing::Values("En", "Fr"));

TEST(AboutWindowAlone, WithoutSettingsTheVersionLinesStayAsTheTemplateHasThem)
{
    // This test is outside the fixture and sets up its own presentation. It sends no input, so the
    // pointer is checked but not kept.
    ASSERT_NE(UsePresentation(std::make_unique<COffscreenPresentation>()), nullptr);
    auto english = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudentResEn"));
    ASSERT_TRUE(english);
    ombrix::platform::resources::CResourceChain::Process().SetLanguage(english, english);
    // Begins before the dialog is made, since the message about the settings is logged while the
    // window is being set up.
    CLogCapture log;
    {
        // The inner block destroys the dialog before the resource chain is reset at the end.
        CStudentAboutDlg about;
        ASSERT_TRUE(about.Create());
        about.ShowWindow(kSwShow);
        // No application object exists here, so there are no settings to read; Create must still
        // succeed and the line keep its empty text.
        EXPECT_TRUE(about.GetPage(DialogPagesAbout)->GetDlgItem(about::kVersionLine)->GetWindowText().empty());
        // A missing page: the current one stays.
        about.OnNavigateToPage(static_cast<DialogPages>(7));
        // The value 7 has no page. The request is logged and dropped before the current page is
        // hidden, so both the number and the visible page stay as they were.
        EXPECT_EQ(about.GetCurrentPage(), DialogPagesAbout);
        EXPECT_TRUE(about.GetPage(DialogPagesAbout)->IsWindowVisible());
    }
    EXPECT_TRUE(log.Has("CStudentAboutInfoDlg::SetupVersionAndBuildControls - invalid spStudentSettings", 3));
    EXPECT_TRUE(log.Has("CStudentAboutDlg::OnNavigateToPage - null destination page", 3));
    ombrix::platform::resources::CResourceChain::Process().Reset();
}

}  // namespace
