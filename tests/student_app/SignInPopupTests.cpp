// The sign-in popup offscreen, over the program's English bundle: a click on
// its text tells the main window to sign out and hides it; losing activation
// only hides it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "student_app/AuthenticationInfoDlg.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "tests/student_app/StudentWindowTestSupport.h"
#include "uikit/controls/TextCtrl.h"

using ombrix::appmessages::WM_SIGN_OUT;
using ombrix::appmessages::WM_SIGN_OUT_CLICKED;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::uikit::controls::CTextCtrl;
using namespace ombrix;
using namespace ombrix::student_app;
using ombrix::student_app::test::EnglishMainWindow;
using ombrix::student_app::test::ScreenshotPath;

namespace {

// The main window as far as the popup tells it anything.
class CMainWindowStandIn : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_SIGN_OUT) {
            m_signOuts.push_back({wParam, lParam});
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), 0x352A20); }
    // One entry for each message, in order of arrival, so a sign-out told twice would show as a
    // second entry.
    std::vector<std::pair<WParam, LParam>> m_signOuts;
};

class SignInPopup : public EnglishMainWindow<CMainWindowStandIn> {
public:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the macro makes this
        // one stop as well, before messages are pumped.
        ASSERT_NO_FATAL_FAILURE(EnglishMainWindow::SetUp());
        PumpPendingMessages();
    }
    // The popup must be active before a test can take its activation away, and the pump lets the
    // messages of showing and activating be handled first. The assertion returns from this helper
    // alone, not from the calling test.
    void ShowActive(CAuthenticationInfoDlg& popup)
    {
        popup.ShowWindow(kSwShow);
        popup.SetActiveWindow();
        PumpPendingMessages();
        ASSERT_TRUE(popup.IsWindowVisible());
    }
};

TEST_F(SignInPopup, AClickOnTheTextSignsOutAndHidesIt)
{
    CAuthenticationInfoDlg popup(&m_main);
    ASSERT_TRUE(popup.Create());
    ShowActive(popup);
    EXPECT_EQ(popup.GetDlgItem(signin::kSignOut)->GetWindowText(), u"Sign out");
    m_pScreen->WritePng(popup.GetSafeHwnd(), ScreenshotPath("sign-in-popup"));
    // A point near the corner, clear of the words, shows the plain background.
    EXPECT_EQ(m_pScreen->Pixel(popup.GetSafeHwnd(), Point{2, 2}), signin::kBackground);

    // As the text control tells its parent of a click on its run.
    popup.SendMessage(WM_SIGN_OUT_CLICKED, signin::kSignOut, 0);
    // Hiding is checked before the pump because it happens within SendMessage. The sign-out is
    // posted, so the main window's record is looked at after the queue has run.
    EXPECT_FALSE(popup.IsWindowVisible());
    PumpPendingMessages();
    EXPECT_EQ(m_main.m_signOuts, (std::vector<std::pair<WParam, LParam>>{{0, 0}}));
}

TEST_F(SignInPopup, ThePointerOnTheWordsSignsOutAndBesideThemDoesNot)
{
    CAuthenticationInfoDlg popup(&m_main);
    ASSERT_TRUE(popup.Create());
    ShowActive(popup);
    CTextCtrl& text = popup.GetSignOutText();
    ASSERT_EQ(popup.GetDlgItem(signin::kSignOut), &text);
    EXPECT_EQ(text.GetText(), u"Sign out");
    const Rect words = text.GetWindowRect();

    // Past the end of the words, inside the control.
    m_pScreen->Click(Point{words.right - 4, words.top + words.Height() / 2});
    PumpPendingMessages();
    EXPECT_TRUE(popup.IsWindowVisible());
    EXPECT_TRUE(m_main.m_signOuts.empty());

    // The cursor is checked before the click, since the click hides the popup. Six pixels in from
    // the left edge lies on the words.
    m_pScreen->MovePointer(Point{words.left + 6, words.top + words.Height() / 2});
    PumpPendingMessages();
    EXPECT_EQ(m_pScreen->CursorOf(popup.GetSafeHwnd()), PointerShape::Hand);
    m_pScreen->Click(Point{words.left + 6, words.top + words.Height() / 2});
    PumpPendingMessages();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_EQ(m_main.m_signOuts, (std::vector<std::pair<WParam, LParam>>{{0, 0}}));
}

TEST_F(SignInPopup, ClickingElsewhereHidesItWithoutSigningOut)
{
    CAuthenticationInfoDlg popup(&m_main);
    ASSERT_TRUE(popup.Create());
    ShowActive(popup);
    m_pScreen->Click(Point{m_main.GetWindowRect().right - 10, m_main.GetWindowRect().bottom - 10});
    // Activation is moved outright, so the popup loses it whatever the click itself did.
    m_main.SetActiveWindow();
    PumpPendingMessages();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(m_main.m_signOuts.empty());
}

TEST_F(SignInPopup, WithoutAWindowToTellTheClickIsLoggedAndItStillHides)
{
    // The capture starts before the popup exists, so its whole life is covered. The failed post
    // must not keep the popup from hiding.
    CLogCapture log;
    CAuthenticationInfoDlg popup(nullptr);
    ASSERT_TRUE(popup.Create());
    ShowActive(popup);
    popup.SendMessage(WM_SIGN_OUT_CLICKED, signin::kSignOut, 0);
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(log.Has("CAuthenticationInfoDlg::OnBnClickedSignOut failed to post message", 3));
}

}  // namespace
