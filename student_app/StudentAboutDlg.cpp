/*
 * Shows the about window and the three pages that take turns in it: product and version, licence,
 * and software notices. The window creates its pages once, lays them all over the same placeholder
 * rectangle and shows one at a time. A page's button click ends in NavigateTo with a page id; the
 * window's OnNavigateToPage then hides the current page and shows the other. The licence and
 * notices pages share one class and differ only in the record of ids they are built with.
 */
#include "student_app/StudentAboutDlg.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "student_app/CStudentSettings.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "student_app/OmbrixTrayWebOpener.h"
#include "uikit/OmbrixWinApp.h"
#include "platform/system/OmbrixModuleInfo.h"
#include "student_app/StudentBranding.h"

using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CWindow;
using ombrix::uikit::CBasePageDlg;
using ombrix::uikit::CDialogEx;
using ombrix::uikit::CGdiplusWrapper;
using ombrix::uikit::CHoverButton;
using ombrix::uikit::COmbrixWinApp;
using ombrix::uikit::DialogPages;
using ombrix::uikit::DialogPagesAbout;
using ombrix::uikit::DialogPagesLicense;
using ombrix::uikit::DialogPagesNotices;

namespace ombrix::student_app {

namespace {

// A branded text: the branding's, else the program's own.
wstring Branded(std::uint32_t id)
{
    wstring text;
    // Without an application object there is no branding to ask, so the text comes straight from
    // the resource chain.
    if (const COmbrixWinApp* app = COmbrixWinApp::GetApp()) {
        text = app->LoadBrandedString(id);
    } else {
        ombrix::platform::resources::CResourceChain::Process().LoadString(id, text);
    }
    return text;
}

wstring Formatted(std::uint32_t id, const std::vector<ombrix::platform::resources::FormatArg>& args)
{
    wstring text;
    ombrix::platform::resources::CResourceChain::Process().FormatString(id, args, text);
    return text;
}

// A command's wParam carries the control id in its low 16 bits and the notification code in the
// next 16: 0x00020005 is control 5 with notification 2. Both must match, so other notifications
// from the same button do not count as a click.
bool Clicked(WParam wParam, std::uint32_t id)
{
    return (wParam & 0xFFFF) == id && ((wParam >> 16) & 0xFFFF) == kBnClicked;
}

// Static text in white on the page's own background.
bool WhiteStatics(std::uint32_t message, ColorQuery& colors)
{
    // True means the colours were filled in; for other messages they are left untouched and the
    // caller gets false.
    switch (message) {
    case kWmCtlColorDlg:
        colors.background = about::kBackground;
        return true;
    case kWmCtlColorStatic:
        colors.text = 0xFFFFFF;
        colors.background = about::kBackground;
        colors.transparent = true;
        return true;
    default:
        return false;
    }
}

// One colour for every state but the disabled one.
void SetButtonColors(CHoverButton& button, ColorRef normal, ColorRef hover, ColorRef pushed, ColorRef text)
{
    button.SetColors(normal, normal, text);
    button.SetColorsHover(hover, hover, text);
    button.SetColorsPushed(pushed, pushed, text);
}

}  // namespace

wstring ShortVersion(const wstring& version)
{
    // The version's first two tokens separated by dots; the position after
    // the second one (past its separator) decides.
    auto next = [&version](long& position) {
        if (position < 0) {
            return;
        }
        std::size_t at = static_cast<std::size_t>(position);
        // Leading or repeated dots are skipped when looking for a part but stay in the result, so
        // "1..2.3" gives "1..2".
        while (at < version.size() && version[at] == u'.') {
            ++at;
        }
        if (at >= version.size()) {
            position = -1;
            return;
        }
        while (at < version.size() && version[at] != u'.') {
            ++at;
        }
        // One past the separator, or one past the end of the text when no dot follows. The next
        // call then finds nothing left and sets -1.
        position = static_cast<long>(at) + 1;
    };
    long position = 0;
    next(position);
    next(position);
    if (position >= 1) {
        return version.substr(0, std::min(version.size(), static_cast<std::size_t>(position - 1)));
    }
    return version;
}

// Version "3.12.4" with commit "ab12" gives "3.12.4 (ab12)"; without a commit there are no empty
// brackets.
wstring BuildText(const wstring& version, const wstring& commit)
{
    return commit.empty() ? version : version + u" (" + commit + u")";
}

// Takes ownership and drops the picture held before. A null picture is allowed: OnPaint then draws
// nothing.
void CPictureStatic::SetPicture(std::unique_ptr<CGdiplusWrapper> picture)
{
    m_spPicture = std::move(picture);
    Invalidate();
}

void CPictureStatic::OnPaint(CCanvas& canvas)
{
    if (!m_spPicture || !m_spPicture->IsValid()) {
        return;
    }
    // The control was laid out at the dialog's DPI: the picture fills it as
    // it fills the control at 96 DPI.
    const Rect client = GetClientRect();
    const int width = m_spPicture->GetWidth();
    const int height = m_spPicture->GetHeight();
    // At equal size the picture is drawn pixel for pixel, without the resampling below.
    if (client.Width() == width && client.Height() == height) {
        m_spPicture->DrawBitmap(canvas.Cairo(), 0, 0);
        return;
    }
    cairo_t* cr = canvas.Cairo();
    // The scale must be set before the source, because cairo fixes a source to the coordinates in
    // force when it is set; the filter belongs to that source and so comes after it. A 142 by 102
    // picture in a 213 by 153 control is scaled by 1.5 both ways. Each axis has its own factor, so
    // a control of other proportions stretches the picture. Restoring keeps the scale from
    // affecting later drawing on the same canvas.
    cairo_save(cr);
    cairo_scale(cr, static_cast<double>(client.Width()) / width, static_cast<double>(client.Height()) / height);
    cairo_set_source_surface(cr, m_spPicture->GetSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// ---- the product and its version ------------------------------------------------

CStudentAboutInfoDlg::CStudentAboutInfoDlg(CWindow* parent)
    : CBasePageDlg(DialogPagesAbout, about::kInfoTemplate, parent)
{
}

// Names the member objects that stand for two of the template's controls; they stay owned by the
// page. The version and build lines get nullptr here and are reached through GetDlgItem instead.
CWindow* CStudentAboutInfoDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    switch (control.id) {
    case about::kIcon:
        return &m_stcIcon;
    case about::kToLicence:
        return &m_btnLicence;
    default:
        return nullptr;
    }
}

// Fonts, picture, position, colours and texts are set once here. The two text lines are looked up
// by id and may be absent, in which case they are skipped.
bool CStudentAboutInfoDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    CWindow* version = GetDlgItem(about::kVersionLine);
    const LogFont light = ScaledFont("Segoe UI Semilight", -12);
    const LogFont text = ScaledFont("Segoe UI", -12);
    if (CWindow* build = GetDlgItem(about::kBuildLine)) {
        build->SetFont(light);
    }
    if (version) {
        version->SetFont(text);
    }
    m_btnLicence.SetFont(text);

    m_stcIcon.SetPicture(BrandedIcon(about::kPicture, 142, 102));
    // Centred across the page, 20 pixels from its top, keeping its size.
    const Rect icon = m_stcIcon.GetWindowRect();
    // Only the size of the window rectangle is used, not its position. On a page 400 wide, an icon
    // 142 wide starts at x = 129.
    const int x = (GetClientRect().Width() - icon.Width()) / 2;
    const int top = Scaled(20);
    m_stcIcon.MoveWindow(Rect{x, top, x + icon.Width(), top + icon.Height()});

    m_btnLicence.SetColors(0x3FA984, 0x3FA984, 0xFFFFFF);
    m_btnLicence.SetColorsHover(0x49BC94, 0x49BC94, 0xFFFFFF);
    m_btnLicence.SetColorsPushed(0x358E70, 0x358E70, 0xFFFFFF);
    SetupVersionAndBuildControls();
    return true;
}

// Writes the short version to one line and the full version with its commit to the other. The
// version comes from the student settings, so without an application, or with settings of another
// type, both lines keep the text they had and the failure is only logged.
void CStudentAboutInfoDlg::SetupVersionAndBuildControls()
{
    COmbrixWinApp* app = COmbrixWinApp::GetApp();
    std::shared_ptr<CStudentSettings> settings =
        app ? std::dynamic_pointer_cast<CStudentSettings>(app->GetSettings()) : nullptr;
    if (!settings) {
        OMBRIX_LOG(3, "CStudentAboutInfoDlg::SetupVersionAndBuildControls - invalid spStudentSettings");
        return;
    }
    const wstring version = ShortVersion(Utf8ToUtf16(settings->GetAppVersion()));
    if (CWindow* line = GetDlgItem(about::kVersionLine)) {
        line->SetWindowText(Formatted(about::kVersionFormat, {Branded(about::kProductName), version}));
    }
    if (CWindow* line = GetDlgItem(about::kBuildLine)) {
        // The full version is passed here, not the shortened one, so the parts cut from the line
        // above can still be read.
        line->SetWindowText(Formatted(
            about::kBuildFormat,
            {BuildText(Utf8ToUtf16(settings->GetAppVersion()), Utf8ToUtf16(ombrix::platform::system::BuildCommit())),
             Branded(about::kEdition)}));
    }
}

bool CStudentAboutInfoDlg::OnCommand(WParam wParam, LParam lParam)
{
    // Commands other than this click go on to the base class.
    if (Clicked(wParam, about::kToLicence)) {
        NavigateTo(DialogPagesLicense);
        return true;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

bool CStudentAboutInfoDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    return WhiteStatics(message, colors);
}

// ---- the licence and the notices ---------------------------------------------------

CStudentNoticePageDlg::CStudentNoticePageDlg(const Page& page, CWindow* parent)
    : CBasePageDlg(page.id, page.templateId, parent), m_page(page), m_richEdit(TrayLinkOpener())
{
}

// The link and text ids come from the page's record, since they differ between the licence and the
// notices; the back button has the same id on both.
CWindow* CStudentNoticePageDlg::ControlFor(const ombrix::platform::resources::DialogControl& control)
{
    if (control.id == m_page.linkControl) {
        return &m_btnLink;
    }
    if (control.id == about::kBack) {
        return &m_btnBack;
    }
    if (control.id == m_page.textControl) {
        return &m_richEdit;
    }
    return nullptr;
}

bool CStudentNoticePageDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    // The result is not used: a page whose text could not be loaded still opens, with its title
    // and buttons working.
    SetupRichEdit();
    if (CWindow* title = GetDlgItem(about::kTitle)) {
        title->SetFont(ScaledFont("Segoe UI Semibold", -16));
    }
    m_btnLink.SetFont(ScaledFont("Segoe UI Semibold", -12));
    m_btnBack.SetFont(ScaledFont("Segoe UI Semibold", -13));
    // The link button has the page's background colour in all three states, so it reads as plain
    // coloured text rather than a button.
    SetButtonColors(m_btnLink, about::kBackground, about::kBackground, about::kBackground, 0x40AA86);
    SetButtonColors(m_btnBack, 0xB3B3B3, 0xB3B3B3, 0xB3B3B3, 0x181818);
    return true;
}

// The base class handles each message first and its result is what is returned. When the page is
// being shown, the focus then moves to the text, provided the rich edit already has a window.
LResult CStudentNoticePageDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    const LResult result = CBasePageDlg::WindowProc(message, wParam, lParam);
    if (message == kWmShowWindow && wParam != 0 && m_richEdit.GetSafeHwnd() != 0) {
        m_richEdit.SetFocus();
    }
    return result;
}

