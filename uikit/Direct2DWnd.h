#pragma once
// A window that hands each paint to one drawing hook on a cairo context. The
// display-feature windows derive from it.
#include <cstdint>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

// What a paint draws on: the window's cairo context through a canvas.
class CHwndRenderTarget {
public:
    CHwndRenderTarget(ombrix::platform::graphics::CCanvas* canvas, bool occluded)
        : m_pCanvas(canvas), m_bOccluded(occluded)
    {
    }
    ombrix::platform::graphics::CCanvas* GetCanvas() const { return m_pCanvas; }
    cairo_t* GetCairo() const { return m_pCanvas ? m_pCanvas->Cairo() : nullptr; }
    // The window cannot be seen at all (nothing drawn would show).
    bool IsOccluded() const { return m_bOccluded; }
    void Flush()
    {
        if (cairo_t* cr = GetCairo()) {
            cairo_surface_flush(cairo_get_target(cr));
        }
    }

private:
    ombrix::platform::graphics::CCanvas* m_pCanvas;
    bool m_bOccluded;
};

class CDirect2DWnd : public ombrix::platform::window::CWindow {
public:
    CDirect2DWnd() = default;
    ~CDirect2DWnd() override;

    // The draw request a paint becomes (lParam the CHwndRenderTarget*), and
    // the notice that the render target was made anew.
    static std::uint32_t DrawMessage();
    static std::uint32_t RecreatedResourcesMessage();

    void EnableDirect2DSupport() { m_bDirect2D = true; }
    bool IsDirect2DSupportEnabled() const { return m_bDirect2D; }

    // Draws the window; returns what the draw request returns.
    virtual LResult Draw2D(CHwndRenderTarget* target) = 0;

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    int OnCreate() override;
    LResult OnAfxDraw2D(WParam wParam, LParam lParam);
    LResult OnAfxRecreated2DResources(WParam wParam, LParam lParam);

private:
    bool m_bDirect2D = false;
};

}  // namespace ombrix::uikit
