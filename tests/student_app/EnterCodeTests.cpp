// The join-code panel offscreen, over the program's English bundle, with a
// recording bridge: which codes reach the bridge, the error text, the button
// and the length limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "student_app/EnterCodeDlg.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/student_app/StudentBridgeFake.h"
#include "tests/student_app/StudentWindowTestSupport.h"

using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;

using namespace ombrix;
using namespace ombrix::student_app;
using ombrix::student_app::test::CStudentAppWithBridge;
using ombrix::student_app::test::EnglishMainWindow;

namespace {

// Drives the join panel as a child of the main window that EnglishMainWindow provides. Type,
// PressEnter and ClickJoin send input through the offscreen screen and then pump the queue, so a
// check that follows one of them sees the input already handled.
class JoinCodePanel : public EnglishMainWindow<CWindow> {
public:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns from that function alone. The wrapper makes
        // this one return as well, before a panel is created on a main window that failed.
        ASSERT_NO_FATAL_FAILURE(EnglishMainWindow::SetUp());
        ASSERT_TRUE(m_panel.CreateChild(m_main));
        m_panel.ShowWindow(kSwShow);
        m_main.SetActiveWindow();
        PumpPendingMessages();
    }
    void TearDown() override
    {
        // The panel goes first because it is a child of the window the base class takes down.
        m_panel.DestroyWindow();
        EnglishMainWindow::TearDown();
    }
    // Replaces the code by typing it, as the pupil would.
    void Type(const wstring& text)
    {
        m_panel.GetCodeEdit().SetFocus();
        // Selecting from 0 to -1 takes the whole text, so Delete empties the edit. Left-over
        // characters would count towards the eight-character limit and cut the new code short.
        m_panel.GetCodeEdit().SetSel(0, -1);
        m_pScreen->PressKey(kVkDelete);
        m_pScreen->ReleaseKey(kVkDelete);
        m_pScreen->TypeText(text);
        PumpPendingMessages();
    }
    void PressEnter()
    {
        m_pScreen->PressKey(kVkReturn);
        m_pScreen->ReleaseKey(kVkReturn);
        PumpPendingMessages();
    }
    void ClickJoin()
    {
        const Rect r = m_panel.GetConnectButton().GetWindowRect();
        m_pScreen->Click(Point{r.left + 4, r.top + 4});
        PumpPendingMessages();
    }
    CEnterCodeDlg m_panel{&m_main};
};

TEST_F(JoinCodePanel, OnlyACodeOfTheLocalNetworkReachesTheBridge)
{
    CStudentAppWithBridge app;
    auto& bridge = *app.m_spBridge;
    const struct {
        const char16_t* code;
        bool byEnter;
        bool accepted;
    } cases[] = {
        {u"X02RY9Q8", false, true},   // 192.168.1.10
        {u"702ry9q8", true, true},    // the same address in lower case
        {u"A1Z12TNW", false, true},   // 172.31.255.255
        {u"A009ZLE2", true, true},    // 10.0.0.1
        {u"A009ZLE3", false, false},  // 11.0.0.1, a public address
        {u"A009ZRU4", true, false},   // 172.32.0.1
        {u"Z0000000", false, false},  // zero
        {u"A1Z141Z3", true, false},   // the limited broadcast
        {u"X02RY9Q", true, false},    // seven characters: only Enter can send them
        {u"", true, false},
        {u"X02RY9\u00e98", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.code));
        // The bridge lives through all the rounds; clearing its records lets the checks below
        // compare whole vectors.
        bridge.m_codes.clear();
        bridge.m_hits.clear();
        Type(c.code);
        ASSERT_EQ(m_panel.GetCodeEdit().GetText(), c.code);
        EXPECT_FALSE(m_panel.IsErrorShown()) << "typing hides it";
        EXPECT_EQ(m_panel.GetConnectButton().IsWindowEnabled(), wstring(c.code).size() == 8);
        if (c.byEnter) {
            PressEnter();
        } else {
            ClickJoin();
        }
        if (c.accepted) {
            // The code arrives as typed: "702ry9q8" is accepted and handed over in lower case.
            EXPECT_EQ(bridge.m_codes, (std::vector<std::string>{Utf16ToUtf8(c.code)}));
            EXPECT_EQ(bridge.m_hits, (std::vector<std::pair<wstring, wstring>>{{u"MainWindow", u"JoinClassWithCode"}}));
        } else {
            EXPECT_TRUE(bridge.m_codes.empty());
            EXPECT_TRUE(bridge.m_hits.empty());
        }
        EXPECT_EQ(m_panel.IsErrorShown(), !c.accepted);
        EXPECT_EQ(m_panel.GetCodeEdit().GetText(), c.code) << "the code stays as typed";
    }
}

TEST_F(JoinCodePanel, TheButtonWaitsForTheEighthCharacterAndANinthCannotBeTyped)
{
    EXPECT_FALSE(m_panel.GetConnectButton().IsWindowEnabled());
    const wstring code = u"X02RY9Q8Z";
    m_panel.GetCodeEdit().SetFocus();
    for (std::size_t n = 1; n <= code.size(); ++n) {
        SCOPED_TRACE(n);
        m_pScreen->TypeText(code.substr(n - 1, 1));
        PumpPendingMessages();
        // At n = 9 the expected text is still the first eight characters, "X02RY9Q8", and the
        // button stays enabled.
        EXPECT_EQ(m_panel.GetCodeEdit().GetText(), code.substr(0, std::min<std::size_t>(n, 8)));
        EXPECT_EQ(m_panel.GetConnectButton().IsWindowEnabled(), n >= 8);
    }
}

TEST_F(JoinCodePanel, WithoutABridgeNothingIsCheckedOrShown)
{
    CLogCapture log;
    // With a bridge this code brings up the error, as the table above shows. Here the handler
    // stops at the missing bridge, before any check of the code.
    Type(u"A009ZLE3");
    ClickJoin();
    EXPECT_TRUE(log.Has("CEnterCodeDlg::OnBnClickedConnect - failed to retrieve student bridge.", 3));
    EXPECT_FALSE(m_panel.IsErrorShown());
}

TEST_F(JoinCodePanel, EscapeLeavesThePanelAndTheHeightIsTheTemplates)
{
    m_panel.GetCodeEdit().SetFocus();
    // Escape in a Win32 dialog means cancel, which by default closes it; the embedded panel has to
    // stay.
    m_pScreen->PressKey(kVkEscape);
    PumpPendingMessages();
    EXPECT_TRUE(m_panel.IsWindowVisible());
    EXPECT_EQ(m_panel.GetHeight(), 120);
}

TEST_F(JoinCodePanel, Looks)
{
    PumpPendingMessages();
    const Rect panel = m_panel.GetWindowRect();
    const Rect main = m_main.GetWindowRect();
    // The pixel is read from the main window's image, so the panel's screen position is made
    // relative to that window, two pixels inside the panel's corner.
    EXPECT_EQ(m_pScreen->Pixel(m_main.GetSafeHwnd(), Point{panel.left - main.left + 2, panel.top - main.top + 2}),
              entercode::kBackground);
    Screenshot("join-code-panel", m_panel.GetHeight());

    // The bridge is needed from here on, since without one no error appears.
    CStudentAppWithBridge app;
    Type(u"A009ZLE3");
    ClickJoin();
    ASSERT_TRUE(m_panel.IsErrorShown());
    Screenshot("join-code-panel-error", m_panel.GetHeight());
}

}  // namespace
