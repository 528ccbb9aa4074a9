// The main window offscreen, over the program's own bundles, with the
// bridge's messages posted to it as the bridge posts them: a stand-in bridge,
// recorders for the notifications and the web opener, a hook for message
// boxes, real display features drawn offscreen on two made-up monitors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "session/repository/CRepositoryClassroomLocal.h"
#include "settings/CStudentRegSettings.h"
#include "student_app/CStudentSettings.h"
#include "tests/display_features/FeatureTestSupport.h"
#include "appmessages/OmbrixAppMessages.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "tests/support/OmbrixStudentBridgeStub.h"
#include "student_app/OmbrixStudentDlg.h"
#include "tests/support/OmbrixTempDir.h"
#include "platform/graphics/OmbrixTextRanges.h"
#include "platform/trayshutdown/OmbrixTrayShutdown.h"
#include "common/OmbrixUtilsHelpers.h"
#include "uikit/OmbrixWinApp.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "student_app/StudentAboutDlg.h"
#include "student_app/StudentBridgeAccess.h"
#include "tests/student_app/StudentWindowTestSupport.h"

using namespace ombrix::appmessages;
using ombrix::bridge::IStudentBridge;
using ombrix::common::GetModuleFileInfo;
using ombrix::contracts::IStudentDataRequest;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;
using ombrix::display_features::CDisplayFeature;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::graphics::ScaleForDpi;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::MonitorInfo;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::screen::CaptureResult;
using ombrix::settings::CStudentRegSettings;
using ombrix::settings::StartupMode;
using ombrix::student_app::CStudentSettings;
using ombrix::uikit::CBasePageDlg;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::CHoverButton;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::DialogPagesAbout;
using ombrix::uikit::IOmbrixAppSettings;
using ombrix::uikit::MessageBoxRequest;
using ombrix::uikit::SetMessageBoxHook;
using ombrix::uikit::SetModalLoopHook;
using ombrix::uikit::kIdCancel;
using ombrix::uikit::kIdOk;
using ombrix::uikit::kMbIconInformation;
using ombrix::uikit::kMbOk;

using ombrix::repository::IOmbrixEntityClassroom;
using ombrix::repository::CRepositoryClassroomLocal;

using namespace ombrix::messages;

using namespace ombrix;
using namespace ombrix::student_app;
using featuretest::COffscreenFeatures;
using featuretest::Monitor;
using ombrix::student_app::test::Bundle;
using ombrix::student_app::test::ScreenshotPath;

namespace {

// Two monitors side by side: the right one starts at x = 1920, where the left one ends.
// Full-screen features are expected to open one window on each, which is where the window counts
// of 2 in the tests come from.
const Rect kLeftMonitor{0, 0, 1920, 1080};
const Rect kRightMonitor{1920, 0, 3840, 1080};
// Registry path under which SetMachineNumber writes a machine-wide value.
constexpr const char* kSettingsKey = "Software\\Zuvid\\OmbrixStudent\\Settings";

std::shared_ptr<IOmbrixEntityClassroom> Classroom(const std::string& id, const wstring& name, bool open = true)
{
    auto classroom = std::make_shared<CRepositoryClassroomLocal>();
    classroom->SetId(id);
    classroom->SetName(name);
    classroom->SetOpenEnrollment(open);
    return classroom;
}

// The bridge as far as the main window drives it.
class CBridgeStandIn : public ombrix::test::CStudentBridgeStub {
public:
    // The call is recorded before the preset result is returned, so a start that fails still
    // counts as one call. Of the student data, only whether it was given is kept.
    bool Start(WindowHandle hostWindow, const std::shared_ptr<IStudentDataRequest>& spStudentData) override
    {
        m_starts.push_back(hostWindow);
        m_bHadData = spStudentData != nullptr;
        return m_bStartResult;
    }
    // The out parameter is written in both cases, with null when no class is connected. Tests set
    // m_spConnected before they post a class message, because the window asks the bridge while it
    // handles that message.
    bool GetConnectedClassroom(std::shared_ptr<IOmbrixEntityClassroom>& spClassroom) override
    {
        spClassroom = m_spConnected;
        return m_spConnected != nullptr;
    }
    // Category and action are joined with a slash, so one string compares both, as in
    // "MainWindow/StartStudentApplication".
    void RecordHitEvent(const wstring& strCategory, const wstring& strAction) override
    {
        m_hits.push_back(strCategory + u"/" + strAction);
    }
    void SendNickname(const wstring& strNickname) override { m_nicknames.push_back(strNickname); }
    void Disconnect() override { ++m_nDisconnects; }

    bool m_bStartResult = true;
    int m_nDisconnects = 0;
    bool m_bHadData = false;
    std::vector<WindowHandle> m_starts;
    std::vector<wstring> m_hits;
    std::vector<wstring> m_nicknames;
    std::shared_ptr<IOmbrixEntityClassroom> m_spConnected;
};

// The program's application object: settings over the test's hives, the
// stand-in bridge, and sign-outs counted.
class CStudentAppStandIn : public COmbrixWinApp, public IStudentBridgeSource {
public:
    // Nothing is created here: the fixture's SetUp fills m_spSettings itself.
    bool CreateSettings() override { return true; }
    wstring GetApplicationId() override { return u"{0}"; }
    std::uint32_t GetAppResourceId() override { return 144; }
    std::shared_ptr<IOmbrixAppSettings> GetSettings() override { return m_spSettings; }
    // The member is read at each call, so a test can take the bridge away from a window that is
    // already open by setting m_spBridge to null.
    std::shared_ptr<IStudentBridge> GetBridge() override { return m_spBridge; }
    void SignOut() override { ++m_nSignOuts; }

    std::shared_ptr<CStudentSettings> m_spSettings;
    std::shared_ptr<CBridgeStandIn> m_spBridge = std::make_shared<CBridgeStandIn>();
    int m_nSignOuts = 0;
};

// Where the tests' main windows listen for the service's stop.
std::string g_shutdownPath;

// The main window with attention screens that capture nothing, listening
// for the service's stop in the test's folder.
class CTestStudentDlg : public COmbrixStudentDlg {
protected:
    // SetUp sets this path before a test makes its window, and it lies in the test's own temporary
    // folder.
    std::string ShutdownChannelPath() const override { return g_shutdownPath; }
    std::shared_ptr<CAttentionDisplayFeature> MakeAttentionFeature(const wstring& line1,
                                                                   const wstring& line2) override
    {
        // The program's own method builds the feature and just the capture function is replaced,
        // so the texts and the windows stay the real ones.
        auto feature = COmbrixStudentDlg::MakeAttentionFeature(line1, line2);
        feature->SetCaptureFunction([] { return CaptureResult(); });
        return feature;
    }
};

// A frame that counts its own end.
class CCountedFrame : public OmbrixImage {
public:
    // The counter is shared with the test, so it can still be read after the frame is gone. It is
    // atomic because a demo works on a thread of its own and may let go of a frame there.
    CCountedFrame(OmbrixImage&& image, std::shared_ptr<std::atomic<int>> freed)
        : OmbrixImage(std::move(image)), m_spFreed(std::move(freed))
    {
    }
    // The base destructor is virtual, so deleting the frame through an image interface pointer is
    // counted as well.
    ~CCountedFrame() override { ++*m_spFreed; }

private:
    std::shared_ptr<std::atomic<int>> m_spFreed;
};

// Prepares the process-wide surroundings of a main window: registry hives and stop channel in a
// temporary folder, an offscreen screen, the program's bundles, and hooks in place of
// notifications, message boxes and modal loops. All of it must be in place before a window is
// made. Tests keep their windows as locals, so these are destroyed before TearDown takes the
// surroundings away.
class MainDialog : public ::testing::Test {
public:
    void SetUp() override
    {
        namespace registry = ombrix::platform::registry;
        // With both hives in the test's folder, a startup mode or nickname stored by one test is
        // not seen by the next and does not touch the user's settings.
        registry::SetHiveRoot(registry::Hive::eMachine, (m_dir.Path() / "machine").string());
        registry::SetHiveRoot(registry::Hive::eUser, (m_dir.Path() / "user").string());
        std::filesystem::create_directories(m_dir.Path() / "run");
        g_shutdownPath = ombrix::platform::trayshutdown::TrayShutdownPath((m_dir.Path() / "run").string(), ::getuid());
        // The test process plays both ends of the stop channel, so the expected server user is the
        // one running the test. TearDown clears it again.
        ombrix::platform::localpipe::SetPipeServerUser(::getuid());
        // The presentation is handed over and a plain pointer to it is kept, for sending input and
        // reading pixels. The monitors are set before a window is laid out on them.
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        m_pScreen->SetMonitors({Monitor(kLeftMonitor), Monitor(kRightMonitor)});
        auto own = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudent"));
        auto english = ombrix::platform::resources::CResourceBundle::LoadFromFolder(Bundle("OmbrixStudentResEn"));
        ASSERT_TRUE(own && english);
        ombrix::platform::resources::CResourceChain::Process().SetApplication(own);
        ombrix::platform::resources::CResourceChain::Process().SetLanguage(english, english);
        // The window owns the recorder it receives; m_pNotes merely points at it and is valid as
        // long as the receiver keeps it. When a test opens several windows, the pointer belongs to
        // the latest notifier made. The names show whether, and how often, one was asked for.
        ombrix::platform::tray::SetNotifierFactory(
            [this](const std::string& appName) -> std::unique_ptr<ombrix::platform::tray::INotifier> {
                m_notifierNames.push_back(appName);
                auto recorder = std::make_unique<ombrix::platform::tray::CNotificationRecorder>();
                m_pNotes = recorder.get();
                return recorder;
            });
        // Answers OK at once and keeps the request; a real box would wait for a click that does
        // not come.
        SetMessageBoxHook([this](const MessageBoxRequest& request) {
            m_boxes.push_back(request);
            return static_cast<int>(kIdOk);
        });
        // A modal window returns OK without running its loop, and the test sees from the count
        // that it was opened.
        SetModalLoopHook([this](CDialogEx&) -> std::optional<int> {
            ++m_nModals;
            return static_cast<int>(kIdOk);
        });
        // Made after the hive roots are set, so that what it reads comes from the test's folder.
        m_app.m_spSettings = std::make_shared<CStudentSettings>();
    }
    void TearDown() override
    {
        // The hooks and the notifier factory capture this fixture, so they have to go before it is
        // destroyed.
        SetMessageBoxHook(nullptr);
        SetModalLoopHook(nullptr);
        ombrix::platform::tray::SetNotifierFactory(nullptr);
        ombrix::platform::resources::CResourceChain::Process().Reset();
        ombrix::platform::localpipe::SetPipeServerUser(std::nullopt);
        namespace registry = ombrix::platform::registry;
        registry::SetHiveRoot(registry::Hive::eMachine, "");
        registry::SetHiveRoot(registry::Hive::eUser, "");
    }

