#include "platform/window/OmbrixButton.h"

using ombrix::platform::graphics::CCanvas;

namespace ombrix::platform::window {

bool CButton::Create(const wstring& text, std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    return CWindow::Create("Button", text, style | kWsChild, rect, parent, id);
}

LResult CButton::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == kBmClick) {
        Click();
        return 0;
    }
    return CWindow::WindowProc(message, wParam, lParam);
}

void CButton::SetPushed(bool pushed)
{
    if (m_bPushed != pushed) {
        m_bPushed = pushed;
        Invalidate();
    }
}

void CButton::Click()
{
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmCommand, MakeWParam(GetDlgCtrlID(), kBnClicked), static_cast<LParam>(GetSafeHwnd()));
    }
}

void CButton::OnLButtonDown(WParam, Point)
{
    if (!IsWindowEnabled()) {
        return;
    }
    SetFocus();
    SetCapture();
    m_bMouseDown = true;
    SetPushed(true);
}

void CButton::OnMouseMove(WParam, Point point)
{
    if (m_bMouseDown) {
        SetPushed(GetClientRect().Contains(point));
    }
}

void CButton::OnLButtonUp(WParam, Point point)
{
    if (!m_bMouseDown) {
        return;
    }
    m_bMouseDown = false;
    if (GetCapture() == this) {
        ReleaseCapture();
    }
    const bool over = GetClientRect().Contains(point);
    SetPushed(false);
    if (over) {
        Click();
    }
}

void CButton::OnKeyDown(std::uint32_t vk)
{
    if (vk == kVkSpace && IsWindowEnabled() && !m_bMouseDown) {
        m_bSpaceDown = true;
        SetPushed(true);
    }
}

void CButton::OnKeyUp(std::uint32_t vk)
{
    if (vk == kVkSpace && m_bSpaceDown) {
        m_bSpaceDown = false;
        SetPushed(false);
        Click();
    }
}

void CButton::OnKillFocus()
{
    m_bSpaceDown = false;
    if (!m_bMouseDown) {
        SetPushed(false);
    }
    Invalidate();
}

void CButton::OnPaint(CCanvas& canvas)
{
    std::uint32_t state = 0;
    if (m_bPushed) {
        state |= kOdsSelected;
    }
    if (!IsWindowEnabled()) {
        state |= kOdsDisabled;
    }
    if (GetFocus() == this) {
        state |= kOdsFocus;
    }
    CWindow* parent = GetParent();
    if ((GetStyle() & kBsTypeMask) == kBsOwnerDraw) {
        if (parent) {
            DrawItemStruct item;
            item.ctlType = kOdtButton;
            item.ctlId = GetDlgCtrlID();
            item.itemAction = kOdaDrawEntire;
            item.itemState = state;
            item.window = GetSafeHwnd();
            item.canvas = &canvas;
            item.rect = GetClientRect();
            parent->SendMessage(kWmDrawItem, GetDlgCtrlID(), reinterpret_cast<LParam>(&item));
        }
        return;
    }
    ColorQuery colors{MakeColorRef(0, 0, 0), MakeColorRef(0xE1, 0xE1, 0xE1), false};
    if (parent) {
        parent->SendMessage(kWmCtlColorBtn, reinterpret_cast<WParam>(&colors), static_cast<LParam>(GetSafeHwnd()));
    }
    const Rect client = GetClientRect();
    canvas.Rectangle(client, colors.background, MakeColorRef(0xAD, 0xAD, 0xAD));
    if (state & kOdsFocus) {
        canvas.DottedFrame(client.Deflated(2), colors.text);
    }
    canvas.DrawText(GetWindowText(), client, colors.text, GetTextFormat());
}

}  // namespace ombrix::platform::window
