// The dialog bases offscreen: templates from a bundle, page navigation, the
// hide on deactivation, the panel's OK and Cancel, its DPI fonts and colours,
// and the hooks that keep every modal loop out of a test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "uikit/BasePageDlg.h"
#include "uikit/HideOnDeactivateDlg.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "uikit/OmbrixWinApp.h"
#include "uikit/PanelDialog.h"

using ombrix::appmessages::WM_APP_DPICHANGED;
using ombrix::appmessages::WM_PANEL_CLOSED;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::CBasePageDlg;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::CHideOnDeactivateDlg;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::CPanelDialog;
using ombrix::uikit::CStaticText;
using ombrix::uikit::DialogControlKind;
using ombrix::uikit::DialogPages;
using ombrix::uikit::DialogPagesAbout;
using ombrix::uikit::DialogPagesLicense;
using ombrix::uikit::DialogPagesNone;
using ombrix::uikit::DialogPagesNotices;
using ombrix::uikit::IPageContainer;
using ombrix::uikit::MessageBox;
using ombrix::uikit::MessageBoxRequest;
using ombrix::uikit::RegisterDialogControlKind;
using ombrix::uikit::SetMessageBoxHook;
using ombrix::uikit::SetModalLoopHook;
using ombrix::uikit::kIdCancel;
using ombrix::uikit::kIdOk;
using ombrix::uikit::kMbIconError;
using ombrix::uikit::kMbOk;
using ombrix::uikit::kMbOkCancel;
using namespace ombrix;

namespace {

constexpr std::uint32_t kPanelTemplate = 300;
constexpr std::uint32_t kPageTemplate = 301;
constexpr std::uint32_t kPopupTemplate = 302;
constexpr std::uint32_t kNameEdit = 1001;
constexpr std::uint32_t kInvalidNameText = 500;

// The panel: a label, a text field standing in for an edit, OK and Cancel.
const char* const kBundleJson = R"({
  "strings": { "500": "The name is not valid." },
  "dialogs": {
    "300": { "title": "Join a class", "size": [0, 0, 320, 180], "controls": [
      { "id": 1000, "kind": "static", "text": "Class code", "rect": [16, 16, 200, 20] },
      { "id": 1001, "kind": "static", "text": "X05JU7K0", "rect": [16, 44, 288, 28] },
      { "id": 1, "kind": "button", "text": "Join", "rect": [120, 130, 88, 32] },
      { "id": 2, "kind": "button", "text": "Cancel", "rect": [216, 130, 88, 32] } ] },
    "301": { "title": "About", "size": [0, 0, 200, 100], "controls": [] },
    "302": { "title": "Signed in", "size": [0, 0, 200, 100], "controls": [
      { "id": 1, "kind": "button", "text": "OK", "rect": [10, 10, 80, 30] } ] }
  }
})";

// The window that owns the dialogs: records what they tell it.
class COwner : public CWindow {
public:
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
    {
        if (message == WM_PANEL_CLOSED) {
            m_closed.push_back(wParam);
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }
    void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), MakeColorRef(0x30, 0x30, 0x30)); }
    std::vector<WParam> m_closed;
};

class CTestPanel : public CPanelDialog {
public:
    explicit CTestPanel(CWindow* owner) : CPanelDialog(kPanelTemplate, owner) {}
    void LoadPanelData() override {}
    void SavePanelData() override {}
    bool ValidateInput() override
    {
        ++m_nValidations;
        return m_bValid;
    }
    using CPanelDialog::GetDpi;
    using CPanelDialog::HandleInvalidText;
    using CPanelDialog::m_btnOK;
    bool m_bValid = true;
    int m_nValidations = 0;
};

class CTestPage : public CBasePageDlg, public IPageContainer {
public:
    CTestPage() : CBasePageDlg(DialogPagesAbout, kPageTemplate, nullptr) {}
    using CBasePageDlg::NavigateTo;
    void OnNavigateToPage(DialogPages page) override { m_pages.push_back(page); }
    std::vector<DialogPages> m_pages;
};

class CTestPopup : public CHideOnDeactivateDlg {
public:
    CTestPopup() : CHideOnDeactivateDlg(kPopupTemplate, nullptr) {}
};

