/*
 * Runs the pupil's main window with its classroom list, code panel, nickname and notices. Start-up
 * creates the panels and then starts the bridge with the window's handle; news of the session
 * comes back as window messages, which WindowProc passes to one handler each. A join takes a row
 * out of the list and shows it in the window itself, and a disconnect destroys that row. The flag
 * m_bConnectPending, set by a connect request, keeps those handlers from switching the code panel
 * in between. Closing, signing out and a stop from the service all end in EndLoop, though closing
 * may just hide the window.
 */
#include "student_app/OmbrixStudentDlg.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "settings/CStudentRegSettings.h"
#include "session/repository/IOmbrixEntity.h"
#include "session/messages/IOmbrixImage.h"
#include "appmessages/OmbrixAppMessages.h"
#include "session/messages/OmbrixChangedFrame.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "student_app/OmbrixTrayWebOpener.h"
#include "common/OmbrixUtilsHelpers.h"
#include "uikit/OmbrixWinApp.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "student_app/StudentBranding.h"
#include "student_app/StudentBridgeAccess.h"

using namespace ombrix::appmessages;
using ombrix::bridge::IStudentBridge;
using ombrix::common::GetModuleFileInfo;
using ombrix::contracts::IStudentDataRequest;
using ombrix::display_features::CAttentionDisplayFeature;
using ombrix::display_features::CDemoDisplayFeature;
using ombrix::platform::base::ReplaceIllFormedUtf16;
using ombrix::platform::base::TrimSpaces;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::logging::LoggedText;
using ombrix::platform::window::CWindow;
using ombrix::settings::CStudentRegSettings;
using ombrix::settings::StartupMode;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::DialogControlKind;
using ombrix::uikit::MessageBox;
using ombrix::uikit::RegisterDialogControlKind;
using ombrix::uikit::controls::CInPlaceEditCtrl;
using ombrix::uikit::controls::CTextCtrl;
using ombrix::uikit::controls::TextRange;
using ombrix::uikit::controls::Trimming;
using ombrix::uikit::controls::TrimmingGranularity;
using ombrix::uikit::controls::WordWrapping;
using ombrix::uikit::controls::kFontWeightNormal;
using ombrix::uikit::kIdCancel;
using ombrix::uikit::kMbIconInformation;
using ombrix::uikit::kMbOk;

using ombrix::repository::IOmbrixEntityClassroom;

using ombrix::messages::IOmbrixImage;
using ombrix::messages::OmbrixChangedFrame;

namespace ombrix::student_app {

namespace {

// How long the service's stop may take to arrive once its sender knocked.
constexpr std::chrono::milliseconds kShutdownReceiveWait{500};

// A branded text: the branding's, else the program's own.
wstring Branded(std::uint32_t id)
{
    wstring text;
    if (const COmbrixWinApp* app = COmbrixWinApp::GetApp()) {
        text = app->LoadBrandedString(id);
    }
    // Also reached when there is no application object, so the text does not depend on branding
    // being loaded.
    if (text.empty()) {
        ombrix::platform::resources::CResourceChain::Process().LoadString(id, text);
    }
    return text;
}

wstring Text(std::uint32_t id)
{
    wstring text;
    ombrix::platform::resources::CResourceChain::Process().LoadString(id, text);
    return text;
}

wstring Formatted(std::uint32_t id, const std::vector<ombrix::platform::resources::FormatArg>& args)
{
    wstring text;
    ombrix::platform::resources::CResourceChain::Process().FormatString(id, args, text);
    return text;
}

// The template's kinds this window binds controls of its own to.
void RegisterControlKinds()
{
    // The kinds go into a registry shared by the process, so they are registered once however many
    // of these windows are made.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDialogControlKind(
            "textctrl", DialogControlKind{[] { return std::make_unique<CTextCtrl>(); },
                                          [](CWindow& control, const ombrix::platform::resources::DialogControl& entry,
                                             std::uint32_t style, const Rect& rect, CWindow& dialog) {
                                              // A control of another type, or one whose window
                                              // cannot be created, makes this return false instead
                                              // of being used as a text control.
                                              auto* text = dynamic_cast<CTextCtrl*>(&control);
                                              return text && text->Create(style, rect, &dialog, entry.id);
                                          }});
        RegisterDialogControlKind(
            "inplaceedit",
            DialogControlKind{[] { return std::make_unique<CInPlaceEditCtrl>(); },
                              [](CWindow& control, const ombrix::platform::resources::DialogControl& entry,
                                 std::uint32_t style, const Rect& rect, CWindow& dialog) {
                                  // The same check as for the text control: a wrong type gives
                                  // false and no window.
                                  auto* edit = dynamic_cast<CInPlaceEditCtrl*>(&control);
                                  return edit && edit->Create(style, rect, &dialog, entry.id);
                              }});
    });
}

// The program's picture beside it: its own name with ".png" (in place of an
// extension ".exe", where it has one).
std::string PictureBeside(const wstring& folder, const wstring& file)
{
    const std::string exe = ".exe";
    std::string name = Utf16ToUtf8(file);
    // The comparison is strict, so a file called just ".exe" keeps its name and does not end up
    // empty. "student.exe" is cut to "student", while "student" stays as it is.
    if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.resize(name.size() - exe.size());
    }
    std::string dir = Utf16ToUtf8(folder);
    // Adds the slash where it is needed: "/opt/app" and "student" give "/opt/app/student.png". An
    // empty folder gives a relative path instead of one at the root.
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir + name + ".png";
}

