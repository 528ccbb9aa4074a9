// The pupil program's start-up in this process, offscreen over its own
// bundles: the order of what it makes, the main window it runs on (hidden,
// found by its class, titled in upper case), the tray icon that shows it,
// the end that releases the bridge and the settings, and the sign-out
// request the broker gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "student_app/COmbrixStudentApp.h"
#include "pipes/CServerNamedPipe.h"
#include "student_app/CStudentSettings.h"
#include "pipes/IPipeMessageCallback.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixNullLogger.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "tests/support/OmbrixStudentBridgeStub.h"
#include "tests/support/OmbrixTempDir.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "tests/student_app/StudentBrokerRecorder.h"

using ombrix::bridge::IStudentBridge;
using ombrix::contracts::IStudentDataRequest;
using ombrix::pipes::CServerNamedPipe;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::logging::IOmbrixLogger;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpMessagesUntil;
using ombrix::platform::window::UsePresentation;
using ombrix::student_app::COmbrixStudentApp;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::MessageBoxRequest;
using ombrix::uikit::SetMessageBoxHook;
using ombrix::uikit::kIdOk;

using namespace ombrix;
using ombrix::student_app::test::CBrokerRecorder;
namespace fs = std::filesystem;

namespace {

const fs::path kResources = fs::path(OMBRIX_SOURCE_ROOT) / "student_app" / "resources";

// The bridge as the start-up sees it: what was asked of it, in order.
class CBridgeRecorder : public test::CStudentBridgeStub {
public:
    bool Start(WindowHandle hostWindow, const std::shared_ptr<IStudentDataRequest>& spStudentData) override
    {
        m_calls.push_back("Start");
        m_hHost = hostWindow;
        m_bHadData = spStudentData != nullptr;
        return true;
    }
    bool Stop() override
    {
        m_calls.push_back("Stop");
        m_bHostAliveAtStop = m_bHostAliveAtStop || (m_hHost != 0 && IsWindowHandle(m_hHost));
        return true;
    }

    std::vector<std::string> m_calls;
    WindowHandle m_hHost = 0;
    bool m_bHadData = false;
    // Stopped while its window could still take the features' stop messages.
    bool m_bHostAliveAtStop = false;
};

// The main window as the start-up needs one: from the main template, the
// bridge started on its handle.
class CTestMainDialog : public CDialogEx {
public:
    CTestMainDialog() : CDialogEx(ombrix::platform::resources::ResourceId(COmbrixStudentApp::kMainDialog)) {}

protected:
    bool OnInitDialog() override
    {
        COmbrixStudentApp* app = COmbrixStudentApp::GetStudentApp();
        if (app && app->GetBridge()) {
            app->GetBridge()->Start(GetSafeHwnd(), app->GetStudentSettings());
        }
        return true;
    }
};

// What the main window and the tray looked like once the program ran.
struct Seen {
    bool ready = false;
    std::string windowClass;
    wstring title;
    bool visibleAtStart = true;
    bool foundByClass = false;
    bool shownByTray = false;
    bool iconHasPicture = false;
    std::vector<std::uint32_t> trayMenuCommands;  // as the desktop draws the tray's menu
};

class CTestApp : public COmbrixStudentApp {
public:
    ~CTestApp() override { ombrix::platform::resources::CResourceChain::Process().Reset(); }