// An application object with nothing beside it: no branding, no bundles.
class CBareApp : public COmbrixWinApp {
public:
    bool CreateSettings() override { return true; }
    wstring GetApplicationId() override { return u"{0}"; }
    std::uint32_t GetAppResourceId() override { return 144; }
};

// An offscreen screen, the test bundle as the application's resources, and
// an owner window at (100, 100).
class Dialogs : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        std::string why;
        auto bundle = ombrix::platform::resources::CResourceBundle::LoadFromFiles("DialogTests", kBundleJson, {}, &why);
        ASSERT_TRUE(bundle) << why;
        ombrix::platform::resources::CResourceChain::Process().SetApplication(bundle);
        ASSERT_TRUE(m_owner.Create("Static", u"Owner", kWsPopup | kWsVisible, Rect{100, 100, 700, 500}, nullptr));
        Pump();
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetModalLoopHook(nullptr);
        ombrix::platform::resources::CResourceChain::Process().Reset();
    }
    void Pump() { PumpPendingMessages(); }
    // A point of a control of a top-level dialog, on the screen.
    Point OnControl(CDialogEx& dialog, std::uint32_t id, int dx = 10, int dy = 10)
    {
        const Rect r = dialog.GetDlgItem(id)->GetWindowRect();
        return Point{r.left + dx, r.top + dy};
    }

    COffscreenPresentation* m_pScreen = nullptr;
    COwner m_owner;
};

}  // namespace

TEST_F(Dialogs, TheTemplateGivesTitleSizeAndEveryControlById)
{
    CTestPanel panel(&m_owner);
    ASSERT_TRUE(panel.Create());
    EXPECT_EQ(panel.GetWindowText(), u"Join a class");
    EXPECT_EQ(panel.GetWindowRect(), (Rect{100, 100, 420, 280})) << "placed on its owner";
    EXPECT_FALSE(panel.IsWindowVisible()) << "a modeless dialog waits to be shown";
    for (std::uint32_t id : {1000u, 1001u, kIdOk, kIdCancel}) {
        ASSERT_NE(panel.GetDlgItem(id), nullptr) << id;
    }
    EXPECT_EQ(panel.GetDlgItem(kIdOk), &panel.m_btnOK) << "the panel's own hover buttons are bound";
    EXPECT_EQ(panel.GetDlgItem(kIdOk)->GetWindowText(), u"Join");

    CDialogEx missing(999, &m_owner);
    CLogCapture log;
    EXPECT_FALSE(missing.Create());
    EXPECT_TRUE(log.Has("CDialogEx::Create - no dialog template #999", 3));
}

TEST_F(Dialogs, PageNavigationRefusesWithoutAContainerOrToPageZero)
{
    struct Case {
        const char* name;
        bool container;
        DialogPages destination;
        const char* line;  // null: the container is asked
    };
    const Case cases[] = {
        {"no container", false, DialogPagesLicense, "CBasePageDlg::NavigateTo - null container"},
        {"page zero", true, DialogPagesNone, "CBasePageDlg::NavigateTo - destination id is invalid"},
        {"no container and page zero", false, DialogPagesNone, "CBasePageDlg::NavigateTo - null container"},
        {"a page", true, DialogPagesNotices, nullptr},
    };
    for (const auto& c : cases) {
        CTestPage page;
        page.SetContainer(c.container ? &page : nullptr);
        CLogCapture log;
        page.NavigateTo(c.destination);
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line, 3)) << c.name;
            EXPECT_TRUE(page.m_pages.empty()) << c.name;
        } else {
            EXPECT_TRUE(log.Empty()) << c.name;
            EXPECT_EQ(page.m_pages, std::vector<DialogPages>{c.destination}) << c.name;
        }
        EXPECT_EQ(page.GetId(), DialogPagesAbout);
    }
}

TEST_F(Dialogs, DeactivationHidesOnlyOnceTheQueueIsPumped)
{
    CTestPopup popup;
    ASSERT_TRUE(popup.Create());
    popup.ShowWindow(kSwShow);
    popup.SetActiveWindow();
    Pump();
    ASSERT_TRUE(popup.IsWindowVisible());

    // Another window takes the activation: within that change the popup is
    // still up; the hide was posted.
    m_owner.SetActiveWindow();
    EXPECT_TRUE(popup.IsWindowVisible());
    Pump();
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_TRUE(m_owner.IsWindowVisible());
}