// Starts a display feature unless one of its kind already shows.
template <class Feature, class Make>
void StartFeature(std::shared_ptr<Feature>& running, Make make)
{
    // A second start while the feature shows is ignored, and the first one stays with the settings
    // it began with.
    if (running) {
        return;
    }
    // Kept once Begin has returned. If make gives null, or Begin throws, the pointer stays empty
    // and a later start can try again.
    if (std::shared_ptr<Feature> feature = make()) {
        feature->Begin(0, 0);
        running = std::move(feature);
    }
}

template <class Feature>
void CloseFeature(std::shared_ptr<Feature>& running)
{
    // An empty pointer is left alone, so a stop without a start does nothing, and the destructor
    // can call this after a stop.
    if (running) {
        running->CloseFeature();
        running.reset();
    }
}

// What the pupil is told of a class that ended, by why it ended; the
// dismissal's text is its message box's.
std::uint32_t LeftClassText(WParam reason)
{
    switch (reason) {
    case kClassroomRemovedByTeacher:
        return maindlg::kDismissed;
    case kClassroomClosedByTeacher:
        return maindlg::kClassClosed;
    case kClassroomConnectionLost:
        return maindlg::kConnectionGone;
    case kClassroomJoinFailed:
        return maindlg::kJoinFailed;
    // Any other reason gets the neutral text, so a value this window does not know still gives the
    // pupil a notice.
    default:
        return maindlg::kLeft;
    }
}

// A rectangle of a child in its parent's client area.
Rect RectInParent(const CWindow& child)
{
    const Rect r = child.GetWindowRect();
    const CWindow* parent = child.GetParent();
    // With the parent's client area at (100, 50) on the screen, a child at (110, 80) comes out at
    // (10, 30). MoveWindow expects such coordinates for a child. Without a parent the screen
    // coordinates are returned unchanged.
    const Point origin = parent ? parent->ClientToScreen(Point{0, 0}) : Point{0, 0};
    return Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
}

}  // namespace

COmbrixStudentDlg::COmbrixStudentDlg(CWindow* parent)
    : CDialogEx(maindlg::kTemplate, parent),
      m_dlgClassroomContainer(this),
      m_dlgEnterCode(this),
      m_dlgAuthenticationInfo(this),
      m_spWebOpener(MakeTrayWebOpener())
{
    // Has to come before the dialog is created, because its template names these kinds.
    RegisterControlKinds();
    SetWindowClassName(maindlg::kWindowClass);
}

COmbrixStudentDlg::~COmbrixStudentDlg()
{
    // The features are windows of their own and are closed first, while this window still exists.
    CloseFeature(m_spAttentionFeature);
    CloseFeature(m_spDemoFeature);
    if (m_nShutdownFd >= 0) {
        // Taken out of the loop before the listener closes it; otherwise the loop would go on
        // polling a number that is closed or already used for something else.
        RemoveLoopDescriptor(m_nShutdownFd);
        m_nShutdownFd = -1;
    }
    m_shutdownListener.Close();
    m_spToastNotification.reset();
    // The children go while every object that holds one still exists.
    DestroyWindow();
}

std::uint32_t COmbrixStudentDlg::GetShutdownMessage()
{
    // Registered at the first call and then reused, so posting and comparing work with the same
    // number.
    static const std::uint32_t message = RegisterWindowMessage(ombrix::platform::trayshutdown::kTrayShutdownMessage);
    return message;
}

void COmbrixStudentDlg::SetWebAddressOpener(std::unique_ptr<ombrix::platform::shell::CWebAddressOpener> opener)
{
    m_spWebOpener = std::move(opener);
}

void COmbrixStudentDlg::EndLoop(int result)
{
    m_nLoopResult = result;
    m_bLoopEnded = true;
    // Calls the base class and not this class's own OnCancel, which may hide the window instead of
    // ending. That is how signing out and the service's stop end the program in every startup
    // mode.
    CDialogEx::OnCancel();
}

std::shared_ptr<IStudentDataRequest> COmbrixStudentDlg::StudentSettings() const
{
    COmbrixWinApp* app = COmbrixWinApp::GetApp();
    // Null without an application, without settings, or when the settings do not implement this
    // interface. Callers have to test the result.
    return app ? std::dynamic_pointer_cast<IStudentDataRequest>(app->GetSettings()) : nullptr;
}

wstring COmbrixStudentDlg::Title() const
{
    return Formatted(maindlg::kTitleFormat, {Branded(maindlg::kProductName), Branded(maindlg::kEdition)});
}

// ---- start-up ------------------------------------------------------------------------

CWindow* COmbrixStudentDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    // Hands out the controls that are members of this window, so that the template's entries use
    // them; they stay owned by the window. The other ids give null, and the title and the hint are
    // fetched later with GetDlgItem.
    switch (control.id) {
    case maindlg::kLogo:
        return &m_stcLogo;
    case maindlg::kNickname:
        return &m_ctrlNickname;
    case maindlg::kNicknameEdit:
        return &m_editNickname;
    default:
        return nullptr;
    }
}