    void SetMachineNumber(const char* name, std::uint32_t value)
    {
        // A registry DWORD is stored with its lowest byte first: 0x01020304 becomes 04 03 02 01.
        // The shifts give that order on any machine.
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        ASSERT_EQ(ombrix::platform::registry::SetValue(ombrix::platform::registry::Hive::eMachine, kSettingsKey, name,
                                                       ombrix::platform::registry::kTypeDword, bytes, 4),
                  0);
    }

    // Made, shown and its first messages handled.
    void Open(COmbrixStudentDlg& dlg)
    {
        // A failed fatal assertion leaves this helper and marks the test as failed, but the
        // calling test goes on.
        ASSERT_TRUE(dlg.Create());
        dlg.ShowWindow(kSwShow);
        PumpPendingMessages();
    }
    // Posts to the queue, as the bridge does, and pumps it. When this returns, the handler has run
    // and its effects can be checked.
    void Post(COmbrixStudentDlg& dlg, std::uint32_t message, WParam wParam = 0, LParam lParam = 0)
    {
        ASSERT_TRUE(ombrix::PostMessage(dlg.GetSafeHwnd(), message, wParam, lParam));
        PumpPendingMessages();
    }
    void PostClassroom(COmbrixStudentDlg& dlg, std::uint32_t message, const std::string& id, const wstring& name,
                       const wstring& info)
    {
        // The item travels with the message: after the move the test holds nothing of it, and the
        // receiving side has to free it. Info is the second text of a row, such as the teacher's
        // computer.
        auto item = std::make_unique<ClassroomItem>();
        item->m_strId = id;
        item->m_strName = name;
        item->m_strInfo = info;
        ASSERT_TRUE(PostMessageWithPayload(dlg.GetSafeHwnd(), message, message == WM_CLASSROOM_UNAVAILABLE ? 1 : 0,
                                           std::move(item)));
        PumpPendingMessages();
    }
    // Texts in the order shown. The result is empty when no notifier was made, so a call to back()
    // needs a notification first.
    std::vector<wstring> ToastTexts() const
    {
        std::vector<wstring> texts;
        if (m_pNotes) {
            for (const auto& note : m_pNotes->m_shown) {
                texts.push_back(note.text);
            }
        }
        return texts;
    }
    static Rect InParent(const CWindow& child)
    {
        // Turns the child's screen rectangle into its parent's client coordinates, by subtracting
        // where the parent's client area starts. With that origin at (10, 20), a child at (10,
        // 120) on the screen is at (0, 100). The child must have a parent.
        const Rect r = child.GetWindowRect();
        const Point origin = child.GetParent()->ClientToScreen(Point{0, 0});
        return Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    }
    void Screenshot(COmbrixStudentDlg& dlg, const std::string& name)
    {
        // Handles outstanding paint messages first, so the picture shows the latest state.
        PumpPendingMessages();
        m_pScreen->WritePng(dlg.GetSafeHwnd(), ScreenshotPath(name));
    }

