#pragma once
// A tooltip: one small popup that shows a tool's text next to the pointer
// while its owner relays the pointer's moves over the tool, and goes when
// popped. It never takes activation.
#include <cstdint>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

class CToolTipCtrl : public ombrix::platform::window::CWindow {
public:
    // The popup for tools of owner; hidden until a relayed move shows it.
    bool Create(ombrix::platform::window::CWindow* owner);
    void SetMaxTipWidth(int width) { m_nMaxWidth = width; }
    // One tool: its window and its text (a second call replaces both).
    bool AddTool(ombrix::platform::window::CWindow* tool, const wstring& text);
    const wstring& GetToolText() const { return m_strText; }
    // An inactive tooltip never shows.
    void Activate(bool active);
    // A pointer move of the owner's (its client coordinates in lParam) shows
    // the text under the pointer, or moves it along.
    void RelayEvent(const ThreadMessage& message);
    void Pop();
    bool IsShown() const { return IsWindowVisible(); }

    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

private:
    ombrix::platform::window::CWindow* m_pTool = nullptr;
    wstring m_strText;
    int m_nMaxWidth = 300;
    bool m_bActive = false;
};

}  // namespace ombrix::uikit