// Failing to enable links or wrapping is logged and the setup goes on, as the text can still be
// read without them. Only a missing text makes this return false.
bool CStudentNoticePageDlg::SetupRichEdit()
{
    const std::string name = m_page.className;
    // Chooses the wording of the log lines and nothing else.
    const bool eula = m_page.id == DialogPagesLicense;
    m_richEdit.SetBackgroundColor(0xE6E6E6);
    if (!m_richEdit.SetOpenURL()) {
        OMBRIX_LOG(2, name << "::SetupRichEdit - failed to set " << (eula ? "eula" : "third party")
                           << " rich edit to open URLs");
    }
    if (!m_richEdit.SetWrapToWindow(true)) {
        OMBRIX_LOG(2, name << "::SetupRichEdit - failed to wrap to window");
    }
    if (!m_richEdit.SetSourceResource(m_page.rtf, "Rtf",
                                      ombrix::platform::resources::CResourceChain::Process().GetResourceHandle())) {
        OMBRIX_LOG(3, name << "::SetupRichEdit - failed to set " << (eula ? "eula" : "third party")
                           << " rtf as source for rich edit control");
        return false;
    }
    return true;
}

bool CStudentNoticePageDlg::OnCommand(WParam wParam, LParam lParam)
{
    if (Clicked(wParam, about::kBack)) {
        NavigateTo(DialogPagesAbout);
        return true;
    }
    // The target comes from the record: the licence leads to the notices and the notices to the
    // licence, while the back button returns to the product page from either.
    if (Clicked(wParam, m_page.linkControl)) {
        NavigateTo(m_page.linkTarget);
        return true;
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

bool CStudentNoticePageDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    return WhiteStatics(message, colors);
}

// The record is filled by position, so these values must keep the order of the fields in Page. The
// name is used in log lines.
CStudentEulaDlg::CStudentEulaDlg(CWindow* parent)
    : CStudentNoticePageDlg(Page{"CStudentEulaDlg", DialogPagesLicense, about::kLicenceTemplate,
                                 about::kLicenceText, about::kLicenceRtf, about::kLicenceToNotices,
                                 DialogPagesNotices},
                            parent)
{
}

// The counterpart of the licence page, with its link pointing the other way.
CStudentThirdPartyDlg::CStudentThirdPartyDlg(CWindow* parent)
    : CStudentNoticePageDlg(Page{"CStudentThirdPartyDlg", DialogPagesNotices, about::kNoticesTemplate,
                                 about::kNoticesText, about::kNoticesRtf, about::kNoticesToLicence,
                                 DialogPagesLicense},
                            parent)
{
}

// ---- the window -------------------------------------------------------------------

CStudentAboutDlg::CStudentAboutDlg() : CDialogEx(about::kWindowTemplate, nullptr) {}

// The pages were given plain pointers to this window, so the map's hold on them is released here,
// before the window's own members and base class are destroyed.
CStudentAboutDlg::~CStudentAboutDlg()
{
    m_mapPages.clear();
}

bool CStudentAboutDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (CWindow* placeholder = GetDlgItem(about::kPlaceholder)) {
        const Rect r = placeholder->GetWindowRect();
        const Rect me = GetWindowRect();
        // Turns the placeholder's rectangle into one relative to this window's corner: a left edge
        // of 110 in a window starting at 100 becomes 10. Every page is later moved to it. Without
        // a placeholder the rectangle keeps its earlier value.
        m_rcPage = Rect{r.left - me.left, r.top - me.top, r.right - me.left, r.bottom - me.top};
    }
    SetWindowText(Formatted(about::kTitleFormat, {Branded(about::kProductName), Branded(about::kEdition)}));

    std::shared_ptr<CBasePageDlg> pages[] = {std::make_shared<CStudentAboutInfoDlg>(nullptr),
                                             std::make_shared<CStudentEulaDlg>(this),
                                             std::make_shared<CStudentThirdPartyDlg>(this)};
    for (auto& page : pages) {
        // Only a page whose window was created enters the map, which then keeps it alive. One that
        // failed is released when this method ends, and GetPage returns nullptr for its id.
        if (page->CreateChild(*this)) {
            page->MoveWindow(m_rcPage);
            page->SetContainer(this);
            m_mapPages[page->GetId()] = page;
        }
    }
    if (CBasePageDlg* info = GetPage(DialogPagesAbout)) {
        info->ShowWindow(kSwShow);
    }
    // Must name the page shown above, since OnNavigateToPage hides whatever page this id leads to.
    m_eCurrentPage = DialogPagesAbout;
    return true;
}