    ombrix::test::CTempDir m_dir;
    COffscreenPresentation* m_pScreen = nullptr;
    // Demo and attention windows are drawn on presentations of their own, reached through this
    // member, while m_pScreen shows the main window. Both are given the same two monitors.
    COffscreenFeatures m_features{{Monitor(kLeftMonitor), Monitor(kRightMonitor)}};
    CStudentAppStandIn m_app;
    ombrix::platform::tray::CNotificationRecorder* m_pNotes = nullptr;
    std::vector<std::string> m_notifierNames;
    std::vector<MessageBoxRequest> m_boxes;
    int m_nModals = 0;
};

// ---- start-up ---------------------------------------------------------------------

TEST_F(MainDialog, StartsTheBridgeAndShowsTheCodePanelAboveTheHiddenList)
{
    CTestStudentDlg dlg;
    Open(dlg);
    // One start, with the window's own handle, to which the bridge later posts its messages.
    ASSERT_EQ(m_app.m_spBridge->m_starts, std::vector<WindowHandle>{dlg.GetSafeHwnd()});
    EXPECT_TRUE(m_app.m_spBridge->m_bHadData);
    EXPECT_EQ(m_app.m_spBridge->m_hits, std::vector<wstring>{u"MainWindow/StartStudentApplication"});
    EXPECT_EQ(dlg.GetClassName(), maindlg::kWindowClass);
    EXPECT_EQ(CWindow::FindWindow(maindlg::kWindowClass), &dlg);

    CWindow* title = dlg.GetDlgItem(maindlg::kClassesTitle);
    ASSERT_NE(title, nullptr);
    const Rect logo = InParent(*dlg.GetDlgItem(maindlg::kLogo));
    const Rect panel = InParent(dlg.GetCodePanel());
    const int panelHeight = panel.Height();
    EXPECT_GT(panelHeight, 0);
    // From the two equations the panel's top is logo.bottom + 20 - kUpperGap, whatever its height.
    // A joined class's row takes the same top later, and only the title and what is below it move.
    EXPECT_EQ(InParent(*title).top, logo.bottom + 20 + panelHeight);
    EXPECT_EQ(panel.top, InParent(*title).top - panelHeight - maindlg::kUpperGap);
    EXPECT_EQ(panel.left, 0);
    EXPECT_EQ(panel.Width(), dlg.GetWindowRect().Width());
    EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    EXPECT_FALSE(title->IsWindowVisible());
    EXPECT_FALSE(dlg.GetDlgItem(maindlg::kClassesHint)->IsWindowVisible());
    EXPECT_FALSE(dlg.GetClassList().IsWindowVisible());
    // The list is laid out while hidden, so it has the right width when it appears.
    EXPECT_EQ(InParent(dlg.GetClassList()).Width(), dlg.GetClientRect().Width());
    // The pencil sign belongs to the display alone; the edit and the stored nickname are without
    // it.
    EXPECT_EQ(dlg.GetNicknameControl().GetText(), m_app.m_spSettings->GetUserName() + u" \u270E");
    EXPECT_TRUE(dlg.GetNicknameControl().IsWindowVisible());
    EXPECT_FALSE(dlg.GetNicknameEdit().IsWindowVisible());
    // Right and bottom are exclusive edges, so this point lies just inside the lower right corner,
    // clear of the controls.
    EXPECT_EQ(m_pScreen->Pixel(dlg.GetSafeHwnd(), Point{dlg.GetClientRect().right - 3, dlg.GetClientRect().bottom - 3}),
              maindlg::kBackground);
}

TEST_F(MainDialog, WhatStartUpLacksIsLoggedAndTheWindowStays)
{
    // Without settings the bridge is not started although there is one, hence 0 calls. A start
    // that fails has been tried, hence 1. The start-up event is expected in none of the rows,
    // since it belongs to a start that worked.
    const struct {
        const char* what;
        bool settings;
        bool bridge;
        bool starts;
        const char* line;
        std::size_t startCalls;
    } cases[] = {
        {"no settings", false, true, true, "COmbrixStudentDlg::OnInitDialog - invalid spStudentSettings", 0},
        {"no bridge", true, false, true, "COmbrixStudentDlg::OnInitDialog - invalid spBridge", 0},
        {"bridge fails", true, true, false, "COmbrixStudentDlg::OnInitDialog - failed to start student bridge.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLogCapture log;
        // Kept aside because the member may be set to null for this round. The local bridge
        // likewise stays readable in the round where the program has none.
        auto settings = m_app.m_spSettings;
        auto bridge = std::make_shared<CBridgeStandIn>();
        bridge->m_bStartResult = c.starts;
        m_app.m_spSettings = c.settings ? settings : nullptr;
        m_app.m_spBridge = c.bridge ? bridge : nullptr;
        {
            // The inner scope destroys the window before the settings are put back, so its whole
            // life falls under the reduced set-up.
            CTestStudentDlg dlg;
            Open(dlg);
            EXPECT_TRUE(log.Has(c.line, 3));
            EXPECT_EQ(bridge->m_starts.size(), c.startCalls);
            EXPECT_TRUE(bridge->m_hits.empty());
            EXPECT_NE(dlg.GetSafeHwnd(), 0u);
        }
        m_app.m_spSettings = settings;
    }
}

TEST_F(MainDialog, ItIsAlways450PixelsWideAndBetween467And1000High)
{
    // The width is fixed and the height is held between 467 and 1000: 300x300 becomes 450x467 and
    // 800x2000 becomes 450x1000. The row with 451x466 misses by one pixel in each direction.
    const struct {
        int width;
        int height;
        int keptWidth;
        int keptHeight;
    } cases[] = {
        {450, 600, 450, 600}, {300, 300, 450, 467}, {800, 2000, 450, 1000},
        {450, 467, 450, 467}, {451, 466, 450, 467}, {0, 1000, 450, 1000},
    };
    CTestStudentDlg dlg;
    Open(dlg);
    EXPECT_EQ(dlg.GetWindowRect().Width(), 450);
    EXPECT_GE(dlg.GetWindowRect().Height(), 467);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The upper left corner at (10, 20) has to stay where it was asked for; just the size is
        // corrected.
        dlg.MoveWindow(Rect{10, 20, 10 + c.width, 20 + c.height});
        PumpPendingMessages();
        EXPECT_EQ(dlg.GetWindowRect(), (Rect{10, 20, 10 + c.keptWidth, 20 + c.keptHeight}));
        // The screen and the window must agree on the corrected size, or drawing and clicks would
        // go by different rectangles.
        EXPECT_EQ(m_pScreen->RectOf(dlg.GetSafeHwnd()), dlg.GetWindowRect());
        // The hidden list follows the window's size below its fixed top.
        EXPECT_EQ(InParent(dlg.GetClassList()).right, c.keptWidth);
        EXPECT_EQ(InParent(dlg.GetClassList()).bottom, c.keptHeight);
    }
}

// ---- the demo and the attention screen ----------------------------------------------

TEST_F(MainDialog, AFrameWithoutADemoIsFreedOnceAndAShownOneWhenTheDemoEnds)
{
    CTestStudentDlg dlg;
    Open(dlg);
    auto freed = std::make_shared<std::atomic<int>>(0);
    // The frames share one counter. It reads 1 after the frame sent without a demo, still 1 while
    // the demo holds the second, 2 when the third replaces that one, and 3 after the stop.
    auto frame = [&] { return std::make_unique<CCountedFrame>(OmbrixImage::Create(64, 48, 32), freed); };

    // The payload is posted as IOmbrixImage, the common type under which these tests send frames
    // of different classes.
    ASSERT_TRUE(PostMessageWithPayload<IOmbrixImage>(dlg.GetSafeHwnd(), WM_DEMO_FRAME, 0, frame()));
    PumpPendingMessages();
    EXPECT_EQ(freed->load(), 1);
    EXPECT_EQ(dlg.GetDemoFeature(), nullptr);
    Post(dlg, WM_DEMO_FRAME, 0, 0);  // nothing to free, nothing done

    Post(dlg, WM_DEMO_START, 0);
    ASSERT_NE(dlg.GetDemoFeature(), nullptr);
    ASSERT_TRUE(PostMessageWithPayload<IOmbrixImage>(dlg.GetSafeHwnd(), WM_DEMO_FRAME, 0, frame()));
    PumpPendingMessages();
    EXPECT_EQ(freed->load(), 1);  // the demo holds it
    ASSERT_TRUE(PostMessageWithPayload<IOmbrixImage>(dlg.GetSafeHwnd(), WM_DEMO_FRAME, 0, frame()));
    PumpPendingMessages();
    EXPECT_EQ(freed->load(), 2);  // the next one took its place
    Post(dlg, WM_DEMO_STOP);
    EXPECT_EQ(dlg.GetDemoFeature(), nullptr);
    EXPECT_EQ(freed->load(), 3);
    Post(dlg, WM_DEMO_STOP);  // no demo: ignored
}

// The window tells the bridge's hand-over that it took a demo frame as soon
// as it has it, though the demo goes on showing it: the next frame may come.
TEST_F(MainDialog, ADemoFrameIsReceivedAsTheWindowTakesIt)
{
    CTestStudentDlg dlg;
    Open(dlg);
    Post(dlg, WM_DEMO_START, 0);
    ASSERT_NE(dlg.GetDemoFeature(), nullptr);
    auto receipts = std::make_shared<std::atomic<int>>(0);
    auto frame = std::make_unique<OmbrixChangedFrame>();
    frame->SetWidth(64);
    frame->SetHeight(48);
    frame->SetBuffer(OmbrixImage::Create(64, 48, 32).GetBuffer());
    // A shared pointer to null still runs its deleter when the last copy is released. The count
    // therefore rises once, at the moment the receipt is let go, however often it was copied.
    frame->SetReceipt(std::shared_ptr<void>(nullptr, [receipts](void*) { ++*receipts; }));
    // A weak pointer watches the pixels without keeping them alive, so it expires as soon as the
    // demo drops them.
    const std::weak_ptr<COmbrixMemoryBuffer> pixels = frame->GetBuffer();
    ASSERT_TRUE(PostMessageWithPayload<IOmbrixImage>(dlg.GetSafeHwnd(), WM_DEMO_FRAME, 0, std::move(frame)));
    PumpPendingMessages();
    EXPECT_EQ(receipts->load(), 1);
    EXPECT_FALSE(pixels.expired()) << "the demo holds the frame";
    Post(dlg, WM_DEMO_STOP);
    EXPECT_TRUE(pixels.expired());
    // The receipt went when the window took the frame; ending the demo must not give it a second
    // time.
    EXPECT_EQ(receipts->load(), 1);
}

TEST_F(MainDialog, ADemoStartsWindowedOrExclusiveAndASecondStartIsIgnored)
{
    // A wParam of 0 asks for one window on one monitor, 1 for a window on each of the two.
    const struct {
        WParam wParam;
        bool exclusive;
        std::size_t windows;
    } cases[] = {{0, false, 1}, {1, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        CTestStudentDlg dlg;
        Open(dlg);
        Post(dlg, WM_DEMO_START, c.wParam);
        // Holding the demo here makes the later comparison sound: a new demo could not turn up at
        // the same address while this one is alive.
        const std::shared_ptr<CDemoDisplayFeature> demo = dlg.GetDemoFeature();
        ASSERT_NE(demo, nullptr);
        EXPECT_EQ(demo->IsExclusive(), c.exclusive);
        // The windows are made on the demo's own thread, so the test waits for the count instead
        // of checking it once.
        EXPECT_TRUE(featuretest::WaitOnFeatureThread(*demo, [&] { return demo->GetWindowHandles().size() == c.windows; }));
        // Asks for the other kind, 0 becoming 1 and 1 becoming 0. Had the second start been
        // obeyed, the object or its kind would differ.
        Post(dlg, WM_DEMO_START, 1 - c.wParam);
        EXPECT_EQ(dlg.GetDemoFeature(), demo);
        EXPECT_EQ(dlg.GetDemoFeature()->IsExclusive(), c.exclusive);
        Post(dlg, WM_DEMO_STOP);
        EXPECT_EQ(dlg.GetDemoFeature(), nullptr);
    }
}

TEST_F(MainDialog, TheTeachersPointerLeftOfTheFrameIsDrawnThere)
{
    CTestStudentDlg dlg;
    Open(dlg);
    Post(dlg, WM_DEMO_START, 0);
    const std::shared_ptr<CDemoDisplayFeature> demo = dlg.GetDemoFeature();
    ASSERT_NE(demo, nullptr);
    ASSERT_TRUE(featuretest::WaitOnFeatureThread(*demo, [&] { return demo->GetWindowHandles().size() == 1; }));
    constexpr ColorRef kFrame = 0x1F7F3F;
    ASSERT_TRUE(PostMessageWithPayload<IOmbrixImage>(dlg.GetSafeHwnd(), WM_DEMO_FRAME, 0,
                                                     featuretest::SolidFrame(200, 200, kFrame)));
    // As the bridge posts x = -5, y = 10: sign-extended from 16 bits.
    Post(dlg, WM_DEMO_CURSOR_POS, DemoCursorWParam(-5), DemoCursorLParam(10));
    demo->InvalidateAll();

    // The window is the first monitor less a tenth each side; the frame is
    // fitted in it, centred; the pointer lies just left of the frame.
    const Rect client{0, 0, 1536, 864};
    const Rect dest = CDisplayFeature::FitRectangles(client, Rect{0, 0, 200, 200});
    // A strip 40 wide and 120 high, touching the frame's left edge. It should hold nothing but
    // background, apart from a pointer whose x is negative.
    const Rect band{dest.left - 40, dest.top, dest.left, dest.top + 120};
    EXPECT_TRUE(featuretest::WaitOnFeatureThread(*demo, [&] {
        COffscreenPresentation* screen = m_features.Last();
        // The condition is asked repeatedly, so it returns false while there is no screen or
        // window yet, or while the frame has not been drawn. The pointer is counted on a finished
        // picture only.
        const WindowHandle window = demo->GetWindowHandles().empty() ? 0 : demo->GetWindowHandles()[0];
        if (!screen || !window || screen->Pixel(window, Point{dest.left + 100, dest.top + 100}) != kFrame) {
            return false;
        }
        int pointer = 0;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = band.left; x < band.right; ++x) {
                pointer += screen->Pixel(window, Point{x, y}) != CDisplayFeature::kBackground ? 1 : 0;
            }
        }
        // More than 20 of the strip's 4800 pixels must differ from the background, so a few stray
        // ones at the frame's edge are not taken for a pointer.
        return pointer > 20;
    }));
    Post(dlg, WM_DEMO_STOP);
}

