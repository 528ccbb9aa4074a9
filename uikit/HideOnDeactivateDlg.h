#pragma once
// A popup that hides itself as soon as it loses activation. The hide is
// posted to itself, so it happens after the activation change has been
// handled everywhere, not inside it.
#include "uikit/DialogEx.h"

namespace ombrix::uikit {

class CHideOnDeactivateDlg : public CDialogEx {
public:
    ~CHideOnDeactivateDlg() override = default;

    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override;

protected:
    CHideOnDeactivateDlg(const ombrix::platform::resources::ResourceId& idd, ombrix::platform::window::CWindow* parent)
        : CDialogEx(idd, parent) {}
};

}  // namespace ombrix::uikit
