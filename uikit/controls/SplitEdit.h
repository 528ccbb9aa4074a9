#pragma once
// An edit with one button inside its right edge: a magnifier while the text
// is empty (when made with one), a clear cross while there is text; a click
// on the cross empties the edit. It can watch its thread's mouse messages and
// window-procedure returns through two hooks, which reach the edit named by
// the property "PROP_SPLITEDIT_OBJPTR" of the window concerned (its parent
// carries it, for the edit that initialised last).
//
// The property is taken off the parent when the edit is destroyed, so no
// hook ever reaches a destroyed edit.
//
// Three edits build on it: the in-place edit (Enter or a click on the parent
// outside it commits, Esc cancels), the search edit (every change reported)
// and the auto-complete edit.
#include <cstdint>
#include <string>

#include "uikit/CGdiplusWrapper.h"
#include "platform/window/OmbrixEdit.h"

namespace ombrix::uikit::controls {

// The control-initialisation message a dialog gives its controls.
constexpr std::uint32_t kWmMfcInitCtrl = 0x037C;
// The mouse hook's hit-test code for a point in a client area.
constexpr std::uint32_t kHtClient = 1;

extern const char* const kSplitEditProperty;  // "PROP_SPLITEDIT_OBJPTR"

// What the button shows.
enum class SplitButton { Hidden, Search, Clear };

// The button for a text: the magnifier (when there is one) while empty, the
// cross (when there is one) while not, else hidden.
SplitButton ButtonFor(bool textEmpty, bool hasSearchIcon, bool hasClearIcon);

class CSplitEdit : public ombrix::platform::window::CEdit {
public:
    CSplitEdit(ColorRef backColor, bool searchButton);
    ~CSplitEdit() override;

    // Makes the edit and initialises it as its dialog would (kWmMfcInitCtrl).
    bool Create(std::uint32_t style, const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id);

    void SetBackColor(ColorRef color) { m_clrBack = color; }
    float GetDpi() const { return m_fDpi; }

    bool SetMouseHook();
    void UnhookMouseHook();
    bool SetCallWndRetHook();
    void UnhookCallWndRetHook();
    bool HasMouseHook() const { return m_hMouseHook != 0; }
    bool HasCallWndRetHook() const { return m_hCallWndRetHook != 0; }

    SplitButton GetButton() const { return m_eButton; }
    // The button's rectangle in the client area; empty while hidden.
    Rect GetButtonRect() const;
    // The DPI the icons were chosen for, and their edge.
    double GetIconDpi() const { return m_fIconDpi; }
    int GetButtonWidth() const { return m_nButtonWidth; }

    virtual void MouseProc(WindowHandle window, std::uint32_t message, const Point& screenPoint,
                           std::uint32_t hitTestCode)
    {
    }
    virtual void CallWndRetProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {}

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

protected:
    void InitControl();
    void EnableButtonImage();
    virtual void OnBrowse();
    bool OnNotifyReflect(std::uint32_t code) override;
    void DrawRightMargin(ombrix::platform::graphics::CCanvas& canvas, const Rect& rect) override;
    void OnLButtonDown(WParam keys, Point point) override;
    void OnDestroy() override;

    WindowHandle m_hWndParent = 0;

private:
    static CSplitEdit* FromProperty(WindowHandle window);

    ColorRef m_clrBack;
    HookId m_hMouseHook = 0;
    HookId m_hCallWndRetHook = 0;
    bool m_bSearchButton;
    ombrix::uikit::CGdiplusWrapper m_searchIcon;
    ombrix::uikit::CGdiplusWrapper m_clearIcon;
    float m_fDpi;
    double m_fIconDpi = 96;
    int m_nButtonWidth = 0;
    SplitButton m_eButton = SplitButton::Hidden;
    bool m_bInitialised = false;
};

// Commits on Enter or on a left click on its parent outside it, cancels on
// Esc: WM_EDIT_SET_TEXT and WM_EDIT_CANCEL to the parent, which reads the
// text itself. Its mouse hook is in place exactly while it is visible.
class CInPlaceEditCtrl : public CSplitEdit {
public:
    CInPlaceEditCtrl();
    bool Create(std::uint32_t style, const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id);
    bool PreTranslateMessage(const ThreadMessage& message) override;
    void MouseProc(WindowHandle window, std::uint32_t message, const Point& screenPoint,
                   std::uint32_t hitTestCode) override;
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
};

// Tells its parent of every change of its text (WM_SEARCH_TEXT_CHANGED).
class CSearchEditCtrl : public CSplitEdit {
public:
    CSearchEditCtrl();
    bool Create(std::uint32_t style, const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id);

protected:
    bool OnNotifyReflect(std::uint32_t code) override;
};

// The font the in-place and search edits take: "Segoe UI" of 13 points.
int PointFontPixels(int tenthsOfPoints, double dpi);

}  // namespace ombrix::uikit::controls
