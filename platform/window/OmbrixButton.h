#pragma once
// A push button: pressed by the left button (released over it) or by the
// space bar, clicked through kBmClick, and reported to its parent as
// kWmCommand with kBnClicked. With kBsOwnerDraw it asks its parent to draw it
// (kWmDrawItem, reflected back to DrawItem); otherwise it draws itself in
// the colours its parent answers to kWmCtlColorBtn.
#include "platform/window/OmbrixWindow.h"

namespace ombrix::platform::window {

class CButton : public CWindow {
public:
    bool Create(const wstring& text, std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id);

    // Pressed now, by the mouse or the space bar.
    bool IsPushed() const { return m_bPushed; }

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    void OnLButtonDown(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnKeyDown(std::uint32_t vk) override;
    void OnKeyUp(std::uint32_t vk) override;
    void OnSetFocus() override { Invalidate(); }
    void OnKillFocus() override;

    // Tells the parent.
    void Click();

private:
    void SetPushed(bool pushed);

    bool m_bPushed = false;
    bool m_bMouseDown = false;
    bool m_bSpaceDown = false;
};

}  // namespace ombrix::platform::window