    std::shared_ptr<CBridgeRecorder> m_spBridge = std::make_shared<CBridgeRecorder>();
    Seen m_seen;
    bool m_bUsePlainDialog = false;

protected:
    std::string GetModuleFileName() const override { return (kResources / "OmbrixStudent").string(); }
    IOmbrixLogger* Logger() override { return &m_logger; }
    std::shared_ptr<IStudentBridge> MakeBridge() override
    {
        m_spBridge->m_calls.push_back("made");
        return m_spBridge;
    }
    std::unique_ptr<CDialogEx> MakeMainDialog() override
    {
        if (m_bUsePlainDialog) {
            return COmbrixStudentApp::MakeMainDialog();
        }
        return std::make_unique<CTestMainDialog>();
    }
    void OnMainWindowReady() override
    {
        CDialogEx* main = GetMainWnd();
        m_seen.ready = main != nullptr;
        if (!main) {
            return;
        }
        m_seen.windowClass = main->GetClassName();
        m_seen.title = main->GetWindowText();
        m_seen.visibleAtStart = main->IsWindowVisible();
        m_seen.foundByClass = CWindow::FindWindow(kMainWindowClass) == main;
        // A left click on the icon shows the window.
        if (auto* icon = dynamic_cast<ombrix::platform::tray::CTrayRecorder*>(GetTrayIcon().GetTrayIcon())) {
            m_seen.iconHasPicture = icon->Options().icon.Valid();
            for (const ombrix::platform::tray::TrayMenuItem& item : icon->Options().menu) {
                m_seen.trayMenuCommands.push_back(item.command);
            }
            icon->Emit(ombrix::platform::tray::TrayEvent{ombrix::platform::tray::TrayEvent::Kind::Select, 0, 0});
            PumpMessagesUntil([main] { return main->IsWindowVisible(); }, std::chrono::milliseconds(2000));
            m_seen.shownByTray = main->IsWindowVisible();
        }
        // The window's close ends the program.
        main->PostMessage(kWmClose);
    }

private:
    test::CNullLogger m_logger;
};

class StudentStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.Path() / "runtime");
        fs::create_directories(m_dir.Path() / "pipes");
        chmod((m_dir.Path() / "runtime").c_str(), 0700);
        Set("XDG_RUNTIME_DIR", (m_dir.Path() / "runtime").string());
        Set("XDG_DATA_HOME", (m_dir.Path() / "data").string());
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine,
                                                (m_dir.Path() / "machine").string());
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eUser,
                                                (m_dir.Path() / "user").string());
        ombrix::platform::localpipe::SetPipeRuntimeDirectory((m_dir.Path() / "pipes").string());
        ombrix::platform::localpipe::SetPipeServerUser(::geteuid());
        ombrix::platform::tray::SetTrayIconFactory(
            [](const ombrix::platform::tray::TrayIconOptions& options, ombrix::platform::tray::TrayEventSink sink) {
                return std::make_unique<ombrix::platform::tray::CTrayRecorder>(options, std::move(sink));
            });
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ombrix::platform::resources::CResourceChain::Process().SetApplication(
            ombrix::platform::resources::CResourceBundle::LoadFromFolder((kResources / "OmbrixStudent").string()));
    }
    void TearDown() override
    {
        if (m_spServer) {
            m_spServer->Close();
        }
        ombrix::platform::tray::SetTrayIconFactory(nullptr);
        ombrix::platform::localpipe::SetPipeRuntimeDirectory("");
        ombrix::platform::localpipe::SetPipeServerUser(std::nullopt);
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eMachine, "");
        ombrix::platform::registry::SetHiveRoot(ombrix::platform::registry::Hive::eUser, "");
        for (const auto& [name, value] : m_saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        ombrix::platform::resources::CResourceChain::Process().Reset();
    }

    void Set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    test::CTempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    COffscreenPresentation* m_pScreen = nullptr;
    std::shared_ptr<CServerNamedPipe> m_spServer;
};

TEST_F(StudentStartup, RunsTheHiddenMainWindowUntilItClosesThenReleasesEverything)
{
    CTestApp app;
    EXPECT_FALSE(app.InitInstance()) << "the program's whole life is in InitInstance";
    const Seen& seen = app.m_seen;
    ASSERT_TRUE(seen.ready);
    EXPECT_EQ(seen.windowClass, COmbrixStudentApp::kMainWindowClass) << "the template names the class";
    EXPECT_TRUE(seen.foundByClass) << "a later start finds it";
    EXPECT_EQ(seen.title, u"OMBRIX STUDENT") << "string 131 with 666 and 667, upper-cased";
    EXPECT_FALSE(seen.visibleAtStart) << "hidden until asked";
    EXPECT_TRUE(seen.iconHasPicture) << "icon 111 of the program's own bundle";
    EXPECT_EQ(seen.trayMenuCommands, std::vector<std::uint32_t>{40002}) << "About, from menu 130 of the bundle";
    EXPECT_TRUE(seen.shownByTray);
    // The bridge is made before the window, started by the window on its
    // handle, and stopped before the window goes.
    EXPECT_EQ(app.m_spBridge->m_calls, (std::vector<std::string>{"made", "Start", "Stop"}));
    EXPECT_TRUE(app.m_spBridge->m_bHostAliveAtStop);
    EXPECT_NE(app.m_spBridge->m_hHost, 0u);
    EXPECT_TRUE(app.m_spBridge->m_bHadData);
    EXPECT_EQ(app.GetMainWnd(), nullptr);
    EXPECT_EQ(CWindow::FindWindow(COmbrixStudentApp::kMainWindowClass), nullptr) << "the window is gone";

    ASSERT_NE(app.GetSettings(), nullptr);
    ASSERT_NE(app.GetBridge(), nullptr);
    EXPECT_EQ(ombrix::student_app::GetBridge(), app.GetBridge()) << "what every window of the program reaches";
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_EQ(app.m_spBridge->m_calls.back(), "Stop");
    EXPECT_EQ(app.GetSettings(), nullptr);
    EXPECT_EQ(app.GetStudentSettings(), nullptr);
    EXPECT_EQ(app.GetBridge(), nullptr);
    EXPECT_EQ(ombrix::student_app::GetBridge(), nullptr);
}

