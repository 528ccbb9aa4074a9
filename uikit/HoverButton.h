#pragma once
// A flat owner-drawn button with colour triples for its looks (normal, hover,
// pushed, focused, disabled) that tells its parent when the pointer enters
// and leaves it, once each.
#include "platform/window/OmbrixButton.h"
#include "platform/graphics/OmbrixColor.h"

namespace ombrix::uikit {

class CHoverButton : public ombrix::platform::window::CButton {
public:
    CHoverButton() = default;

    void SetColors(ColorRef fill, ColorRef border, ColorRef text);
    void SetColorsHover(ColorRef fill, ColorRef border, ColorRef text);
    void SetColorsPushed(ColorRef fill, ColorRef border, ColorRef text);
    void SetColorsDisabled(ColorRef fill, ColorRef border, ColorRef text);
    // The focus frame's colour in the normal, hover and pushed looks.
    void SetColorsFocus(ColorRef normal, ColorRef hover, ColorRef pushed);

    bool IsHovered() const { return m_bHover; }

    void DrawItem(DrawItemStruct& item) override;
    bool PreTranslateMessage(const ThreadMessage& message) override;

protected:
    void OnMouseMove(WParam keys, Point point) override;
    void OnMouseLeave() override;

private:
    struct Triple {
        ColorRef fill = 0;
        ColorRef border = 0;
        ColorRef text = 0;
    };

    bool m_bHover = false;
    Triple m_normal;
    Triple m_hover;
    bool m_bHasHoverColors = false;
    Triple m_pushed;
    bool m_bHasPushedColors = false;
    Triple m_focus;  // normal, hover, pushed
    bool m_bHasFocusColors = false;
    Triple m_disabled;
    bool m_bHasDisabledColors = false;
};

}  // namespace ombrix::uikit
