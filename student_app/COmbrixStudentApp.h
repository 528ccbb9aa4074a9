#pragma once
// The pupil program with its window: one instance per user (a later start
// brings the running one's main window forward and ends), the data provider
// of this machine, the bridge to the session layer, the main window (hidden
// until the tray icon or a later start shows it) and the tray icon with its
// menu. InitInstance runs the whole life of the program: it returns once the
// main window's loop has ended. Sign-out asks the broker to start the
// program anew.
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/DialogEx.h"
#include "bridge/IStudentBridge.h"
#include "uikit/OmbrixMenu.h"
#include "uikit/OmbrixWinApp.h"
#include "uikit/ShellNotifyIconWnd.h"
#include "student_app/StudentBridgeAccess.h"

namespace ombrix::student_app {

class CStudentSettings;

class COmbrixStudentApp : public ombrix::uikit::COmbrixWinApp, public IStudentBridgeSource {
public:
    // The claim every start of the program makes, per user.
    static constexpr const char* kInstanceName = "{56DDE5D6-2DA1-4E69-B29F-8CE004ECF28F}";
    // The main window's class: a later start looks for it.
    static constexpr const char* kMainWindowClass = "[Ombrix] STUDENT MAIN WINDOW";
    static constexpr std::uint32_t kMainDialog = 102;
    static constexpr std::uint32_t kTitleFormat = 131;
    static constexpr std::uint32_t kStartFailure = 135;
    static constexpr std::uint32_t kTrayMenu = 130;
    static constexpr std::uint32_t kAppIcon = 111;
    // The class the desktop groups the program's windows by (WM_CLASS).
    static constexpr const char* kWindowClassHint = "OmbrixStudent";
    static constexpr std::uint32_t kProductName = 666;
    static constexpr std::uint32_t kEditionName = 667;
    // The broker's sign-out request; its payload is this process's id.
    static constexpr std::uint32_t kSignOutRequest = 12;

    COmbrixStudentApp();
    ~COmbrixStudentApp() override;
    COmbrixStudentApp(const COmbrixStudentApp&) = delete;
    COmbrixStudentApp& operator=(const COmbrixStudentApp&) = delete;

    // The pupil program's application object, or null.
    static COmbrixStudentApp* GetStudentApp();

    // Start-up and the program's life; false always (nothing runs after it
    // but ExitInstance).
    bool InitInstance() override;
    int ExitInstance() override;
    bool CreateSettings() override;
    ombrix::wstring GetApplicationId() override;
    void SignOut() override;
    std::uint32_t GetAppResourceId() override { return 144; }
    std::shared_ptr<ombrix::uikit::IOmbrixAppSettings> GetSettings() override;

    // What every window of the program reaches the bridge and the data
    // provider through; empty when there is none.
    std::shared_ptr<ombrix::bridge::IStudentBridge> GetBridge() override { return m_spBridge; }
    std::shared_ptr<CStudentSettings> GetStudentSettings() const { return m_spSettings; }

    // The main window's class, registered once per process.
    static bool RegisterClassW();
    // The title: string 131 filled with the product and the edition, in
    // upper case.
    ombrix::wstring MainWindowTitle() const;

    // The main window while the program runs, else null.
    ombrix::uikit::CDialogEx* GetMainWnd() const { return m_pMainWnd; }
    ombrix::uikit::CShellNotifyIconWnd& GetTrayIcon() { return m_wndTrayIcon; }

protected:
    // The main window, not yet created (tests put another).
    virtual std::unique_ptr<ombrix::uikit::CDialogEx> MakeMainDialog();
    virtual std::shared_ptr<ombrix::bridge::IStudentBridge> MakeBridge();
    // Called once the main window is up and hidden, before its loop runs.
    virtual void OnMainWindowReady() {}

private:
    ombrix::uikit::CShellNotifyIconWnd m_wndTrayIcon;
    ombrix::uikit::CMenu m_menuTray;
    std::shared_ptr<ombrix::bridge::IStudentBridge> m_spBridge;
    std::shared_ptr<CStudentSettings> m_spSettings;
    ombrix::uikit::CDialogEx* m_pMainWnd = nullptr;
};

}  // namespace ombrix::student_app
