#include "uikit/Direct2DWnd.h"

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CWindow;

namespace ombrix::uikit {

CDirect2DWnd::~CDirect2DWnd()
{
    // Here, while the handlers of this class still run.
    DestroyWindow();
}

std::uint32_t CDirect2DWnd::DrawMessage()
{
    static const std::uint32_t message = RegisterWindowMessage("AFX_WM_DRAW2D");
    return message;
}

std::uint32_t CDirect2DWnd::RecreatedResourcesMessage()
{
    static const std::uint32_t message = RegisterWindowMessage("AFX_WM_RECREATED2DRESOURCES");
    return message;
}

int CDirect2DWnd::OnCreate()
{
    if (CWindow::OnCreate() == -1) {
        return -1;
    }
    EnableDirect2DSupport();
    return 0;
}

LResult CDirect2DWnd::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == DrawMessage()) {
        return OnAfxDraw2D(wParam, lParam);
    }
    if (message == RecreatedResourcesMessage()) {
        return OnAfxRecreated2DResources(wParam, lParam);
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CDirect2DWnd::OnPaint(CCanvas& canvas)
{
    if (!m_bDirect2D) {
        return;
    }
    CHwndRenderTarget target(&canvas, false);
    SendMessage(DrawMessage(), 0, reinterpret_cast<LParam>(&target));
}

LResult CDirect2DWnd::OnAfxDraw2D(WParam, LParam lParam)
{
    if (!IsWindowVisible() || IsIconic()) {
        return 1;
    }
    auto* target = reinterpret_cast<CHwndRenderTarget*>(lParam);
    if (!target || !target->GetCairo()) {
        return 0;
    }
    if (target->IsOccluded()) {
        target->Flush();
        return 1;
    }
    return Draw2D(target);
}

LResult CDirect2DWnd::OnAfxRecreated2DResources(WParam, LParam)
{
    OMBRIX_LOG(1, "CDirect2DWnd::OnAfxRecreated2DResources - the render target has been recreated");
    return 1;
}

}  // namespace ombrix::uikit
