#include "uikit/HideOnDeactivateDlg.h"

#include "appmessages/OmbrixAppMessages.h"

using ombrix::appmessages::WM_HIDE_WINDOW;

using namespace ombrix;

namespace ombrix::uikit {

LResult CHideOnDeactivateDlg::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == WM_HIDE_WINDOW) {
        ShowWindow(kSwHide);
        return 0;
    }
    const LResult result = CDialogEx::WindowProc(message, wParam, lParam);
    if (message == kWmActivate && (wParam & 0xFFFF) == kWaInactive) {
        PostMessage(WM_HIDE_WINDOW);
    }
    return result;
}

}  // namespace ombrix::uikit