TEST_F(Dialogs, PanelOkAndCancelHideItAndTellTheOwner)
{
    struct Case {
        const char* name;
        std::function<void(Dialogs&, CTestPanel&)> act;
        bool valid;
        std::vector<WParam> told;
    };
    const std::vector<Case> cases = {
        {"OK clicked", [](Dialogs& t, CTestPanel& p) { t.m_pScreen->Click(t.OnControl(p, kIdOk)); }, true, {1}},
        {"Cancel clicked", [](Dialogs& t, CTestPanel& p) { t.m_pScreen->Click(t.OnControl(p, kIdCancel)); }, true,
         {0}},
        {"Escape", [](Dialogs& t, CTestPanel&) { t.m_pScreen->PressKey(kVkEscape); }, true, {0}},
        {"Enter on the panel",
         [](Dialogs& t, CTestPanel& p) {
             p.GetDlgItem(1000)->SetFocus();
             t.m_pScreen->PressKey(kVkReturn);
         },
         true,
         {1}},
        {"OK clicked, validation fails",
         [](Dialogs& t, CTestPanel& p) { t.m_pScreen->Click(t.OnControl(p, kIdOk)); }, false, {}},
    };
    for (const auto& c : cases) {
        m_owner.m_closed.clear();
        CTestPanel panel(&m_owner);
        panel.m_bValid = c.valid;
        ASSERT_TRUE(panel.Create()) << c.name;
        panel.Show();
        Pump();
        c.act(*this, panel);
        Pump();
        EXPECT_EQ(m_owner.m_closed, c.told) << c.name;
        EXPECT_EQ(panel.IsWindowVisible(), c.told.empty()) << c.name;
        EXPECT_EQ(panel.GetSafeHwnd() != 0, true) << c.name << ": hidden, never destroyed";
        if (!c.valid) {
            EXPECT_EQ(panel.m_nValidations, 1) << c.name;
        }
    }
}

TEST_F(Dialogs, PanelFontsFollowTheDpi)
{
    CTestPanel panel(&m_owner);
    ASSERT_TRUE(panel.Create());
    struct Case {
        unsigned dpi;
        int height;
    };
    for (const Case c : {Case{96, -16}, Case{120, -20}, Case{144, -24}, Case{192, -32}, Case{108, -18}}) {
        panel.SendMessage(WM_APP_DPICHANGED, MakeWParam(0, c.dpi), 0);
        EXPECT_EQ(panel.GetDpi(), static_cast<float>(c.dpi));
        ASSERT_NE(panel.GetFont(), nullptr);
        EXPECT_EQ(panel.GetFont()->height, c.height) << c.dpi;
        for (CWindow* child : panel.Children()) {
            ASSERT_NE(child->GetFont(), nullptr);
            EXPECT_EQ(child->GetFont()->height, c.height) << c.dpi << " child " << child->GetDlgCtrlID();
            EXPECT_EQ(child->GetFont()->face, "Sans");
        }
    }
}

TEST_F(Dialogs, PanelColoursWithAnApplicationButNoBranding)
{
    CBareApp app;
    CTestPanel panel(&m_owner);
    ASSERT_TRUE(panel.Create());
    panel.Show();
    Pump();
    const WindowHandle h = panel.GetSafeHwnd();
    auto inside = [&](std::uint32_t id) {
        const Rect r = panel.GetDlgItem(id)->GetWindowRect();
        const Rect p = panel.GetWindowRect();
        return Point{r.left - p.left + 4, r.top - p.top + 4};
    };
    EXPECT_EQ(m_pScreen->Pixel(h, inside(kIdOk)), 0x3FA984u) << "the default button fills in the default green";
    EXPECT_EQ(m_pScreen->Pixel(h, inside(kIdCancel)), 0xC1C1C1u);
    EXPECT_EQ(m_pScreen->Pixel(h, Point{2, 100}), 0xF7F7F7u) << "the tile brush behind";

    ColorQuery edit;
    panel.SendMessage(kWmCtlColorEdit, reinterpret_cast<WParam>(&edit), panel.GetDlgItem(kNameEdit)->GetSafeHwnd());
    EXPECT_EQ(edit.background, 0xFFFFFFu);
    EXPECT_EQ(edit.text, 0x000000u);
    ColorQuery label;
    panel.SendMessage(kWmCtlColorStatic, reinterpret_cast<WParam>(&label), panel.GetDlgItem(1000)->GetSafeHwnd());
    EXPECT_TRUE(label.transparent);
    EXPECT_EQ(label.text, 0x000000u);
    EXPECT_EQ(label.background, 0xF7F7F7u);

    const char* out = std::getenv("OMBRIX_SCREENSHOT_DIR");
    m_pScreen->WritePng(h, std::string(out ? out : "/tmp") + "/panel-dialog.png");
}