TEST_F(MainDialog, OneAttentionScreenAtATime)
{
    CTestStudentDlg dlg;
    Open(dlg);
    Post(dlg, WM_ATTENTION_STOP);  // none: ignored
    Post(dlg, WM_ATTENTION_START);
    const std::shared_ptr<CAttentionDisplayFeature> attention = dlg.GetAttentionFeature();
    ASSERT_NE(attention, nullptr);
    // The start message carries no choice of kind: an attention screen is exclusive and covers
    // both monitors.
    EXPECT_TRUE(attention->IsExclusive());
    EXPECT_TRUE(
        featuretest::WaitOnFeatureThread(*attention, [&] { return attention->GetWindowHandles().size() == 2; }));
    // As with the demo, a second start leaves the running screen in place, and the pointer held
    // above proves it is the same one.
    Post(dlg, WM_ATTENTION_START);
    EXPECT_EQ(dlg.GetAttentionFeature(), attention);
    Post(dlg, WM_ATTENTION_STOP);
    EXPECT_EQ(dlg.GetAttentionFeature(), nullptr);
}

// ---- messages to the pupil -----------------------------------------------------------

TEST_F(MainDialog, DisplayMessagesShowTheirTextOrAreOnlyLogged)
{
    // A row expects either a message box or a log line. The value 0xFFFFFFFF must be logged as
    // 4294967295, so it may not pass through a signed type, where it would print as -1.
    const struct {
        std::uint32_t message;
        WParam wParam;
        const char16_t* shown;  // null: no message box
        unsigned type;
        const char* logged;
    } cases[] = {
        {WM_DISPLAY_MESSAGE, 0, u"The class could not be joined. Please try again.", kMbOk, nullptr},
        {WM_DISPLAY_MESSAGE, 5, nullptr, 0,
         "COmbrixStudentDlg::OnDisplayMessage unexpected display message value: 5"},
        {WM_DISPLAY_MESSAGE, 0xFFFFFFFFu, nullptr, 0,
         "COmbrixStudentDlg::OnDisplayMessage unexpected display message value: 4294967295"},
        {WM_STUDENT_DISMISSED, 0, u"Your teacher removed you from the class.", kMbOk | kMbIconInformation, nullptr},
    };
    CTestStudentDlg dlg;
    Open(dlg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wParam);
        m_boxes.clear();
        CLogCapture log;
        Post(dlg, c.message, c.wParam);
        if (c.shown) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, c.shown);
            EXPECT_EQ(m_boxes[0].type, c.type);
            // The main window owns the box, so the box stays in front of it.
            EXPECT_EQ(m_boxes[0].owner, dlg.GetSafeHwnd());
        } else {
            EXPECT_TRUE(m_boxes.empty());
        }
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged, 3));
        }
    }
}

// ---- ending the program ----------------------------------------------------------------

TEST_F(MainDialog, ClosingHidesInStartupModeThreeAndEndsOtherwise)
{
    // Closing hides the window in all three modes; what differs is whether the program's loop ends
    // too.
    const struct {
        StartupMode mode;
        bool ends;
    } cases[] = {{StartupMode::Never, true}, {StartupMode::Once, true}, {StartupMode::Always, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // Stored before the window is made, so the case holds whether the mode is read at start-up
        // or at closing.
        ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(c.mode));
        CTestStudentDlg dlg;
        Open(dlg);
        m_pScreen->RequestClose(dlg.GetSafeHwnd());
        PumpPendingMessages();
        EXPECT_EQ(dlg.IsLoopEnded(), c.ends);
        EXPECT_FALSE(dlg.IsWindowVisible());
        if (c.ends) {
            EXPECT_EQ(dlg.GetLoopResult(), static_cast<int>(kIdCancel));
        } else {
            // Enter closes nothing.
            dlg.ShowWindow(kSwShow);
            // The window was hidden by the close and is shown again to receive the key. In a Win32
            // dialog Enter means OK, which by default would close it.
            m_pScreen->PressKey(kVkReturn);
            m_pScreen->ReleaseKey(kVkReturn);
            PumpPendingMessages();
            EXPECT_TRUE(dlg.IsWindowVisible());
            EXPECT_FALSE(dlg.IsLoopEnded());
        }
    }
}

TEST_F(MainDialog, SigningOutEndsTheProgramEvenInStartupModeThree)
{
    // This is the mode in which closing merely hides the window, so an ended loop shows that
    // signing out does not go through the ordinary close.
    ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(StartupMode::Always));
    CTestStudentDlg dlg;
    Open(dlg);
    Post(dlg, WM_SIGN_OUT);
    EXPECT_EQ(m_app.m_nSignOuts, 1);
    EXPECT_TRUE(dlg.IsLoopEnded());
}

TEST_F(MainDialog, OnlyTheBrokersChannelEndsTheProgramForTheServicesStop)
{
    // Again the mode that keeps the program running when its window is closed, so the loop can end
    // here only through the stop itself.
    ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(StartupMode::Always));
    CTestStudentDlg dlg;
    Open(dlg);
    CLogCapture log;
    // The message itself, posted by anyone in the process, is not the broker.
    Post(dlg, COmbrixStudentDlg::GetShutdownMessage());
    EXPECT_FALSE(dlg.IsLoopEnded());
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnServiceShutdown - ignored: not from the broker's channel", 2));

    // The broker's authenticated channel: the loop ends while the sender waits.
    std::atomic<int> sent{-1};
    // The sender waits for an answer that this thread's loop has to give, so it needs a thread of
    // its own; called from here it would block the loop it waits for. The result starts at -1
    // because 0 is the success the test expects.
    std::thread broker([&] {
        sent = ombrix::platform::trayshutdown::SendTrayShutdown(g_shutdownPath, ::getuid(), std::chrono::seconds(10));
    });
    // The program's own loop serves the channel; a timer bounds the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop looks at its condition when something wakes it. Without the timer's message every
    // 50 ms, it could sleep past the deadline if no stop arrives.
    dlg.SetTimer(77, 50);
    ombrix::RunModalLoop([&] { return dlg.IsLoopEnded() || std::chrono::steady_clock::now() > deadline; });
    dlg.KillTimer(77);
    // Read before the join, so it tells how the loop was left. The sender's result, in turn, is
    // read after the join, when the thread has certainly written it.
    const bool ended = dlg.IsLoopEnded();
    broker.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(sent.load(), 0);
    EXPECT_EQ(dlg.GetLoopResult(), static_cast<int>(kIdCancel));
}

