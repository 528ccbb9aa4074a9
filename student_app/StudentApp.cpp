#include "student_app/COmbrixStudentApp.h"

#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include "pipes/CClientNamedPipe.h"
#include "uikit/CGdiplusWrapper.h"
#include "student_app/CStudentSettings.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "student_app/OmbrixStudentDlg.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::platform::base::IsSurrogate;
using ombrix::platform::window::SetIdentityIcon;
using ombrix::platform::window::SetWindowIdentity;
using ombrix::platform::window::WindowIdentity;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::IOmbrixAppSettings;
using ombrix::uikit::MessageBox;
using ombrix::uikit::kMbOk;
using namespace ombrix;
using ombrix::pipes::CClientNamedPipe;
using ombrix::bridge::CreateStudentBridge;
using ombrix::bridge::IStudentBridge;

namespace ombrix::student_app {

namespace {

// The deployment's identifier of the program.
constexpr char16_t kApplicationId[] = u"5d0f3c9e-8a41-4b6f-9e2d-7c1a6b3f0e84";

wchar UpperCase(wchar c)
{
    if (c >= u'a' && c <= u'z') {
        return static_cast<wchar>(c - u'a' + u'A');
    }
    if (c < 0x80 || IsSurrogate(c)) {
        return c;
    }
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) {
        return c;
    }
    const wint_t upper = towupper_l(static_cast<wint_t>(c), utf8);
    // Only a letter that stays one UTF-16 unit changes.
    return upper <= 0xFFFF && !IsSurrogate(upper) ? static_cast<wchar>(upper) : c;
}

}  // namespace

COmbrixStudentApp::COmbrixStudentApp() = default;

COmbrixStudentApp::~COmbrixStudentApp() = default;

COmbrixStudentApp* COmbrixStudentApp::GetStudentApp()
{
    return dynamic_cast<COmbrixStudentApp*>(COmbrixWinApp::GetApp());
}

bool COmbrixStudentApp::CreateSettings()
{
    m_spSettings = std::make_shared<CStudentSettings>();
    return m_spSettings != nullptr;
}

std::shared_ptr<IOmbrixAppSettings> COmbrixStudentApp::GetSettings()
{
    return m_spSettings;
}

wstring COmbrixStudentApp::GetApplicationId()
{
    return kApplicationId;
}

std::unique_ptr<CDialogEx> COmbrixStudentApp::MakeMainDialog()
{
    return std::make_unique<COmbrixStudentDlg>();
}

std::shared_ptr<IStudentBridge> COmbrixStudentApp::MakeBridge()
{
    return CreateStudentBridge();
}

bool COmbrixStudentApp::RegisterClassW()
{
    // The dialogs' own class under the name a later start looks for.
    static const bool registered = RegisterWindowClass(WindowClass{kMainWindowClass, PointerShape::Arrow, false, 0});
    return registered;
}

wstring COmbrixStudentApp::MainWindowTitle() const
{
    wstring title;
    if (!ombrix::platform::resources::CResourceChain::Process().FormatString(
            kTitleFormat, {LoadBrandedString(kProductName), LoadBrandedString(kEditionName)}, title)) {
        return wstring();
    }
    for (wchar& c : title) {
        c = UpperCase(c);
    }
    return title;
}

bool COmbrixStudentApp::InitInstance()
{
    try {
        if (FindPrevInstance(kInstanceName, kMainWindowClass)) {
            return false;
        }
        if (!COmbrixWinApp::InitInstance()) {
            return false;
        }
        // Without a language bundle the resources are the program's own, which
        // hold no window: only the text that says so.
        const ombrix::platform::resources::BundlePtr handle =
            ombrix::platform::resources::CResourceChain::Process().GetResourceHandle();
        if (!handle || handle == ombrix::platform::resources::CResourceChain::Process().GetApplication()) {
            wstring text;
            ombrix::platform::resources::CResourceChain::Process().LoadString(kStartFailure, text);
            MessageBox(nullptr, text, LoadBrandedString(kProductName), kMbOk);
            StartFailed("no language bundle beside the program in " + GetApplicationPath(false));
            return false;
        }
        OMBRIX_LOG(4, "Version " << (m_spSettings ? m_spSettings->GetAppVersion() : std::string()));

        m_spBridge = MakeBridge();
        RegisterClassW();

        std::unique_ptr<CGdiplusWrapper> icon = std::make_unique<CGdiplusWrapper>();
        if (!icon->LoadBitmapFromResource(
                kAppIcon, ombrix::platform::resources::CResourceChain::Process().GetApplication(), "ICON")) {
            icon.reset();
        }
        // Every window of the program, the features' too, shows as the
        // program's on the desktop.
        WindowIdentity identity;
        identity.className = kWindowClassHint;
        if (icon) {
            SetIdentityIcon(identity, icon->GetSurface());
        }
        SetWindowIdentity(std::move(identity));

        std::unique_ptr<CDialogEx> dialog = MakeMainDialog();
        if (dialog) {
            // The class a later start looks for.
            dialog->SetWindowClassName(kMainWindowClass);
        }
        if (!dialog || !dialog->Create(nullptr)) {
            StartFailed("the main window could not be made");
            return false;
        }
        dialog->SetWindowText(MainWindowTitle());
        m_pMainWnd = dialog.get();

        if (!m_menuTray.LoadMenu(ombrix::platform::resources::ResourceId(kTrayMenu))) {
            OMBRIX_LOG(3, "COmbrixStudentApp::InitInstance - no tray menu");
        }
        if (!m_wndTrayIcon.Create(icon.get(), &m_menuTray, m_pMainWnd, "OmbrixStudent", MainWindowTitle())) {
            OMBRIX_LOG(3, "COmbrixStudentApp::InitInstance - the tray icon could not be added");
        }

        dialog->ShowWindow(kSwHide);
        OnMainWindowReady();
        dialog->RunModalLoop();

        // The session ends while its window still takes the features' stop
        // messages: a window already gone would make each a failed post.
        if (m_spBridge) {
            m_spBridge->Stop();
        }
        m_wndTrayIcon.DeleteNotifyIcon();
        m_wndTrayIcon.DestroyWindow();
        m_pMainWnd = nullptr;
        if (dialog->GetSafeHwnd() != 0) {
            dialog->DestroyWindow();
        }
        return false;
    }
    OMBRIX_CATCH_ALL(m_pMainWnd = nullptr; StartFailed("ended on an unexpected error"); return false;)
}

int COmbrixStudentApp::ExitInstance()
{
    if (m_spBridge) {
        m_spBridge->Stop();
    }
    m_spBridge.reset();
    m_spSettings.reset();
    return COmbrixWinApp::ExitInstance();
}

void COmbrixStudentApp::SignOut()
{
    COmbrixWinApp::SignOut();
    // The broker ends this process and starts the program again; it believes
    // the id only when it is this process's own.
    std::uint32_t processId = static_cast<std::uint32_t>(::getpid());
    std::uint8_t payload[sizeof processId];
    for (std::size_t i = 0; i < sizeof payload; ++i) {
        payload[i] = static_cast<std::uint8_t>(processId >> (8 * i));
    }
    CClientNamedPipe pipe(u"S", nullptr, 512, 512);
    std::uint32_t reply = 0;
    const std::uint32_t error = pipe.SendMessageW(kSignOutRequest, sizeof payload, payload, reply);
    if (error != 0 || reply != 0) {
        OMBRIX_LOG(3, "COmbrixStudentApp::SignOut - send pipe message failed with error "
                          << error << " [remote error code = " << reply << " ]");
    }
}

}  // namespace ombrix::student_app