bool COmbrixStudentDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // Notices are an extra: the window goes on without them. Missing settings, panels or a bridge
    // that does not start make this method return false instead.
    if (!InitToastNotification()) {
        OMBRIX_LOG(2, "COmbrixStudentDlg::OnInitDialog - failed to init toast notification object.");
    }
    // The window's own icon is the program's, which every window of it carries.
    const Rect logo = m_stcLogo.GetClientRect();
    m_stcLogo.SetPicture(BrandedIcon(maindlg::kLogoIcon, logo.Width(), logo.Height()));
    m_stcClassesTitle = GetDlgItem(maindlg::kClassesTitle);
    m_stcClassesHint = GetDlgItem(maindlg::kClassesHint);
    ListenForServiceShutdown();

    const std::shared_ptr<IStudentDataRequest> settings = StudentSettings();
    if (!settings) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - invalid spStudentSettings");
        return false;
    }
    // GetDlgItem may have found nothing, so the title and the hint are tested for null wherever
    // they are used.
    if (m_stcClassesTitle) {
        m_stcClassesTitle->SetFont(ScaledFont("Segoe UI", -12, true));
    }
    const LogFont nickname = ScaledFont("Segoe UI", 20);
    m_ctrlNickname.SetFont(nickname);
    m_editNickname.SetFont(nickname);
    InitNicknameControl(*settings);
    if (!CreatePanels()) {
        return false;
    }

    const std::shared_ptr<IStudentBridge> bridge = GetBridge();
    if (!bridge) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - invalid spBridge");
        return false;
    }
    // Comes after the panels, because the bridge is given this window's handle and the handlers of
    // its messages work on the list and the code panel.
    if (!bridge->Start(GetSafeHwnd(), settings)) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - failed to start student bridge.");
        return false;
    }
    bridge->RecordHitEvent(u"MainWindow", u"StartStudentApplication");
    COmbrixWinApp* app = COmbrixWinApp::GetApp();
    if (!app || !app->GetSettings()) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - invalid spBaseSettings");
        return false;
    }
    return true;
}

bool COmbrixStudentDlg::CreatePanels()
{
    if (!m_dlgClassroomContainer.CreateChild(*this)) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - failed to create ContainerDlg " << errno);
        return false;
    }
    // These are hidden but still take part in the layout: the places of the code panel and of the
    // joined row are worked out from the title's rectangle.
    for (CWindow* hidden : {m_stcClassesTitle, m_stcClassesHint, static_cast<CWindow*>(&m_dlgClassroomContainer)}) {
        if (hidden) {
            hidden->ShowWindow(kSwHide);
        }
    }
    if (!m_dlgEnterCode.CreateChild(*this)) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnInitDialog - failed to create EnterCodeDlg " << errno);
        return false;
    }
    // A new window starts outside a classroom, so the code panel is what the pupil sees first.
    ShowCodePanel(true);
    return true;
}

// ---- layout ------------------------------------------------------------------------

void COmbrixStudentDlg::ShowCodePanel(bool show)
{
    // Before CreatePanels has made the panel there is nothing to place.
    if (m_dlgEnterCode.GetSafeHwnd() == 0) {
        return;
    }
    if (!show) {
        m_dlgEnterCode.ShowWindow(kSwHide);
        // Gives the panel's space back. A caller that wants to put a row there must reserve its
        // height after this call, or this layout would undo it.
        LayoutClassListControls(0);
        return;
    }
    const int height = m_dlgEnterCode.GetHeight();
    // The layout runs first, since the title's new top decides where the panel goes.
    LayoutClassListControls(height);
    const int gap = Scaled(maindlg::kUpperGap);
    // With a title top of 300, a height of 200 and a gap of 10 the panel reaches from 90 to 290.
    // Without a title the substitute value puts the panel's top at 0.
    const int titleTop = m_stcClassesTitle ? RectInParent(*m_stcClassesTitle).top : height + gap;
    m_dlgEnterCode.MoveWindow(Rect{0, titleTop - height - gap, GetWindowRect().Width(), titleTop - gap});
    m_dlgEnterCode.ShowWindow(kSwShow);
}

void COmbrixStudentDlg::LayoutClassListControls(int reservedHeight)
{
    // The title, the hint and the logo are all needed to work out the positions. If one is
    // missing, everything stays where it is.
    if (!m_stcClassesTitle || !m_stcClassesHint || m_stcLogo.GetSafeHwnd() == 0) {
        return;
    }
    const Rect logo = RectInParent(m_stcLogo);
    Rect title = RectInParent(*m_stcClassesTitle);
    // Stacks the parts downwards from the logo. With the logo's bottom at 80, a scaled 20 of 20
    // and 200 reserved, the title starts at 300. The title and the hint keep their sizes and take
    // the logo's left edge.
    const int titleTop = logo.bottom + Scaled(20) + reservedHeight;
    title = Rect{logo.left, titleTop, logo.left + title.Width(), titleTop + title.Height()};
    m_stcClassesTitle->MoveWindow(title);
    Rect hint = RectInParent(*m_stcClassesHint);
    const int hintTop = title.bottom + Scaled(1);
    hint = Rect{logo.left, hintTop, logo.left + hint.Width(), hintTop + hint.Height()};
    m_stcClassesHint->MoveWindow(hint);
    if (m_dlgClassroomContainer.GetSafeHwnd() != 0) {
        const Rect client = GetClientRect();
        // Clearing the lowest bit rounds the top down to an even number, so 347 becomes 346.
        const int top = (hint.bottom + Scaled(4)) & ~1;
        // In a window too low for the list, max gives it a height of zero instead of a bottom
        // above its top.
        m_dlgClassroomContainer.MoveWindow(Rect{0, top, client.right, std::max(top, client.bottom)});
    }
}