TEST_F(MainDialog, TheAboutCommandOpensTheAboutWindow)
{
    // The modal hook counts the About window instead of running it. A command with the logo's id
    // follows, to show that other ids open nothing and do not end the program.
    CTestStudentDlg dlg;
    Open(dlg);
    Post(dlg, kWmCommand, maindlg::kAboutCommand);
    EXPECT_EQ(m_nModals, 1);
    Post(dlg, kWmCommand, maindlg::kLogo);
    EXPECT_EQ(m_nModals, 1);
    EXPECT_FALSE(dlg.IsLoopEnded());
}

// ---- web addresses ------------------------------------------------------------------------

TEST_F(MainDialog, OnlyWebAddressesWithAHostAreOpenedEachExactlyAsSent)
{
    const struct {
        const char16_t* address;
        bool opened;
    } cases[] = {
        {u"https://example.org/lesson?a=1&b=%20#top", true},
        {u"http://192.168.1.20:8080/x", true},
        {u"HTTPS://Example.org", true},
        {u"https://", false},
        {u"http:///path-only", false},
        {u"file:///etc/passwd", false},
        {u"/home/pupil/notes.txt", false},
        {u"javascript:alert(1)", false},
        {u"smb://server/share", false},
        {u"ftp://example.org/file", false},
        {u"https://example.org/a b", false},
        {u"https://example.org/\nrm -rf", false},
        {u"", false},
    };
    CTestStudentDlg dlg;
    Open(dlg);
    auto spawned = std::make_shared<std::vector<std::vector<std::string>>>();
    // The real opener is used with a launch function that notes the arguments and starts no
    // process.
    dlg.SetWebAddressOpener(
        std::make_unique<ombrix::platform::shell::CWebAddressOpener>([spawned](const std::vector<std::string>& argv) {
            spawned->push_back(argv);
            return static_cast<pid_t>(-1);  // nothing to reap
        }));
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.address));
        spawned->clear();
        ASSERT_TRUE(PostMessageWithPayload(dlg.GetSafeHwnd(), WM_URL_RECEIVED, 0, std::make_unique<WebAddress>(c.address)));
        PumpPendingMessages();
        if (c.opened) {
            ASSERT_EQ(spawned->size(), 1u);
            // The address is one argument of its own, so characters such as & and # reach xdg-open
            // as they were sent, and upper-case letters stay.
            EXPECT_EQ((*spawned)[0], (std::vector<std::string>{"xdg-open", Utf16ToUtf8(c.address)}));
        } else {
            EXPECT_TRUE(spawned->empty());
        }
    }
    CLogCapture log;
    // A message without an address is logged and opens nothing.
    Post(dlg, WM_URL_RECEIVED, 0, 0);
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnURLReceived - null URL param", 3));
    EXPECT_TRUE(spawned->empty());
}

// ---- joining, switching and leaving -----------------------------------------------------

TEST_F(MainDialog, SwitchingFromOneClassToAnotherStepByStep)
{
    CTestStudentDlg dlg;
    Open(dlg);
    // Three classes, so that each join leaves a row behind to check: three rows become two when A
    // is joined and one when B is.
    PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "A", u"Algebra", u"TEACHER-A");
    PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "B", u"Biology", u"TEACHER-B");
    PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "C", u"Chemistry", u"TEACHER-C");
    CClassroomContainerDlg& list = dlg.GetClassList();
    ASSERT_EQ(list.GetItems().size(), 3u);
    const int rowHeight = list.GetClassItemHeight();
    ASSERT_GT(rowHeight, 0);
    CWindow& title = *dlg.GetDlgItem(maindlg::kClassesTitle);
    const int logoBottom = InParent(*dlg.GetDlgItem(maindlg::kLogo)).bottom;

    // Joining A: its row leaves the list and takes the panel's place.
    m_app.m_spBridge->m_spConnected = Classroom("A", u"Algebra");
    Post(dlg, WM_CLASSROOM_CONNECTING);
    // The test's own reference keeps the row object alive after its window is destroyed, so that
    // its handle can be seen to be 0 further down.
    std::shared_ptr<CClassItemDlg> rowA = list.GetJoinedItem();
    ASSERT_NE(rowA, nullptr);
    EXPECT_EQ(rowA->GetClassroomId(), "A");
    // The row changes its parent from the list to the main window, so InParent now measures it in
    // the main window.
    EXPECT_EQ(rowA->GetParent(), &dlg);
    // The state is 1 while a class is being connected and 0 once it is joined.
    EXPECT_EQ(rowA->GetState(), 1);
    EXPECT_TRUE(rowA->IsWindowVisible());
    EXPECT_FALSE(dlg.GetCodePanel().IsWindowVisible());
    EXPECT_EQ(InParent(title).top, logoBottom + 20 + rowHeight);
    // The row fills the width and ends kUpperGap above the title. Its top is title.top - rowHeight
    // - kUpperGap, which is logoBottom + 20 - kUpperGap: exactly where the panel began.
    const Rect rowRect{0, InParent(title).top - rowHeight - maindlg::kUpperGap, InParent(list).right,
                       InParent(title).top - maindlg::kUpperGap};
    EXPECT_EQ(InParent(*rowA), rowRect);
    ASSERT_EQ(list.GetItems().size(), 2u);
    EXPECT_EQ(list.GetItems()[0]->GetClassroomId(), "B");
    EXPECT_EQ(list.ItemRect(*list.GetItems()[0]).top, 0);  // moved up into A's place
    // No other class can be picked while one is being joined; the connected message enables the
    // rows again.
    EXPECT_FALSE(list.AreItemsEnabled());

    Post(dlg, WM_CLASSROOM_CONNECTED);
    EXPECT_EQ(rowA->GetState(), 0);
    EXPECT_TRUE(list.AreItemsEnabled());
    EXPECT_EQ(ToastTexts(), std::vector<wstring>{u"You joined the class Algebra."});

    // The pupil picks B: the bridge leaves A first.
    Post(dlg, WM_CLASSROOM_CONNECT_REQUESTED);
    EXPECT_TRUE(dlg.IsConnectPending());
    m_app.m_spBridge->m_spConnected = nullptr;
    Post(dlg, WM_CLASSROOM_DISCONNECTED);
    // The old row is destroyed and not put back: after B has moved out, the list holds C alone. A
    // class returns to the list when it is announced again.
    EXPECT_EQ(rowA->GetSafeHwnd(), 0u);
    EXPECT_EQ(list.GetJoinedItem(), nullptr);
    EXPECT_FALSE(dlg.GetCodePanel().IsWindowVisible());  // no flash of the panel between the two
    EXPECT_EQ(InParent(title).top, logoBottom + 20 + rowHeight);
    EXPECT_EQ(ToastTexts().back(), u"You left the class.");

    m_app.m_spBridge->m_spConnected = Classroom("B", u"Biology", false);
    Post(dlg, WM_CLASSROOM_CONNECTING);
    EXPECT_FALSE(dlg.IsConnectPending());
    std::shared_ptr<CClassItemDlg> rowB = list.GetJoinedItem();
    ASSERT_NE(rowB, nullptr);
    EXPECT_EQ(rowB->GetClassroomId(), "B");
    EXPECT_EQ(InParent(*rowB), rowRect);  // where A was; nothing laid out again
    EXPECT_EQ(InParent(title).top, logoBottom + 20 + rowHeight);
    EXPECT_TRUE(rowB->IsButtonHidden());  // B is not open for enrolment
    EXPECT_FALSE(dlg.GetCodePanel().IsWindowVisible());
    ASSERT_EQ(list.GetItems().size(), 1u);
    EXPECT_EQ(list.GetItems()[0]->GetClassroomId(), "C");

    Post(dlg, WM_CLASSROOM_CONNECTED);
    EXPECT_EQ(rowB->GetState(), 0);
    EXPECT_EQ(ToastTexts().back(), u"You joined the class Biology.");

    // Leaving B for good brings the panel back.
    m_app.m_spBridge->m_spConnected = nullptr;
    Post(dlg, WM_CLASSROOM_DISCONNECTED);
    EXPECT_EQ(list.GetJoinedItem(), nullptr);
    EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    EXPECT_EQ(InParent(title).top, logoBottom + 20 + InParent(dlg.GetCodePanel()).Height());
    // C is taken from the list by its id; the second id matches no row and changes nothing.
    PostClassroom(dlg, WM_CLASSROOM_UNAVAILABLE, "C", u"", u"");
    PostClassroom(dlg, WM_CLASSROOM_UNAVAILABLE, "nobody", u"", u"");
    EXPECT_TRUE(list.GetItems().empty());
}