TEST_F(Dialogs, PanelWithoutAnApplicationKeepsItsFirstColours)
{
    CLogCapture log;
    CTestPanel panel(&m_owner);
    ASSERT_TRUE(panel.Create());
    EXPECT_TRUE(log.Has("CPanelDialog::OnInitDialog - invalid pApp", 3));
    ColorQuery edit;
    panel.SendMessage(kWmCtlColorEdit, reinterpret_cast<WParam>(&edit), 0);
    EXPECT_EQ(edit.background, 0xFF0000u);
    EXPECT_EQ(edit.text, 0xFF0000u);
}

TEST_F(Dialogs, InvalidTextShowsTheMessageAndSelectsTheEdit)
{
    // Records what the edit is told.
    class CEditStandIn : public CWindow {
    public:
        LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override
        {
            if (message == kEmSetSel) {
                m_selections.emplace_back(wParam, lParam);
            } else if (message == kEmScrollCaret) {
                ++m_nScrolls;
            }
            return CWindow::WindowProc(message, wParam, lParam);
        }
        std::vector<std::pair<WParam, LParam>> m_selections;
        int m_nScrolls = 0;
    };
    CTestPanel panel(&m_owner);
    ASSERT_TRUE(panel.Create());
    panel.Show();
    CEditStandIn edit;
    ASSERT_TRUE(edit.Create("Static", u"bad", kWsChild | kWsVisible, Rect{10, 80, 200, 100}, &panel, 77));
    std::vector<MessageBoxRequest> boxes;
    SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return static_cast<int>(kIdOk);
    });
    panel.HandleInvalidText(edit, kInvalidNameText);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The name is not valid.");
    EXPECT_EQ(boxes[0].type, kMbOk | kMbIconError);
    EXPECT_EQ(boxes[0].owner, panel.GetSafeHwnd());
    EXPECT_EQ(CWindow::GetFocus(), &edit);
    EXPECT_EQ(edit.m_selections, (std::vector<std::pair<WParam, LParam>>{{0, -1}}));
    EXPECT_EQ(edit.m_nScrolls, 1);
}

TEST_F(Dialogs, ModalLoopsNeverBlockATest)
{
    // A hook that answers at once.
    SetModalLoopHook([](CDialogEx&) { return std::optional<int>(42); });
    {
        CDialogEx dialog(kPopupTemplate, &m_owner);
        EXPECT_EQ(dialog.DoModal(), 42);
        EXPECT_EQ(dialog.GetSafeHwnd(), 0u) << "gone after its loop";
        EXPECT_TRUE(m_owner.IsWindowEnabled()) << "the owner is enabled again";
    }
    // A hook that plays the user: the owner is disabled meanwhile, and a
    // click on OK ends the real loop.
    bool ownerDisabled = false;
    SetModalLoopHook([&](CDialogEx& dialog) {
        ownerDisabled = !m_owner.IsWindowEnabled();
        m_pScreen->Click(OnControl(dialog, kIdOk));
        return std::optional<int>();
    });
    {
        CDialogEx dialog(kPopupTemplate, &m_owner);
        EXPECT_EQ(dialog.DoModal(), static_cast<int>(kIdOk));
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(m_owner.IsWindowEnabled());
    }
    // The message box plays the same way without a hook of its own.
    SetModalLoopHook([&](CDialogEx& dialog) {
        EXPECT_EQ(dialog.GetWindowText(), u"Caption");
        EXPECT_NE(dialog.GetDlgItem(kIdCancel), nullptr);
        PumpPendingMessages();
        const char* out = std::getenv("OMBRIX_SCREENSHOT_DIR");
        m_pScreen->WritePng(dialog.GetSafeHwnd(), std::string(out ? out : "/tmp") + "/message-box.png");
        m_pScreen->Click(OnControl(dialog, kIdCancel));
        return std::optional<int>();
    });
    EXPECT_EQ(MessageBox(&m_owner, u"Sure?", u"Caption", kMbOkCancel), static_cast<int>(kIdCancel));
}