// The pointer is borrowed from the map and is null for an id without a page.
CBasePageDlg* CStudentAboutDlg::GetPage(DialogPages id) const
{
    const auto it = m_mapPages.find(id);
    return it != m_mapPages.end() ? it->second.get() : nullptr;
}

// Both pages are looked up before anything changes, so a request for a page that does not exist
// leaves the current one visible and m_eCurrentPage as it was.
void CStudentAboutDlg::OnNavigateToPage(DialogPages id)
{
    CBasePageDlg* current = GetPage(m_eCurrentPage);
    if (!current) {
        OMBRIX_LOG(3, "CStudentAboutDlg::OnNavigateToPage - null current page");
        return;
    }
    CBasePageDlg* destination = GetPage(id);
    if (!destination) {
        OMBRIX_LOG(3, "CStudentAboutDlg::OnNavigateToPage - null destination page");
        return;
    }
    current->ShowWindow(kSwHide);
    m_eCurrentPage = id;
    destination->ShowWindow(kSwShow);
}

bool CStudentAboutDlg::OnCtlColor(std::uint32_t message, CWindow*, ColorQuery& colors)
{
    // Colours just the window's own background; the pages answer for their static texts
    // themselves.
    if (message == kWmCtlColorDlg) {
        colors.background = about::kBackground;
        return true;
    }
    return false;
}

}  // namespace ombrix::student_app