void COmbrixStudentDlg::OnSize(int width, int height)
{
    // The list follows the window's size; its top stays where the layout put it.
    if (m_dlgClassroomContainer.GetSafeHwnd() != 0) {
        const Rect list = RectInParent(m_dlgClassroomContainer);
        m_dlgClassroomContainer.MoveWindow(Rect{0, list.top, width, std::max(list.top, height)});
    }
}

// ---- the message map -------------------------------------------------------------------

LResult COmbrixStudentDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    // The number is known at run time only, so it cannot be a case label below. The test against 0
    // keeps an ordinary message 0 from being taken for a stop when the registration gave no
    // number.
    if (message == GetShutdownMessage() && message != 0) {
        return OnServiceShutdown();
    }
    switch (message) {
    case kWmGetMinMaxInfo:
        if (auto* info = reinterpret_cast<MinMaxInfo*>(lParam)) {
            // The limits are scaled, so that the window keeps the same apparent range on a display
            // with another scale.
            info->minTrackSize = Size{Scaled(maindlg::kMinTrackWidth), Scaled(maindlg::kMinTrackHeight)};
            info->maxTrackSize = Size{Scaled(maindlg::kMaxTrackWidth), Scaled(maindlg::kMaxTrackHeight)};
        }
        return 0;
    case kWmSysCommand:
        // The window manager's minimise too: the window goes to the tray.
        if (SysCommandOf(wParam) == kScMinimize) {
            ShowWindow(kSwHide);
            return 0;
        }
        // Other system commands go on to the base class.
        break;
    case WM_CLASSROOM_CONNECT_REQUESTED:
        return OnClassroomConnectRequested();
    case WM_CLASSROOM_CONNECTED:
        return OnClassroomConnected();
    case WM_CLASSROOM_CONNECTING:
        return OnClassroomConnecting(wParam);
    case WM_CLASSROOM_DISCONNECTED:
        return OnClassroomDisconnected(wParam);
    case WM_STUDENT_DISMISSED:
        return OnStudentDismissed();
    case WM_CLASSROOM_AVAILABLE:
        return OnClassroomAvailable(lParam);
    case WM_CLASSROOM_UNAVAILABLE:
        return OnClassroomUnavailable(wParam, lParam);
    case WM_EDIT_NICKNAME:
        return OnEditNickname();
    case WM_EDIT_SET_TEXT:
        return OnEditSetText();
    case WM_EDIT_CANCEL:
        return OnEditCancel();
    case WM_URL_RECEIVED:
        return OnURLReceived(lParam);
    case WM_SIGN_OUT:
        return OnSignOut();
    case WM_ATTENTION_START:
        return OnAttentionStart();
    case WM_ATTENTION_STOP:
        return OnAttentionStop();
    case WM_DEMO_START:
        return OnDemoStart(wParam);
    case WM_DEMO_STOP:
        return OnDemoStop();
    case WM_DEMO_CURSOR_POS:
        return OnDemoCursorPos(wParam, lParam);
    case WM_DEMO_FRAME:
        return OnDemoFrame(lParam);
    case WM_DISPLAY_MESSAGE:
        return OnDisplayMessage(wParam);
    default:
        break;
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

bool COmbrixStudentDlg::OnCommand(WParam wParam, LParam lParam)
{
    // The low 16 bits hold the id and the rest may carry a notification code: 0x00010065 gives
    // 0x65.
    const std::uint32_t id = wParam & 0xFFFF;
    if (id == maindlg::kAboutCommand) {
        OnAbout();
        return true;
    }
    if (id == maindlg::kLogo) {
        return true;  // the logo's notifications mean nothing here
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void COmbrixStudentDlg::OnAbout()
{
    CStudentAboutDlg about;
    about.DoModal();
}

void COmbrixStudentDlg::OnOK()
{
    // Enter never closes the main window.
}

void COmbrixStudentDlg::OnCancel()
{
    const std::shared_ptr<IStudentDataRequest> settings = StudentSettings();
    // This applies to closing by the pupil. With no settings the mode is unknown and the window
    // ends as usual.
    if (settings && settings->GetStartupMode() == static_cast<int>(StartupMode::Always)) {
        // The broker would start the program again at once: it stays, hidden.
        ShowWindow(kSwHide);
        return;
    }
    EndLoop(kIdCancel);
}

bool COmbrixStudentDlg::OnCtlColor(std::uint32_t message, CWindow* control, ColorQuery& colors)
{
    // Looked up at each query with the fixed colour as a fallback, so dialog and static texts
    // share one background.
    const ColorRef background = BrandedColor(u"StudentAppBackground", maindlg::kBackground);
    switch (message) {
    case kWmCtlColorDlg:
        colors.background = background;
        return true;
    case kWmCtlColorEdit:
        colors.text = maindlg::kEditText;
        colors.background = maindlg::kEditBack;
        colors.transparent = true;
        return true;
    case kWmCtlColorStatic:
        colors.text = 0xFFFFFF;
        colors.background = background;
        colors.transparent = true;
        return true;
    // False leaves the colours of other controls to the default handling.
    default:
        return false;
    }
}

// ---- the service's stop and signing out ---------------------------------------------

void COmbrixStudentDlg::ListenForServiceShutdown()
{
    // A descriptor is kept while the listener is open, so a second call does not open the channel
    // again.
    if (m_nShutdownFd >= 0) {
        return;
    }
    const std::string path = ShutdownChannelPath();
    // Failure is logged and nothing more: the window works without this channel but cannot be
    // stopped through it.
    if (const int error = m_shutdownListener.Open(path); error != 0) {
        OMBRIX_LOG(2, "COmbrixStudentDlg::ListenForServiceShutdown - cannot listen at " << path << " : " << error);
        return;
    }
    m_nShutdownFd = m_shutdownListener.Fd();
    // The number is kept in m_nShutdownFd so that the destructor can take it out of the loop
    // again.
    AddLoopDescriptor(m_nShutdownFd, [this] { OnShutdownChannel(); });
}

std::string COmbrixStudentDlg::ShutdownChannelPath() const
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // getenv gives null for a variable that is not set, so an empty string is passed in its place.
    return ombrix::platform::trayshutdown::TrayShutdownPath(runtime ? runtime : "", ::getuid());
}

void COmbrixStudentDlg::OnShutdownChannel()
{
    // Called before every wait too: only a sender that knocked is taken.
    pollfd ready{m_nShutdownFd, POLLIN, 0};
    // A poll with a timeout of 0 returns at once. Receive may wait up to 500 ms, so calling it
    // without this test could hold up each turn of the loop for that long.
    if (m_nShutdownFd < 0 || ::poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) {
        return;
    }
    // The listener is told which user may send the request, and any result but 0 counts as a
    // refusal that leaves the window running.
    const int received =
        m_shutdownListener.Receive(ombrix::platform::localpipe::PipeServerUser(), kShutdownReceiveWait);
    if (received != 0) {
        OMBRIX_LOG(2, "COmbrixStudentDlg::OnShutdownChannel - refused a shutdown request : " << received);
        return;
    }
    // Set before the message is posted, since OnServiceShutdown ignores a message that finds the
    // flag down. Posting lets this callback return before the window ends.
    m_bShutdownReceived = true;
    PostMessage(GetShutdownMessage(), 0, 0);
}

LResult COmbrixStudentDlg::OnServiceShutdown()
{
    // Only the broker's own channel may end the program this way; the
    // message alone, from whoever posted it, does nothing.
    if (!m_bShutdownReceived) {
        OMBRIX_LOG(2, "COmbrixStudentDlg::OnServiceShutdown - ignored: not from the broker's channel");
        return 0;
    }
    // Cleared on use, so one received request allows one stop. The result is 1 for a stop that was
    // carried out and 0 for one that was ignored.
    m_bShutdownReceived = false;
    EndLoop(kIdCancel);
    return 1;
}

LResult COmbrixStudentDlg::OnSignOut()
{
    // Signs out while the window still runs; the loop ends afterwards even when there is no
    // application object.
    if (COmbrixWinApp* app = COmbrixWinApp::GetApp()) {
        app->SignOut();
    }
    EndLoop(kIdCancel);
    return 0;
}

// ---- joining and leaving -------------------------------------------------------------

LResult COmbrixStudentDlg::OnClassroomConnectRequested()
{
    // Stays up until the connecting message has been handled. If the old class's disconnect
    // arrives in between, as on a change from one class to another, the code panel is not brought
    // up for a moment.
    m_bConnectPending = true;
    return 0;
}

LResult COmbrixStudentDlg::OnClassroomConnecting(WParam wParam)
{
    const std::shared_ptr<IStudentBridge> bridge = GetBridge();
    if (!bridge) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnClassroomConnecting - invalid spBridge");
        return 0;
    }
    std::shared_ptr<IOmbrixEntityClassroom> classroom;
    // Asked for while the join is still running, so the name and the kind of the class are known
    // before the connection stands.
    if (!bridge->GetConnectedClassroom(classroom) || !classroom) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnClassroomConnecting - invalid spClassroom");
        return 0;
    }
    const bool restoring = wParam == kClassroomRestoring;
    // The row has to leave the list before GetJoinedItem is asked for it. From then on it is shown
    // in this window, above the title.
    m_dlgClassroomContainer.RemoveClassItem(classroom->GetId(), false);
    if (const std::shared_ptr<CClassItemDlg> row = m_dlgClassroomContainer.GetJoinedItem()) {
        const int rowHeight = m_dlgClassroomContainer.GetClassItemHeight();
        if (!m_bConnectPending) {
            // Hiding the panel lays the list out with nothing reserved, so the row's height is
            // reserved after it. With a request pending, the panel and the layout stay as they
            // are.
            ShowCodePanel(false);
            LayoutClassListControls(rowHeight);
        }
        // The position below is in this window's coordinates, so the row must be its child before
        // it is moved. On a reconnect it may already be one.
        if (row->GetParent() != this) {
            row->SetParent(this);
        }
        const Rect list = RectInParent(m_dlgClassroomContainer);
        const int titleTop = m_stcClassesTitle ? RectInParent(*m_stcClassesTitle).top : 0;
        // With a title top of 300, a row height of 60 and a gap of 10 the row reaches from 230 to
        // 290. It takes its left edge and width from the list.
        const int top = titleTop - rowHeight - Scaled(maindlg::kUpperGap);
        row->MoveWindow(Rect{list.left, top, list.left + list.Width(), top + rowHeight});
        // A lost connection that is being restored shows the class's name in a text of its own.
        // For a first join the row is told whether the class is one without open enrollment.
        if (restoring) {
            row->SetReconnecting(Formatted(maindlg::kReconnectingFormat, {classroom->GetName()}));
        } else {
            row->SetConnecting(!classroom->IsOpenEnrollment());
        }
        row->ShowWindow(kSwShow);
    } else {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnClassroomConnecting - no class item to move in connecting state");
        // Nothing to show in the panel's place: the window is never left blank.
        ShowCodePanel(true);
    }
    if (restoring) {
        DisplayToastNotification(Formatted(maindlg::kConnectionLostFormat, {classroom->GetName()}));
    }
    Invalidate();
    // Cleared after the panel and layout decisions above, which depend on it.
    m_bConnectPending = false;
    // No other class can be picked from the list while this join runs. Both the connected and the
    // disconnected handler enable the rows again, so either outcome unlocks the list.
    m_dlgClassroomContainer.EnableItems(false);
    return 0;
}

