#pragma once
// The pupil program's main window, hidden until the tray icon shows it. The
// bridge posts the session's events to it: classrooms seen and gone, the
// join's progress (the join-code panel gives way to the joined class's row,
// and back), the teacher's attention screen and demo, web addresses, a
// dismissal or a failed join. It also shows the pupil's nickname with its
// in-place edit, and tells the pupil of joins and leaves by notifications.
//
// Everything here runs on the user-interface thread. Payloads posted with
// the bridge's messages belong to this window once they arrive and are freed
// on every path; the display features run on threads of their own and are
// only started, fed and closed from here.
#include <cstdint>
#include <memory>
#include <string>

#include "student_app/AuthenticationInfoDlg.h"
#include "display_features/CAttentionDisplayFeature.h"
#include "student_app/ClassroomContainerDlg.h"
#include "display_features/CDemoDisplayFeature.h"
#include "uikit/DialogEx.h"
#include "student_app/EnterCodeDlg.h"
#include "session/contracts/IStudentDataRequest.h"
#include "platform/tray/OmbrixTrayIcon.h"
#include "platform/trayshutdown/OmbrixTrayShutdown.h"
#include "platform/shell/OmbrixWebAddressOpener.h"
#include "student_app/StudentAboutDlg.h"
#include "uikit/controls/SplitEdit.h"
#include "uikit/controls/TextCtrl.h"

namespace ombrix::student_app {

class CStudentSettings;

// Template, control, string and picture ids of the main window, and its sizes.
namespace maindlg {
constexpr std::uint32_t kTemplate = 102;
constexpr std::uint32_t kLogo = 1005;
constexpr std::uint32_t kClassesTitle = 1007;
constexpr std::uint32_t kClassesHint = 1004;
constexpr std::uint32_t kNickname = 1006;
constexpr std::uint32_t kNicknameEdit = 1013;
constexpr std::uint32_t kAboutCommand = 40002;
constexpr std::uint32_t kAppIcon = 111;
constexpr std::uint32_t kLogoIcon = 136;
constexpr std::uint32_t kAttentionPicture = 137;
constexpr std::uint32_t kTitleFormat = 131;     // product, edition
constexpr std::uint32_t kJoinFailed = 133;
constexpr std::uint32_t kDismissed = 136;
constexpr std::uint32_t kJoinedFormat = 137;    // the class's name, always an argument
constexpr std::uint32_t kLeft = 138;
constexpr std::uint32_t kAttentionTitle = 139;
constexpr std::uint32_t kAttentionText = 140;
constexpr std::uint32_t kReconnectingFormat = 160;    // the class's name: the row's label meanwhile
constexpr std::uint32_t kConnectionLostFormat = 161;  // the class's name: it is being restored
constexpr std::uint32_t kConnectionGone = 162;
constexpr std::uint32_t kClassClosed = 163;
constexpr std::uint32_t kProductName = 666;
constexpr std::uint32_t kEdition = 667;
constexpr const char* kWindowClass = "[Ombrix] STUDENT MAIN WINDOW";
constexpr const char* kNotificationsAppId = "Ombrix Student";
// The window is exactly this wide, and between these heights (at 96 DPI).
constexpr int kMinTrackWidth = 450;
constexpr int kMinTrackHeight = 467;
constexpr int kMaxTrackWidth = 450;
constexpr int kMaxTrackHeight = 1000;
// The joined row and the join-code panel sit this far above the list's title.
constexpr int kUpperGap = 13;
constexpr ColorRef kBackground = 0x352A20;
constexpr ColorRef kEditBack = 0xFFFFFF;
constexpr ColorRef kEditText = 0x69686B;
constexpr ColorRef kNicknameColor = 0xFFFFFF;
constexpr ColorRef kPencilColor = 0x69686B;
constexpr std::size_t kNicknameLimit = 40;
}  // namespace maindlg

class COmbrixStudentDlg : public ombrix::uikit::CDialogEx {
public:
    explicit COmbrixStudentDlg(ombrix::platform::window::CWindow* parent = nullptr);
    ~COmbrixStudentDlg() override;

    // The program runs in RunModalLoop until the window ends it: closed
    // (but in startup mode 3), the service stopped, signed out.
    bool IsLoopEnded() const { return m_bLoopEnded; }
    int GetLoopResult() const { return m_nLoopResult; }

    // The registered message the service's stop arrives as.
    static std::uint32_t GetShutdownMessage();

    // Web addresses from the teacher are opened through this (tests record).
    void SetWebAddressOpener(std::unique_ptr<ombrix::platform::shell::CWebAddressOpener> opener);

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