TEST_F(Dialogs, ControlKindsRegisteredLaterAreMadeFromTemplates)
{
    // A control of a kind the toolkit does not know: a patch of colour.
    class CSwatch : public CWindow {
    public:
        void OnPaint(CCanvas& canvas) override { canvas.FillRect(GetClientRect(), MakeColorRef(0x12, 0x34, 0x56)); }
    };
    static const bool registered = RegisterDialogControlKind(
        "swatch", DialogControlKind{[] { return std::make_unique<CSwatch>(); },
                                    [](CWindow& control, const ombrix::platform::resources::DialogControl& entry,
                                       std::uint32_t style, const Rect& rect, CWindow& dialog) {
                                        return dynamic_cast<CSwatch*>(&control) &&
                                               control.Create("Static", entry.text, style, rect, &dialog, entry.id);
                                    }});
    ASSERT_TRUE(registered);
    EXPECT_FALSE(RegisterDialogControlKind(
        "swatch", DialogControlKind{[] { return std::make_unique<CSwatch>(); },
                                    [](CWindow&, const ombrix::platform::resources::DialogControl&, std::uint32_t,
                                       const Rect&, CWindow&) { return false; }}))
        << "a kind is registered once";
    EXPECT_FALSE(RegisterDialogControlKind("other", DialogControlKind{})) << "an incomplete handler";

    ombrix::platform::resources::DialogTemplate dialog;
    // Made, then moved in: GCC 12 at -O3 takes a literal assigned to a fresh
    // string for an over-read (a false stringop-overread).
    dialog.title = ombrix::wstring(u"Kinds");
    dialog.cx = 200;
    dialog.cy = 100;
    ombrix::platform::resources::DialogControl swatch;
    swatch.id = 10;
    swatch.kind = "swatch";
    swatch.x = 10;
    swatch.y = 10;
    swatch.cx = 40;
    swatch.cy = 40;
    ombrix::platform::resources::DialogControl unknown = swatch;
    unknown.id = 11;
    unknown.kind = "gauge";
    unknown.x = 60;
    unknown.text = u"gauge";
    dialog.controls = {swatch, unknown};
    CLogCapture log;
    CDialogEx box(&m_owner);
    ASSERT_TRUE(box.CreateIndirect(dialog));
    EXPECT_NE(dynamic_cast<CSwatch*>(box.GetDlgItem(10)), nullptr);
    EXPECT_NE(dynamic_cast<CStaticText*>(box.GetDlgItem(11)), nullptr) << "static text stands in";
    EXPECT_TRUE(log.Has("CDialogEx::CreateControls - no control of kind \"gauge\"; static text stands in", 2));
    box.ShowWindow(kSwShow);
    Pump();
    EXPECT_EQ(m_pScreen->Pixel(box.GetSafeHwnd(), Point{20, 20}), MakeColorRef(0x12, 0x34, 0x56));
}

TEST_F(Dialogs, AChildDialogSitsInItsParentAndMovesWithIt)
{
    CTestPage page;
    ASSERT_TRUE(page.CreateChild(m_owner));
    EXPECT_EQ(page.GetParent(), &m_owner);
    EXPECT_EQ(page.GetOwner(), &m_owner);
    page.MoveWindow(Rect{20, 30, 220, 130});
    EXPECT_EQ(page.GetWindowRect(), (Rect{120, 130, 320, 230})) << "placed in the parent's client area";
    m_owner.MoveWindow(Rect{200, 150, 800, 550});
    EXPECT_EQ(page.GetWindowRect(), (Rect{220, 180, 420, 280}));
    EXPECT_EQ(page.GetTopLevel(), &m_owner);
}