LResult COmbrixStudentDlg::OnClassroomConnected()
{
    if (const std::shared_ptr<CClassItemDlg> row = m_dlgClassroomContainer.GetJoinedItem()) {
        row->SetConnected();
    }
    // Done before the bridge is looked at, so that the list does not stay locked when there is no
    // bridge.
    m_dlgClassroomContainer.EnableItems(true);
    const std::shared_ptr<IStudentBridge> bridge = GetBridge();
    if (!bridge) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnClassroomConnected - invalid spBridge");
        return 0;
    }
    std::shared_ptr<IOmbrixEntityClassroom> classroom;
    if (bridge->GetConnectedClassroom(classroom) && classroom) {
        // The class's name is only ever an argument of the format.
        DisplayToastNotification(Formatted(maindlg::kJoinedFormat, {classroom->GetName()}));
    } else {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnClassroomConnected - failed to get the connected classroom");
    }
    return 0;
}

LResult COmbrixStudentDlg::OnClassroomDisconnected(WParam wParam)
{
    if (const std::shared_ptr<CClassItemDlg> row = m_dlgClassroomContainer.GetJoinedItem()) {
        // The window goes first and then the container's hold on the row. The local pointer keeps
        // the object alive through both calls.
        row->DestroyWindow();
        m_dlgClassroomContainer.ReleaseJoinedItem();
    }
    // With another connect request waiting, the space is about to be used for the next class, so
    // the panel stays as it is.
    if (!m_bConnectPending) {
        ShowCodePanel(true);
        Invalidate();
    }
    m_dlgClassroomContainer.EnableItems(true);
    // The reason in wParam picks the text, so a lost connection reads differently from a class
    // that the teacher closed.
    DisplayToastNotification(Text(LeftClassText(wParam)));
    return 0;
}

