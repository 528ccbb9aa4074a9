#pragma once
// A small popup about the signed-in account, with one clickable text that
// signs the pupil out: the click tells the owning window (which signs out
// through the broker and ends the program) and hides the popup, as losing
// activation does.
#include <cstdint>

#include "uikit/HideOnDeactivateDlg.h"
#include "uikit/controls/TextCtrl.h"

namespace ombrix::student_app {

namespace signin {
constexpr std::uint32_t kTemplate = 117;
constexpr std::uint32_t kTitle = 1006;
constexpr std::uint32_t kDetail = 1018;
constexpr std::uint32_t kSignOut = 1019;
constexpr ColorRef kBackground = 0x424040;
}  // namespace signin

class CAuthenticationInfoDlg : public ombrix::uikit::CHideOnDeactivateDlg {
public:
    explicit CAuthenticationInfoDlg(ombrix::platform::window::CWindow* parent);

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    void OnBnClickedSignOut();
    ombrix::uikit::controls::CTextCtrl& GetSignOutText() { return m_ctrlSignOut; }

protected:
    bool OnInitDialog() override;
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;

private:
    ombrix::uikit::controls::CTextCtrl m_ctrlSignOut;
    ColorRef m_crBackground = signin::kBackground;
};

}  // namespace ombrix::student_app