// The teacher's computer is gone: the joined class's row stays, saying it is
// connecting again, with the leave button that ends the wait; the pupil is
// told the connection was lost, and that it left only when it did.
TEST_F(MainDialog, ALostClassStaysShownWhileItIsRestoredAndCanBeLeft)
{
    CTestStudentDlg dlg;
    Open(dlg);
    PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "P", u"Physics 3B", u"LAB-PC-07");
    // Joined by its code: not open, so no leave button once joined.
    m_app.m_spBridge->m_spConnected = Classroom("P", u"Physics 3B", false);
    Post(dlg, WM_CLASSROOM_CONNECTING, kClassroomJoining);
    Post(dlg, WM_CLASSROOM_CONNECTED);
    const std::shared_ptr<CClassItemDlg> row = dlg.GetClassList().GetJoinedItem();
    ASSERT_NE(row, nullptr);
    // Remembered to show that the row neither moves nor changes size while the connection is being
    // restored.
    const Rect joined = InParent(*row);
    CHoverButton& button = row->GetConnectButton();
    EXPECT_FALSE(button.IsWindowVisible());

    // The message is the one sent for a first join; its wParam makes the difference. The row goes
    // back to state 1, and the leave button appears although the class is not open for enrolment.
    Post(dlg, WM_CLASSROOM_CONNECTING, kClassroomRestoring);
    EXPECT_EQ(dlg.GetClassList().GetJoinedItem(), row);
    EXPECT_TRUE(row->IsWindowVisible());
    EXPECT_EQ(InParent(*row), joined);
    EXPECT_EQ(row->GetState(), 1);
    CWindow& label = *row->GetDlgItem(classitem::kConnecting);
    EXPECT_TRUE(label.IsWindowVisible());
    EXPECT_EQ(label.GetWindowText(), u"Connecting to Physics 3B\u2026");
    EXPECT_TRUE(button.IsWindowVisible());
    EXPECT_TRUE(button.IsWindowEnabled());
    EXPECT_EQ(button.GetWindowText(), u"Leave");
    EXPECT_FALSE(dlg.GetCodePanel().IsWindowVisible());
    // The whole list is compared: joining itself adds no notification before the class is
    // connected.
    EXPECT_EQ(ToastTexts(), (std::vector<wstring>{u"You joined the class Physics 3B.",
                                                  u"The connection to the class Physics 3B was lost. "
                                                  u"Reconnecting\u2026"}));
    Screenshot(dlg, "main-rejoining");

    // Back: joined as before.
    Post(dlg, WM_CLASSROOM_CONNECTED);
    EXPECT_EQ(row->GetState(), 0);
    EXPECT_FALSE(label.IsWindowVisible());
    EXPECT_FALSE(button.IsWindowVisible());

    // Lost again, and the pupil gives up waiting.
    Post(dlg, WM_CLASSROOM_CONNECTING, kClassroomRestoring);
    const Rect r = button.GetWindowRect();
    m_pScreen->Click(Point{r.left + 4, r.top + 4});
    PumpPendingMessages();
    EXPECT_EQ(m_app.m_spBridge->m_nDisconnects, 1);
    m_app.m_spBridge->m_spConnected = nullptr;
    Post(dlg, WM_CLASSROOM_DISCONNECTED, kClassroomLeft);
    EXPECT_EQ(dlg.GetClassList().GetJoinedItem(), nullptr);
    EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    EXPECT_EQ(ToastTexts().back(), u"You left the class.");
}

TEST_F(MainDialog, TheEndOfAClassIsToldAsItHappened)
{
    // The reason in wParam picks the text; the layout afterwards is the same for all five: no
    // joined row, and the code panel visible.
    const struct {
        WParam reason;
        const char16_t* told;
    } cases[] = {
        {kClassroomLeft, u"You left the class."},
        {kClassroomRemovedByTeacher, u"Your teacher removed you from the class."},
        {kClassroomClosedByTeacher, u"Your teacher closed the class."},
        {kClassroomConnectionLost, u"The connection to the class was lost."},
        {kClassroomJoinFailed, u"The class could not be joined. Please try again."},
    };
    CTestStudentDlg dlg;
    Open(dlg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Announced anew in each round, because the previous end destroyed the row and connecting
        // needs one to move.
        PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "A", u"Algebra", u"TEACHER-A");
        m_app.m_spBridge->m_spConnected = Classroom("A", u"Algebra");
        // The class is still connecting when it ends, so each reason is also told for a class that
        // was not fully joined.
        Post(dlg, WM_CLASSROOM_CONNECTING);
        m_app.m_spBridge->m_spConnected = nullptr;
        Post(dlg, WM_CLASSROOM_DISCONNECTED, c.reason);
        EXPECT_EQ(ToastTexts().back(), c.told);
        EXPECT_EQ(dlg.GetClassList().GetJoinedItem(), nullptr);
        EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    }
    // The dismissal's message box says what its notification says.
    Post(dlg, WM_STUDENT_DISMISSED);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, cases[1].told);
}

TEST_F(MainDialog, AClassNameWithFormatCharactersIsShownAsItIs)
{
    // Placeholders of several styles: %s, %1 and {}. If a name were used as a format, or put in
    // before another substitution, some of these would come out changed.
    const char16_t* names[] = {u"100%s %1", u"%1 %s {0}", u"%n%n%n%x", u"50% off {} %%"};
    CTestStudentDlg dlg;
    Open(dlg);
    for (const char16_t* name : names) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "X", name, u"%s");
        m_app.m_spBridge->m_spConnected = Classroom("X", name);
        Post(dlg, WM_CLASSROOM_CONNECTING);
        Post(dlg, WM_CLASSROOM_CONNECTED);
        ASSERT_NE(dlg.GetClassList().GetJoinedItem(), nullptr);
        EXPECT_EQ(dlg.GetClassList().GetJoinedItem()->GetName(), name);
        EXPECT_EQ(dlg.GetClassList().GetJoinedItem()->GetInfo(), u"%s");
        // The expected text is joined by plain concatenation, so it does not depend on the
        // formatting being tested.
        EXPECT_EQ(ToastTexts().back(), u"You joined the class " + wstring(name) + u".");
        m_app.m_spBridge->m_spConnected = nullptr;
        Post(dlg, WM_CLASSROOM_DISCONNECTED);
    }
}

TEST_F(MainDialog, ConnectingWithoutAClassroomOrARowIsLogged)
{
    CTestStudentDlg dlg;
    Open(dlg);
    // One capture collects the lines of all the steps below; each step is recognised by its own
    // text.
    CLogCapture log;
    Post(dlg, WM_CLASSROOM_CONNECTING);
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnClassroomConnecting - invalid spClassroom", 3));
    EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    // A connected class that was not announced to the window, so the list has no row for it.
    m_app.m_spBridge->m_spConnected = Classroom("unlisted", u"Unlisted");
    // No row to show in its place: the panel stays, for a join and for a
    // restore alike; the window is never blank.
    for (WParam kind : {kClassroomJoining, kClassroomRestoring}) {
        Post(dlg, WM_CLASSROOM_CONNECTING, kind);
        EXPECT_TRUE(dlg.GetCodePanel().IsWindowVisible());
    }
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnClassroomConnecting - no class item to move in connecting state", 3));
    // The notification of the lost connection does not depend on the row: it appears here although
    // there was none to move.
    EXPECT_EQ(ToastTexts().back(), u"The connection to the class Unlisted was lost. Reconnecting\u2026");
    m_app.m_spBridge->m_spConnected = nullptr;
    Post(dlg, WM_CLASSROOM_CONNECTED);
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnClassroomConnected - failed to get the connected classroom", 3));
    // Taken away from a window that started with one. The window asks for the bridge at each
    // message, so it notices.
    m_app.m_spBridge = nullptr;
    Post(dlg, WM_CLASSROOM_CONNECTING);
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnClassroomConnecting - invalid spBridge", 3));
}

// ---- the nickname ---------------------------------------------------------------------------