LResult COmbrixStudentDlg::OnClassroomAvailable(LParam lParam)
{
    const auto item = TakePayload<ClassroomItem>(lParam);
    // The item came with the message and is held here until the handler returns; a null one adds
    // nothing.
    if (item) {
        m_dlgClassroomContainer.AddClassItem(item->m_strId, item->m_strName, item->m_strInfo);
    }
    return 0;
}

LResult COmbrixStudentDlg::OnClassroomUnavailable(WParam wParam, LParam lParam)
{
    const auto item = TakePayload<ClassroomItem>(lParam);
    if (item) {
        // Whether wParam is zero goes along with the id. The connecting handler removes its row
        // with false in the same place.
        m_dlgClassroomContainer.RemoveClassItem(item->m_strId, wParam != 0);
    }
    return 0;
}

LResult COmbrixStudentDlg::OnStudentDismissed()
{
    MessageBox(this, Text(maindlg::kDismissed), Title(), kMbOk | kMbIconInformation);
    return 0;
}

LResult COmbrixStudentDlg::OnDisplayMessage(WParam wParam)
{
    // The value 0 stands for a failed join and is the one case with a text; anything else is
    // logged and shown to nobody.
    if (wParam != 0) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnDisplayMessage unexpected display message value: "
                          << static_cast<unsigned long long>(wParam));
        return 0;
    }
    MessageBox(this, Text(maindlg::kJoinFailed), Title(), kMbOk);
    return 0;
}

// ---- web addresses ---------------------------------------------------------------------