    // The two layout steps several handlers take.
    void ShowCodePanel(bool show);
    void LayoutClassListControls(int reservedHeight);

    // The nickname shown: the stored one, else the user's name.
    static wstring GetDisplayNickname(ombrix::contracts::IStudentDataRequest& settings);
    void SetNicknameText(const wstring& name);
    void ShowNicknameEdit(bool edit);

    bool InitToastNotification();
    bool DisplayToastNotification(const wstring& text);

    // What tests look at.
    const std::shared_ptr<ombrix::display_features::CAttentionDisplayFeature>& GetAttentionFeature() const { return m_spAttentionFeature; }
    const std::shared_ptr<ombrix::display_features::CDemoDisplayFeature>& GetDemoFeature() const { return m_spDemoFeature; }
    bool IsConnectPending() const { return m_bConnectPending; }
    ombrix::uikit::controls::CTextCtrl& GetNicknameControl() { return m_ctrlNickname; }
    ombrix::uikit::controls::CInPlaceEditCtrl& GetNicknameEdit() { return m_editNickname; }
    CEnterCodeDlg& GetCodePanel() { return m_dlgEnterCode; }
    CClassroomContainerDlg& GetClassList() { return m_dlgClassroomContainer; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;
    void OnSize(int width, int height) override;

    // The features this window starts; tests put their own in.
    virtual std::shared_ptr<ombrix::display_features::CAttentionDisplayFeature> MakeAttentionFeature(const wstring& line1,
                                                                           const wstring& line2);
    virtual std::shared_ptr<ombrix::display_features::CDemoDisplayFeature> MakeDemoFeature(bool exclusive);
    // Where the broker's channel for the service's stop is listened on: the
    // user's run-time folder.
    virtual std::string ShutdownChannelPath() const;

private:
    // The bridge's messages and the controls'.
    LResult OnServiceShutdown();
    LResult OnClassroomConnectRequested();
    LResult OnClassroomConnected();
    LResult OnClassroomConnecting(WParam wParam);
    LResult OnClassroomDisconnected(WParam wParam);
    LResult OnStudentDismissed();
    LResult OnClassroomAvailable(LParam lParam);
    LResult OnClassroomUnavailable(WParam wParam, LParam lParam);
    LResult OnEditNickname();
    LResult OnEditSetText();
    LResult OnEditCancel();
    LResult OnURLReceived(LParam lParam);
    LResult OnSignOut();
    LResult OnAttentionStart();
    LResult OnAttentionStop();
    LResult OnDemoStart(WParam wParam);
    LResult OnDemoStop();
    LResult OnDemoCursorPos(WParam wParam, LParam lParam);
    LResult OnDemoFrame(LParam lParam);
    LResult OnDisplayMessage(WParam wParam);
    void OnAbout();

    void InitNicknameControl(ombrix::contracts::IStudentDataRequest& settings);
    // The class list (hidden) and the join-code panel below the logo.
    bool CreatePanels();
    // The broker's channel for the service's stop; it alone ends the program that way.
    void ListenForServiceShutdown();
    void OnShutdownChannel();
    // The base dialog's cancel: the loop ends, and with it the program.
    void EndLoop(int result);
    wstring Title() const;
    std::shared_ptr<ombrix::contracts::IStudentDataRequest> StudentSettings() const;

    bool m_bConnectPending = false;
    CClassroomContainerDlg m_dlgClassroomContainer;
    CPictureStatic m_stcLogo;
    ombrix::platform::window::CWindow* m_stcClassesTitle = nullptr;
    ombrix::platform::window::CWindow* m_stcClassesHint = nullptr;
    ombrix::uikit::controls::CTextCtrl m_ctrlNickname;
    ombrix::uikit::controls::CInPlaceEditCtrl m_editNickname;
    CEnterCodeDlg m_dlgEnterCode;
    CAuthenticationInfoDlg m_dlgAuthenticationInfo;
    std::shared_ptr<ombrix::display_features::CAttentionDisplayFeature> m_spAttentionFeature;
    std::shared_ptr<ombrix::display_features::CDemoDisplayFeature> m_spDemoFeature;
    std::unique_ptr<ombrix::platform::tray::INotifier> m_spToastNotification;
    wstring m_strToastTitle;
    std::string m_strToastImagePath;
    std::unique_ptr<ombrix::platform::shell::CWebAddressOpener> m_spWebOpener;
    ombrix::platform::trayshutdown::CTrayShutdownListener m_shutdownListener;
    int m_nShutdownFd = -1;
    bool m_bShutdownReceived = false;
    bool m_bLoopEnded = false;
    int m_nLoopResult = 0;
};

}  // namespace ombrix::student_app