TEST_F(MainDialog, TheNicknameEditStoresAndSendsTheTrimmedText)
{
    const struct {
        const char16_t* typed;
        const char16_t* kept;  // null: nothing stored or sent
    } cases[] = {
        {u"  Ann  ", u"Ann"},
        {u"\tZo\u00E9 K.\n", u"Zo\u00E9 K."},
        {u"   ", nullptr},
        {u"", nullptr},
        {u"Bob", u"Bob"},
    };
    CTestStudentDlg dlg;
    Open(dlg);
    // Follows what the display should show: the settings' user name at first, then the last name
    // kept. After the blank rows it is still the one from the second row.
    wstring shown = m_app.m_spSettings->GetUserName();
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        const std::size_t sent = m_app.m_spBridge->m_nicknames.size();
        Post(dlg, WM_EDIT_NICKNAME, maindlg::kNickname, 0);
        EXPECT_FALSE(dlg.GetNicknameControl().IsWindowVisible());
        EXPECT_TRUE(dlg.GetNicknameEdit().IsWindowVisible());
        EXPECT_EQ(dlg.GetNicknameEdit().GetText(), shown);  // the name shown, all of it selected
        // Start values that differ from the expected 0 and the name's length, so a GetSel that
        // wrote nothing would be noticed.
        std::size_t from = 1;
        std::size_t to = 0;
        dlg.GetNicknameEdit().GetSel(&from, &to);
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, shown.size());
        dlg.GetNicknameEdit().SetText(c.typed);
        Post(dlg, WM_EDIT_SET_TEXT);
        EXPECT_TRUE(dlg.GetNicknameControl().IsWindowVisible());
        EXPECT_FALSE(dlg.GetNicknameEdit().IsWindowVisible());
        if (c.kept) {
            shown = c.kept;
            // A new settings object reads the name back from the store, not from something the
            // window remembers.
            EXPECT_EQ(CStudentRegSettings(false).GetNickname(), shown);
            ASSERT_EQ(m_app.m_spBridge->m_nicknames.size(), sent + 1);
            EXPECT_EQ(m_app.m_spBridge->m_nicknames.back(), shown);
        } else {
            EXPECT_EQ(m_app.m_spBridge->m_nicknames.size(), sent);
        }
        EXPECT_EQ(dlg.GetNicknameControl().GetText(), shown + u" \u270E");
    }
    // Escape gives the display back unchanged.
    Post(dlg, WM_EDIT_NICKNAME, maindlg::kNickname, 0);
    // The typed text is dropped on cancel. "Bob", from the table's last row, is still both shown
    // and stored.
    dlg.GetNicknameEdit().SetText(u"Never kept");
    Post(dlg, WM_EDIT_CANCEL);
    EXPECT_TRUE(dlg.GetNicknameControl().IsWindowVisible());
    EXPECT_EQ(dlg.GetNicknameControl().GetText(), u"Bob \u270E");
    EXPECT_EQ(CStudentRegSettings(false).GetNickname(), u"Bob");
}

TEST_F(MainDialog, AClickOnTheNicknameOpensTheEditAndEnterCommitsIt)
{
    // Stored before the window is made, so the display starts with this name.
    CStudentRegSettings(false).SetNickname(u"Kim");
    CTestStudentDlg dlg;
    Open(dlg);
    EXPECT_EQ(dlg.GetNicknameControl().GetText(), u"Kim \u270E");
    PumpPendingMessages();
    const Rect r = dlg.GetNicknameControl().GetWindowRect();
    m_pScreen->Click(Point{r.left + 6, r.top + r.Height() / 2});
    PumpPendingMessages();
    ASSERT_TRUE(dlg.GetNicknameEdit().IsWindowVisible());
    EXPECT_EQ(dlg.GetNicknameEdit().GetText(), u"Kim");
    // Opening the edit selects the old name, so typing replaces "Kim"; the trailing space is
    // trimmed on commit.
    m_pScreen->TypeText(u"Lee ");
    m_pScreen->PressKey(kVkReturn);
    m_pScreen->ReleaseKey(kVkReturn);
    PumpPendingMessages();
    EXPECT_FALSE(dlg.GetNicknameEdit().IsWindowVisible());
    EXPECT_EQ(CStudentRegSettings(false).GetNickname(), u"Lee");
    // Exactly one entry: hiding the edit after Enter must not commit the name a second time.
    EXPECT_EQ(m_app.m_spBridge->m_nicknames, std::vector<wstring>{u"Lee"});
    // The edit uses up the Enter key; reaching the dialog, it could end the program.
    EXPECT_FALSE(dlg.IsLoopEnded());
}

TEST_F(MainDialog, WithoutABridgeTheNicknameIsStoredAndTheEditStays)
{
    CTestStudentDlg dlg;
    Open(dlg);
    // Removed after start-up, so the window itself opened normally.
    m_app.m_spBridge = nullptr;
    CLogCapture log;
    Post(dlg, WM_EDIT_NICKNAME, maindlg::kNickname, 0);
    dlg.GetNicknameEdit().SetText(u"Max");
    Post(dlg, WM_EDIT_SET_TEXT);
    // The name is stored before the bridge is looked for. Without one the handler stops there,
    // which is why the name is kept although the edit is not switched back to the display.
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::OnEditSetText - invalid spBridge", 3));
    EXPECT_EQ(CStudentRegSettings(false).GetNickname(), u"Max");
    EXPECT_TRUE(dlg.GetNicknameEdit().IsWindowVisible());
}

// ---- notifications --------------------------------------------------------------------------

TEST_F(MainDialog, ToastsCarryTheTitleTheTextAndThePictureBesideTheProgram)
{
    CTestStudentDlg dlg;
    Open(dlg);
    // The notifier is made while the window starts, before there is anything to show, and is asked
    // for once.
    ASSERT_NE(m_pNotes, nullptr);
    EXPECT_EQ(m_notifierNames, std::vector<std::string>{"Ombrix Student"});
    m_app.m_spBridge->m_spConnected = Classroom("A", u"Algebra");
    Post(dlg, WM_CLASSROOM_CONNECTED);
    m_app.m_spBridge->m_spConnected = nullptr;
    Post(dlg, WM_CLASSROOM_DISCONNECTED);
    ASSERT_EQ(m_pNotes->m_shown.size(), 2u);
    wstring folder;
    wstring file;
    ASSERT_TRUE(GetModuleFileInfo(folder, file));
    // The picture takes the full name of the running program plus ".png": a program "tests" in
    // "/x" gives "/x/tests.png".
    const std::string picture = (std::filesystem::path(Utf16ToUtf8(folder)) / (Utf16ToUtf8(file) + ".png")).string();
    const wstring texts[] = {u"You joined the class Algebra.", u"You left the class."};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(m_pNotes->m_shown[i].title, u"Ombrix Student");  // not upper-cased
        EXPECT_EQ(m_pNotes->m_shown[i].text, texts[i]);
        EXPECT_EQ(m_pNotes->m_shown[i].imagePath, picture);
    }
}

TEST_F(MainDialog, WithNotificationsSwitchedOffNothingIsShown)
{
    // Written before the window is made, because it is at start-up that the window decides whether
    // to make a notifier. The factory is then not called at all, and a later notification ends in
    // a log line.
    SetMachineNumber("ToastNotifications", 0);
    CTestStudentDlg dlg;
    Open(dlg);
    EXPECT_TRUE(m_notifierNames.empty());
    CLogCapture log;
    m_app.m_spBridge->m_spConnected = Classroom("A", u"Algebra");
    Post(dlg, WM_CLASSROOM_CONNECTED);
    EXPECT_EQ(m_pNotes, nullptr);
    EXPECT_TRUE(log.Has("COmbrixStudentDlg::DisplayToastNotification - null toast notification object", 2));
}

TEST_F(MainDialog, NotJoinedItShowsTheCodePanelAndJoinedTheClassInItsPlace)
{
    CStudentRegSettings(false).SetNickname(u"Ann Example");
    CTestStudentDlg dlg;
    Open(dlg);
    Screenshot(dlg, "main-not-joined");
    const Rect logo = InParent(*dlg.GetDlgItem(maindlg::kLogo));
    // Counts the logo's pixels that differ from the background. More than a quarter must, which
    // for a place of 100x100 is over 2500, so a missing picture fails the test.
    int drawn = 0;
    for (int y = logo.top; y < logo.bottom; ++y) {
        for (int x = logo.left; x < logo.right; ++x) {
            drawn += m_pScreen->Pixel(dlg.GetSafeHwnd(), Point{x, y}) != maindlg::kBackground ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, logo.Width() * logo.Height() / 4);
    const Rect panel = InParent(dlg.GetCodePanel());
    EXPECT_NE(m_pScreen->Pixel(dlg.GetSafeHwnd(), Point{panel.left + 4, panel.top + 4}), maindlg::kBackground);

    PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "P", u"Physics 3B", u"LAB-PC-07");
    m_app.m_spBridge->m_spConnected = Classroom("P", u"Physics 3B");
    Post(dlg, WM_CLASSROOM_CONNECTING);
    Post(dlg, WM_CLASSROOM_CONNECTED);
    Screenshot(dlg, "main-joined");
    const Rect row = InParent(*dlg.GetClassList().GetJoinedItem());
    // Taken near the row's right end, so the row's colour must reach across the window. Two pixels
    // below the row the plain background must be back.
    EXPECT_EQ(m_pScreen->Pixel(dlg.GetSafeHwnd(), Point{row.right - 2, row.top + 2}), 0x3A8E70u);
    EXPECT_EQ(m_pScreen->Pixel(dlg.GetSafeHwnd(), Point{row.right - 2, row.bottom + 2}), maindlg::kBackground);
}