LResult COmbrixStudentDlg::OnURLReceived(LParam lParam)
{
    // Taken before the try block, so the address has an owner on every way out, an exception
    // included.
    const auto address = TakePayload<WebAddress>(lParam);
    try {
        if (!address) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::OnURLReceived - null URL param");
            return 0;
        }
        // The conversion comes before the check, so the text that is tested is exactly the text
        // that is opened. Broken surrogates are replaced first, since they have no valid UTF-8
        // form.
        const std::string text = Utf16ToUtf8(ReplaceIllFormedUtf16(*address));
        // Only a web page: a path, a file: or javascript: address or any other
        // scheme the teacher sends is never handed to the desktop.
        if (!ombrix::platform::shell::IsWebAddress(text)) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::OnURLReceived - not a web address, dropped: " << LoggedText(text));
            return 0;
        }
        // The opener can be replaced through SetWebAddressOpener, also by null. That counts as an
        // address that could not be opened.
        if (!m_spWebOpener || !m_spWebOpener->Open(text)) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::OnURLReceived - could not open the URL: " << LoggedText(text));
        }
    }
    OMBRIX_CATCH_ALL()
    return 0;
}

// ---- the attention screen and the demo ----------------------------------------------

std::shared_ptr<CAttentionDisplayFeature> COmbrixStudentDlg::MakeAttentionFeature(const wstring& line1,
                                                                                  const wstring& line2)
{
    return std::make_shared<CAttentionDisplayFeature>(maindlg::kAppIcon, maindlg::kAttentionPicture, line1, line2);
}

std::shared_ptr<CDemoDisplayFeature> COmbrixStudentDlg::MakeDemoFeature(bool exclusive)
{
    return std::make_shared<CDemoDisplayFeature>(exclusive, maindlg::kAppIcon);
}

LResult COmbrixStudentDlg::OnAttentionStart()
{
    // The texts are loaded inside the callback, which runs when no attention screen is showing
    // yet; a repeated start costs nothing.
    StartFeature(m_spAttentionFeature, [this] {
        return MakeAttentionFeature(Text(maindlg::kAttentionTitle), Text(maindlg::kAttentionText));
    });
    return 0;
}

LResult COmbrixStudentDlg::OnAttentionStop()
{
    CloseFeature(m_spAttentionFeature);
    return 0;
}

LResult COmbrixStudentDlg::OnDemoStart(WParam wParam)
{
    // A wParam of 1 asks for the exclusive form and any other value for the other one. The choice
    // holds until the demo stops, as a second start is ignored.
    StartFeature(m_spDemoFeature, [this, wParam] { return MakeDemoFeature(wParam == 1); });
    return 0;
}

LResult COmbrixStudentDlg::OnDemoStop()
{
    CloseFeature(m_spDemoFeature);
    return 0;
}

LResult COmbrixStudentDlg::OnDemoCursorPos(WParam wParam, LParam lParam)
{
    if (m_spDemoFeature) {
        // The cast back to a signed 16-bit value keeps positions left of or above the origin:
        // 0xFFFB becomes -5 and not 65531.
        m_spDemoFeature->UpdateCursorPos(static_cast<std::int16_t>(DemoCursorX(wParam)),
                                         static_cast<std::int16_t>(DemoCursorY(lParam)));
    }
    return 0;
}

LResult COmbrixStudentDlg::OnDemoFrame(LParam lParam)
{
    auto frame = TakePayload<IOmbrixImage>(lParam);
    // Taken: the bridge sends the next frame (one at a time, the latest).
    if (auto* pChanged = dynamic_cast<OmbrixChangedFrame*>(frame.get())) {
        pChanged->Received();
    }
    // The receipt above is given even when no demo is showing. A frame that is dropped here
    // therefore does not hold back the next one.
    if (frame && m_spDemoFeature) {
        m_spDemoFeature->UpdateFrame(std::move(frame));
    }
    return 0;
}

// ---- the nickname ------------------------------------------------------------------------

wstring COmbrixStudentDlg::GetDisplayNickname(IStudentDataRequest& settings)
{
    wstring name = settings.GetNickname();
    // Without a nickname of their own the pupil appears under the user name.
    return name.empty() ? settings.GetUserName() : name;
}

void COmbrixStudentDlg::InitNicknameControl(IStudentDataRequest& settings)
{
    const wstring name = GetDisplayNickname(settings);
    m_ctrlNickname.SetBackColor(BrandedColor(u"StudentAppBackground", maindlg::kBackground));
    m_ctrlNickname.SetWordWrapping(WordWrapping::NoWrap);
    // Together with the switched-off wrapping this keeps a long name on one line, cut at a
    // character.
    m_ctrlNickname.SetTrimming(Trimming{TrimmingGranularity::Character, u' ', 1});
    SetNicknameText(name);
    const Rect text = RectInParent(m_ctrlNickname);
    const Rect edit = RectInParent(m_editNickname);
    // Puts the edit field's top left corner on the label's and keeps the field's own size, so the
    // name seems to turn into a field when it is clicked.
    m_editNickname.MoveWindow(Rect{text.left, text.top, text.left + edit.Width(), text.top + edit.Height()});
    m_editNickname.SetLimitText(maindlg::kNicknameLimit);
    m_editNickname.SetColors(maindlg::kEditText, maindlg::kEditBack);
    // Starts by showing the name; ShowNicknameEdit swaps the two from here on, so one of them is
    // visible at a time.
    m_ctrlNickname.ShowWindow(kSwShow);
    m_editNickname.ShowWindow(kSwHide);
}

