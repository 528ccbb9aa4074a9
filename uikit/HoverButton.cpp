#include "uikit/HoverButton.h"

#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"

using ombrix::appmessages::WM_CLASS_ITEM_HIGHLIGHT;
using ombrix::appmessages::WM_CLASS_ITEM_UNHIGHLIGHT;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CButton;
using ombrix::platform::window::CWindow;

namespace ombrix::uikit {

void CHoverButton::SetColors(ColorRef fill, ColorRef border, ColorRef text)
{
    m_normal = Triple{fill, border, text};
}

void CHoverButton::SetColorsHover(ColorRef fill, ColorRef border, ColorRef text)
{
    m_hover = Triple{fill, border, text};
    m_bHasHoverColors = true;
}

void CHoverButton::SetColorsPushed(ColorRef fill, ColorRef border, ColorRef text)
{
    m_pushed = Triple{fill, border, text};
    m_bHasPushedColors = true;
}

void CHoverButton::SetColorsDisabled(ColorRef fill, ColorRef border, ColorRef text)
{
    m_disabled = Triple{fill, border, text};
    m_bHasDisabledColors = true;
}

void CHoverButton::SetColorsFocus(ColorRef normal, ColorRef hover, ColorRef pushed)
{
    m_focus = Triple{normal, hover, pushed};
    m_bHasFocusColors = true;
}

void CHoverButton::DrawItem(DrawItemStruct& item)
{
    try {
        if (item.ctlType != kOdtButton || !item.canvas) {
            return;
        }
        // The look, by priority: pushed under the pointer, disabled, hovered, normal.
        const Triple* look = &m_normal;
        const ColorRef* focus = &m_focus.fill;
        if (m_bHover && (item.itemState & kOdsSelected) && m_bHasPushedColors) {
            look = &m_pushed;
            focus = &m_focus.text;
        } else if ((item.itemState & kOdsDisabled) && m_bHasDisabledColors) {
            look = &m_disabled;
            focus = nullptr;
        } else if (m_bHover && m_bHasHoverColors) {
            look = &m_hover;
            focus = &m_focus.border;
        }
        CCanvas& canvas = *item.canvas;
        canvas.Rectangle(item.rect, look->fill, look->border);
        if ((item.itemState & kOdsFocus) && m_bHasFocusColors && focus) {
            canvas.DottedFrame(item.rect.Deflated(2), *focus);
        }
        canvas.DrawText(GetWindowText(), item.rect, look->text, GetTextFormat());
    } OMBRIX_CATCH_ALL()
}

bool CHoverButton::PreTranslateMessage(const ThreadMessage& message)
{
    if (message.message == kWmKeyDown && message.wParam == kVkReturn) {
        SendMessage(kBmClick);
        return true;
    }
    return false;
}

void CHoverButton::OnMouseMove(WParam keys, Point point)
{
    try {
        if (!m_bHover) {
            if (!TrackMouseLeave()) {
                return;
            }
            m_bHover = true;
            if (CWindow* parent = GetParent()) {
                parent->SendMessage(WM_CLASS_ITEM_HIGHLIGHT, 0, 0);
            }
            Invalidate();
        }
        CButton::OnMouseMove(keys, point);
    } OMBRIX_CATCH_ALL()
}

void CHoverButton::OnMouseLeave()
{
    try {
        if (TrackMouseLeave(true)) {
            m_bHover = false;
            if (CWindow* parent = GetParent()) {
                parent->SendMessage(WM_CLASS_ITEM_UNHIGHLIGHT, 0, 0);
            }
            Invalidate();
            CButton::OnMouseLeave();
        }
    } OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::uikit