TEST_F(StudentStartup, TheProgramsOwnMainWindowStartsTheBridgeAndAQuitEndsIt)
{
    // As a signal ends the program: a quit ends the main window's loop.
    class CQuitApp : public CTestApp {
    protected:
        void OnMainWindowReady() override
        {
            m_seen.ready = true;
            m_seen.windowClass = GetMainWnd()->GetClassName();
            PostQuitMessage(0);
        }
    } app;
    app.m_bUsePlainDialog = true;
    EXPECT_FALSE(app.InitInstance());
    ThreadMessage left;
    while (PeekMessage(&left, true)) {
    }
    EXPECT_EQ(app.m_seen.windowClass, COmbrixStudentApp::kMainWindowClass);
    EXPECT_EQ(app.m_spBridge->m_calls, (std::vector<std::string>{"made", "Start", "Stop"}));
    EXPECT_TRUE(app.m_spBridge->m_bHostAliveAtStop);
    app.ExitInstance();
    EXPECT_EQ(app.m_spBridge->m_calls.back(), "Stop");
}

TEST_F(StudentStartup, WithoutItsLanguageBundleItSaysSoAndEnds)
{
    class CBareApp : public CTestApp {
    protected:
        std::string GetModuleFileName() const override { return (kResources / "Nowhere").string(); }
    } app;
    std::vector<MessageBoxRequest> boxes;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return static_cast<int>(kIdOk);
    });
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(app.InitInstance());
    const std::string said = ::testing::internal::GetCapturedStderr();
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The program could not load its texts and windows. Please reinstall it.");
    EXPECT_FALSE(app.m_seen.ready);
    EXPECT_TRUE(app.m_spBridge->m_calls.empty()) << "nothing is made after the failure";
    EXPECT_EQ(said, "Nowhere: no language bundle beside the program in " + kResources.string() + "\n");
    EXPECT_EQ(app.ExitInstance(), 1);
}

TEST_F(StudentStartup, TitlesAreUpperCasedBeyondAscii)
{
    // A branding bundle beside the program gives the product and edition.
    struct Case {
        const char* product;
        const char* edition;
        const char16_t* title;
    };
    const Case cases[] = {
        {"Ombrix", "Student", u"OMBRIX STUDENT"},
        {"ombrix", "\xC3\xA9l\xC3\xA8ve", u"OMBRIX \u00C9L\u00C8VE"},
        {"Zu\xC3\x9F", "\xF0\x9F\x98\x80x", u"ZU\u00DF \U0001F600X"},  // no one-unit capital: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const fs::path folder = m_dir.Path() / "program";
        fs::remove_all(folder);
        fs::create_directories(folder / "Branding");
        std::ofstream(folder / "Branding" / "index.json")
            << "{\"strings\": {\"666\": \"" << c.product << "\", \"667\": \"" << c.edition << "\"}}";
        class CBrandedApp : public CTestApp {
        public:
            explicit CBrandedApp(fs::path program) : m_program(std::move(program)) {}
            void LoadBranding()
            {
                m_hBrandingModule = ombrix::platform::resources::CResourceBundle::LoadFromFolder(
                    (m_program.parent_path() / "Branding").string());
            }

        protected:
            std::string GetModuleFileName() const override { return m_program.string(); }
            fs::path m_program;
        } app(folder / "OmbrixStudent");
        app.LoadBranding();
        ombrix::platform::resources::CResourceChain::Process().SetResourceHandle(
            ombrix::platform::resources::CResourceBundle::LoadFromFolder((kResources / "OmbrixStudentResEn").string()));
        EXPECT_EQ(app.MainWindowTitle(), c.title);
    }
}

TEST_F(StudentStartup, SignOutSendsRequest12WithExactlyThisProcessId)
{
    auto broker = std::make_shared<CBrokerRecorder>();
    m_spServer = std::make_shared<CServerNamedPipe>(broker, true, 512, 512);
    ASSERT_TRUE(m_spServer->Listen(u"S", nullptr));
    CLogCapture log;
    CTestApp app;
    app.SignOut();
    const auto requests = broker->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, 12u);
    EXPECT_EQ(requests[0].size, 4u);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    EXPECT_EQ(requests[0].payload, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(pid), static_cast<std::uint8_t>(pid >> 8),
                                                              static_cast<std::uint8_t>(pid >> 16),
                                                              static_cast<std::uint8_t>(pid >> 24)}));
    EXPECT_FALSE(log.HasPrefix("COmbrixStudentApp::SignOut"));

    // A broker that refuses, then none at all: one line each, with both codes.
    broker->m_nAnswer = 87;
    app.SignOut();
    EXPECT_TRUE(log.Has("COmbrixStudentApp::SignOut - send pipe message failed with error 0 [remote error code = 87 ]", 3));
    m_spServer->Close();
    m_spServer.reset();
    app.SignOut();
    EXPECT_TRUE(log.Has("COmbrixStudentApp::SignOut - send pipe message failed with error 2 [remote error code = 0 ]", 3));
}

}  // namespace