void COmbrixStudentDlg::SetNicknameText(const wstring& name)
{
    // AddText appends, so without clearing first a new name would follow the old one.
    m_ctrlNickname.Clear();
    const TextRange nameRange =
        m_ctrlNickname.AddText(name, "Segoe UI", 18, true, maindlg::kNicknameColor, 300, false, false, false);
    // The name and the pencil send the same message, so a click on either opens the edit field.
    m_ctrlNickname.SetTextRangeMessageID(nameRange, WM_EDIT_NICKNAME);
    // The space and the pencil are two UTF-16 units, and ShowNicknameEdit takes exactly two off
    // the end. Changing this text means changing that number too.
    const TextRange pencil = m_ctrlNickname.AddText(u" \u270E", "Segoe UI Symbol", 18, true, maindlg::kPencilColor,
                                                    kFontWeightNormal, false, false, false);
    m_ctrlNickname.SetTextRangeMessageID(pencil, WM_EDIT_NICKNAME);
}

void COmbrixStudentDlg::ShowNicknameEdit(bool edit)
{
    m_ctrlNickname.ShowWindow(edit ? kSwHide : kSwShow);
    m_editNickname.ShowWindow(edit ? kSwShow : kSwHide);
    if (!edit) {
        return;
    }
    wstring text = m_ctrlNickname.GetText();
    // "Anna" with its space and pencil has six units and is cut to four. A text shorter than two
    // units becomes empty, where a plain subtraction would wrap around.
    text.resize(text.size() >= 2 ? text.size() - 2 : 0);  // without the pencil
    m_editNickname.SetText(text);
    m_editNickname.SetFocus();
    // Selects the whole name, so that typing replaces it at once.
    m_editNickname.SendMessage(kEmSetSel, 0, static_cast<LParam>(text.size()));
    m_editNickname.SendMessage(kEmScrollCaret);
}

LResult COmbrixStudentDlg::OnEditNickname()
{
    ShowNicknameEdit(true);
    m_editNickname.SetFocus();
    return 0;
}

LResult COmbrixStudentDlg::OnEditSetText()
{
    const std::shared_ptr<IStudentDataRequest> settings = StudentSettings();
    if (!settings) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnEditSetText - invalid spStudentSettings");
        return 0;
    }
    const wstring text = TrimSpaces(m_editNickname.GetText());
    // An empty name or one of spaces alone is not stored. The field closes and the label still
    // shows the old name.
    if (text.empty()) {
        ShowNicknameEdit(false);
        return 0;
    }
    // Stored and shown before the bridge is asked for, so the new name is kept even when it cannot
    // be sent to the teacher.
    settings->SetNickname(text);
    SetNicknameText(text);
    const std::shared_ptr<IStudentBridge> bridge = GetBridge();
    if (!bridge) {
        OMBRIX_LOG(3, "COmbrixStudentDlg::OnEditSetText - invalid spBridge");
        return 0;
    }
    bridge->SendNickname(text);
    ShowNicknameEdit(false);
    return 0;
}

LResult COmbrixStudentDlg::OnEditCancel()
{
    // The label was never changed during editing, so hiding the field is enough to drop what was
    // typed.
    ShowNicknameEdit(false);
    return 0;
}

// ---- notifications -----------------------------------------------------------------------

bool COmbrixStudentDlg::InitToastNotification()
{
    try {
        if (!StudentSettings()) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::InitToastNotification - failed to get application settings");
            return false;
        }
        // Notices that are switched off count as success: no notifier is made, and
        // DisplayToastNotification finds a null pointer later.
        if (!CStudentRegSettings(true).AreNotificationsEnabled()) {
            return true;
        }
        // A second call keeps the notifier that exists, along with its title and picture.
        if (m_spToastNotification) {
            return true;
        }
        m_spToastNotification = ombrix::platform::tray::CreateNotifier(maindlg::kNotificationsAppId);
        if (!m_spToastNotification) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::InitToastNotification - failed to create ToastNotificationsHelper");
            return false;
        }
        // As the window's title, without the upper case.
        m_strToastTitle = Title();
        wstring folder;
        wstring file;
        // Comes after the notifier is in place. If the program's own path cannot be found, the
        // result is false but notices can still be shown, without a picture path.
        if (!GetModuleFileInfo(folder, file)) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::InitToastNotification - could not get module information");
            return false;
        }
        m_strToastImagePath = PictureBeside(folder, file);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool COmbrixStudentDlg::DisplayToastNotification(const wstring& text)
{
    try {
        // This is also the normal state when notices are switched off. The handlers ignore the
        // result, so a missing notice never changes how a message is handled.
        if (!m_spToastNotification) {
            OMBRIX_LOG(2, "COmbrixStudentDlg::DisplayToastNotification - null toast notification object");
            return false;
        }
        ombrix::platform::tray::Notification notification;
        notification.title = m_strToastTitle;
        notification.text = text;
        notification.imagePath = m_strToastImagePath;
        // A refusal by the notifier is logged and reported as false, and an exception ends the
        // same way in the macro below, so neither disturbs the message loop.
        if (!m_spToastNotification->Notify(notification)) {
            OMBRIX_LOG(3, "COmbrixStudentDlg::DisplayToastNotification - failed to post notification");
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::student_app