// Laid out for the DPI of its monitor, sizes, fonts and pictures alike, as
// the nickname's text already was: every size at 144 DPI is the one at 96
// scaled by 1.5 (a pixel either way where two scaled sizes add up). So are
// the windows it opens: a class's row, the sign-in popup and the About
// window with its pages.
TEST_F(MainDialog, EverySizeFontAndPictureFollowsTheMonitorsDpi)
{
    // Plain measurements, copied out because the windows they come from are gone when layoutAt
    // returns. What could not be measured stays zero, and the checks below look for that.
    struct Layout {
        Rect window, logo, nickname, panel, title, edit;
        Rect row, rowButton, rowName, popup, popupSignOut, about, aboutPage, aboutIcon, aboutLicence;
        int titleFont = 0, rowNameFont = 0, rowInitialsFont = 0, popupTitleFont = 0, popupDetailFont = 0,
            aboutVersionFont = 0;
        ColorRef logoRing = 0;
    };
    // For windows that stand by themselves the size alone counts, so the position is set to zero
    // before scaling.
    const auto sizeOf = [](const Rect& r) { return Rect{0, 0, r.Width(), r.Height()}; };
    // Gives 0 for a missing window or font instead of failing here; the font table reports it by
    // name.
    const auto fontOf = [](CWindow* window) { return window && window->GetFont() ? window->GetFont()->height : 0; };
    auto layoutAt = [&](unsigned dpi) {
        MonitorInfo left = Monitor(kLeftMonitor);
        left.dpi = dpi;
        // The DPI is in force before the window is made, so the test covers a first layout, not a
        // change while the window is open.
        m_pScreen->SetMonitors({left, Monitor(kRightMonitor)});
        CTestStudentDlg dlg;
        Open(dlg);
        Screenshot(dlg, "main-window-" + std::to_string(dpi) + "-dpi");
        Layout layout;
        layout.window = dlg.GetWindowRect();
        layout.logo = InParent(*dlg.GetDlgItem(maindlg::kLogo));
        layout.nickname = InParent(dlg.GetNicknameControl());
        layout.panel = InParent(dlg.GetCodePanel());
        layout.title = InParent(*dlg.GetDlgItem(maindlg::kClassesTitle));
        layout.edit = InParent(*dlg.GetCodePanel().GetDlgItem(entercode::kCode));
        layout.titleFont = dlg.GetDlgItem(maindlg::kClassesTitle)->GetFont()->height;
        // The bottom of the logo's ring, wherever its picture's size puts it.
        const Point ring{layout.logo.left + layout.logo.Width() / 2, layout.logo.top + layout.logo.Height() * 7 / 8};
        layout.logoRing = m_pScreen->Pixel(dlg.GetSafeHwnd(), ring);

        PostClassroom(dlg, WM_CLASSROOM_AVAILABLE, "P", u"Physics 3B", u"LAB-PC-07");
        m_app.m_spBridge->m_spConnected = Classroom("P", u"Physics 3B");
        Post(dlg, WM_CLASSROOM_CONNECTING);
        Post(dlg, WM_CLASSROOM_CONNECTED);
        const std::shared_ptr<CClassItemDlg> row = dlg.GetClassList().GetJoinedItem();
        EXPECT_NE(row, nullptr);
        // The lambda returns a value, so a fatal assertion, which returns nothing, cannot be used
        // in it. The check above notes the failure and this one avoids following a null pointer.
        if (row) {
            layout.row = InParent(*row);
            layout.rowButton = InParent(row->GetConnectButton());
            layout.rowName = InParent(*row->GetDlgItem(classitem::kName));
            layout.rowNameFont = fontOf(row->GetDlgItem(classitem::kName));
            layout.rowInitialsFont = fontOf(row->GetDlgItem(classitem::kInitials));
        }

        CAuthenticationInfoDlg popup(&dlg);
        EXPECT_TRUE(popup.Create());
        layout.popup = sizeOf(popup.GetWindowRect());
        layout.popupSignOut = InParent(popup.GetSignOutText());
        layout.popupTitleFont = fontOf(popup.GetDlgItem(signin::kTitle));
        layout.popupDetailFont = fontOf(popup.GetDlgItem(signin::kDetail));

        CStudentAboutDlg about;
        EXPECT_TRUE(about.Create());
        about.ShowWindow(kSwShow);
        PumpPendingMessages();
        layout.about = sizeOf(about.GetWindowRect());
        if (CBasePageDlg* info = about.GetPage(DialogPagesAbout)) {
            layout.aboutPage = InParent(*info);
            layout.aboutIcon = InParent(*info->GetDlgItem(about::kIcon));
            layout.aboutLicence = InParent(*info->GetDlgItem(about::kToLicence));
            layout.aboutVersionFont = fontOf(info->GetDlgItem(about::kVersionLine));
        } else {
            ADD_FAILURE() << "no About page";
        }
        if (dpi != 96) {
            m_pScreen->WritePng(about.GetSafeHwnd(), ScreenshotPath("about-" + std::to_string(dpi) + "-dpi"));
        }
        return layout;
    };
    const Layout at96 = layoutAt(96);
    const Layout at144 = layoutAt(144);

    EXPECT_EQ(at96.window.Width(), 450);
    EXPECT_EQ(at144.window.Width(), 675);
    // 467 times 1.5 is 700.5, so 700 allows for rounding in either direction.
    EXPECT_GE(at144.window.Height(), 700) << "467 at least, scaled";
    // Scales the four edges separately, from 96 to 144 DPI: a rectangle from 10 to 110 becomes 15
    // to 165.
    const auto scaled = [](const Rect& r) {
        return Rect{ScaleForDpi(r.left, 144), ScaleForDpi(r.top, 144), ScaleForDpi(r.right, 144),
                    ScaleForDpi(r.bottom, 144)};
    };
    // One pixel of difference comes from rounding: 3 scales to 4.5, and two such sizes each
    // rounded up make 10, while their sum 6 scales to exactly 9.
    const auto near = [](const Rect& a, const Rect& b) {
        return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 && std::abs(a.right - b.right) <= 1 &&
               std::abs(a.bottom - b.bottom) <= 1;
    };
    const struct {
        const char* what;
        Rect at96, at144;
    } rects[] = {
        {"logo", at96.logo, at144.logo},
        {"nickname", at96.nickname, at144.nickname},
        {"code panel", at96.panel, at144.panel},
        {"list title", at96.title, at144.title},
        {"code edit", at96.edit, at144.edit},
        {"class row", at96.row, at144.row},
        {"class row's button", at96.rowButton, at144.rowButton},
        {"class row's name", at96.rowName, at144.rowName},
        {"sign-in popup", at96.popup, at144.popup},
        {"sign-in popup's text", at96.popupSignOut, at144.popupSignOut},
        {"About window", at96.about, at144.about},
        {"About page", at96.aboutPage, at144.aboutPage},
        {"About picture", at96.aboutIcon, at144.aboutIcon},
        {"About page's link", at96.aboutLicence, at144.aboutLicence},
    };
    for (const auto& r : rects) {
        // Two empty rectangles would match each other perfectly, so a control that was not
        // measured has to be caught first.
        EXPECT_FALSE(r.at96.Width() == 0 || r.at96.Height() == 0) << r.what << " was not measured";
        EXPECT_TRUE(near(r.at144, scaled(r.at96)))
            << r.what << ": " << r.at144.left << "," << r.at144.top << "," << r.at144.right << "," << r.at144.bottom
            << " at 144 from " << r.at96.left << "," << r.at96.top << "," << r.at96.right << "," << r.at96.bottom;
    }
    const struct {
        const char* what;
        int at96, at144;
    } fonts[] = {
        {"list title", at96.titleFont, at144.titleFont},
        {"class row's name", at96.rowNameFont, at144.rowNameFont},
        {"class row's initials", at96.rowInitialsFont, at144.rowInitialsFont},
        {"sign-in popup's title", at96.popupTitleFont, at144.popupTitleFont},
        {"sign-in popup's detail", at96.popupDetailFont, at144.popupDetailFont},
        {"About version line", at96.aboutVersionFont, at144.aboutVersionFont},
    };
    // A font's size is scaled, whichever sign says how it is measured.
    for (const auto& f : fonts) {
        EXPECT_NE(f.at96, 0) << f.what;
        // The size is scaled without its sign, which is put back afterwards, so both signs round
        // alike: -12 becomes -18.
        EXPECT_EQ(f.at144, f.at96 < 0 ? -ScaleForDpi(-f.at96, 144) : ScaleForDpi(f.at96, 144)) << f.what;
    }
    // The comparisons above are relative. These fixed values tie the layout at 96 DPI to known
    // ones, so two layouts wrong in the same proportion do not pass.
    EXPECT_EQ(at96.titleFont, -12);
    EXPECT_EQ(at96.logoRing, 0xFFFFFFu);
    EXPECT_EQ(at144.logoRing, 0xFFFFFFu) << "the logo's picture fills its scaled place";
}

}  // namespace
