#pragma once
// The about window: one of three pages at a time in the same place (the
// product and its version, the licence, the software notices), with links on
// each page to the others.
#include <cstdint>
#include <map>
#include <memory>

#include "uikit/BasePageDlg.h"
#include "uikit/CGdiplusWrapper.h"
#include "uikit/HoverButton.h"
#include "uikit/OmbrixRichEdit.h"

namespace ombrix::student_app {

// Template, control, string and picture ids of the about window.
namespace about {
constexpr std::uint32_t kWindowTemplate = 103;
constexpr std::uint32_t kInfoTemplate = 104;
constexpr std::uint32_t kLicenceTemplate = 113;
constexpr std::uint32_t kNoticesTemplate = 216;
constexpr std::uint32_t kPlaceholder = 1037;
constexpr std::uint32_t kIcon = 1047;
constexpr std::uint32_t kVersionLine = 1042;
constexpr std::uint32_t kBuildLine = 1043;
constexpr std::uint32_t kToLicence = 1039;
constexpr std::uint32_t kTitle = 1054;
constexpr std::uint32_t kLicenceToNotices = 1053;
constexpr std::uint32_t kNoticesToLicence = 1055;
constexpr std::uint32_t kBack = 1040;
constexpr std::uint32_t kLicenceText = 1052;
constexpr std::uint32_t kNoticesText = 1056;
constexpr std::uint32_t kVersionFormat = 141;  // product, short version
constexpr std::uint32_t kBuildFormat = 142;    // the build (BuildText), edition
constexpr std::uint32_t kTitleFormat = 143;    // product, edition
constexpr std::uint32_t kProductName = 666;
constexpr std::uint32_t kEdition = 667;
constexpr std::uint32_t kPicture = 142;
constexpr std::uint32_t kLicenceRtf = 113;
constexpr std::uint32_t kNoticesRtf = 114;
constexpr ColorRef kBackground = 0x352A20;
}  // namespace about

// The first two parts of a version ("4.2.7.310" gives "4.2"); a version of
// fewer than three parts is shown whole.
wstring ShortVersion(const wstring& version);
// What the build line names: the whole version, and the source commit after
// it where the build knew one ("1.0.0.0 (61a99c5d3f01)").
wstring BuildText(const wstring& version, const wstring& commit);

// A picture in a dialog, drawn at its top-left corner.
class CPictureStatic : public ombrix::platform::window::CWindow {
public:
    void SetPicture(std::unique_ptr<ombrix::uikit::CGdiplusWrapper> picture);
    bool HasPicture() const { return m_spPicture != nullptr; }
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

private:
    std::unique_ptr<ombrix::uikit::CGdiplusWrapper> m_spPicture;
};

class CStudentAboutInfoDlg : public ombrix::uikit::CBasePageDlg {
public:
    explicit CStudentAboutInfoDlg(ombrix::platform::window::CWindow* parent = nullptr);
    // The version and build lines from the program's settings; they stay as
    // the template has them when there are none.
    void SetupVersionAndBuildControls();

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    CPictureStatic m_stcIcon;
    ombrix::uikit::CHoverButton m_btnLicence;
};

// A page of notices: a title, a link to the other notice page, a way back,
// and the RTF text.
class CStudentNoticePageDlg : public ombrix::uikit::CBasePageDlg {
public:
    // The log lines' class name, the RTF resource, and the link's control and page.
    struct Page {
        const char* className;
        ombrix::uikit::DialogPages id;
        std::uint32_t templateId;
        std::uint32_t textControl;
        std::uint32_t rtf;
        std::uint32_t linkControl;
        ombrix::uikit::DialogPages linkTarget;
    };
    CStudentNoticePageDlg(const Page& page, ombrix::platform::window::CWindow* parent);
    bool SetupRichEdit();
    const ombrix::uikit::COmbrixRichEdit& RichEdit() const { return m_richEdit; }
    ombrix::uikit::COmbrixRichEdit& RichEdit() { return m_richEdit; }

    // Shown, the page gives its text the keyboard, to scroll it with.
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(WParam wParam, LParam lParam) override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    Page m_page;
    ombrix::uikit::CHoverButton m_btnLink;
    ombrix::uikit::CHoverButton m_btnBack;
    ombrix::uikit::COmbrixRichEdit m_richEdit;
};

class CStudentEulaDlg : public CStudentNoticePageDlg {
public:
    explicit CStudentEulaDlg(ombrix::platform::window::CWindow* parent);
};

class CStudentThirdPartyDlg : public CStudentNoticePageDlg {
public:
    explicit CStudentThirdPartyDlg(ombrix::platform::window::CWindow* parent);
};

class CStudentAboutDlg : public ombrix::uikit::CDialogEx, public ombrix::uikit::IPageContainer {
public:
    CStudentAboutDlg();
    ~CStudentAboutDlg() override;

    void OnNavigateToPage(ombrix::uikit::DialogPages id) override;
    ombrix::uikit::DialogPages GetCurrentPage() const { return m_eCurrentPage; }
    // The page shown for an id, or null when it was not made.
    ombrix::uikit::CBasePageDlg* GetPage(ombrix::uikit::DialogPages id) const;

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    Rect m_rcPage;
    ombrix::uikit::DialogPages m_eCurrentPage = ombrix::uikit::DialogPagesNone;
    std::map<ombrix::uikit::DialogPages, std::shared_ptr<ombrix::uikit::CBasePageDlg>> m_mapPages;
};

}  // namespace ombrix::student_app
