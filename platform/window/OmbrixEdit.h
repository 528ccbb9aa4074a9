#pragma once
// A single-line edit: a caret, a selection made by the keyboard or the mouse,
// a length limit, and a change notification. Text arrives as the window
// system's character messages (typed UTF-8 turned into UTF-16 units); a
// character outside the Basic Multilingual Plane arrives as two units and is
// inserted whole, so the text never holds half a pair. Every index here
// counts UTF-16 units.
//
// Notifications go to the parent as kWmCommand (low word the control id, high
// word the code, lParam the edit's handle), after the edit itself has had them
// through OnNotifyReflect: a derived edit handles its own notifications there
// first, as a control handles reflected ones, and may keep them from the parent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::platform::window {

constexpr std::uint32_t kEnSetFocus = 0x0100;
constexpr std::uint32_t kEnKillFocus = 0x0200;
constexpr std::uint32_t kEnChange = 0x0300;
constexpr std::uint32_t kEnMaxText = 0x0501;
constexpr std::uint32_t kEmLimitText = 0x00C5;

class CEdit : public CWindow {
public:
    // The limit an edit starts with, in UTF-16 units.
    static constexpr std::size_t kDefaultLimit = 32767;

    CEdit();
    ~CEdit() override;

    bool Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id);

    // Replaces the text (cut to the limit), puts the caret at its start, and
    // notifies a change.
    void SetText(const wstring& text);
    const wstring& GetText() const { return m_text; }

    // start..end in any order; an end of -1 (or past the text) is the end.
    // The caret goes to end. Ends inside a surrogate pair move to its start.
    void SetSel(long start, long end);
    void GetSel(std::size_t* start, std::size_t* end) const;
    std::size_t GetCaret() const { return m_nCaret; }
    // Replaces the selection with text, as much of it as the limit lets in;
    // notifies a change when anything changed.
    void ReplaceSel(const wstring& text);
    // 0 restores the default.
    void SetLimitText(std::size_t limit);
    std::size_t GetLimitText() const { return m_nLimit; }
    // Scrolls the text sideways so the caret shows.
    void ScrollCaret();

    void SetColors(ColorRef text, ColorRef background);
    // Room kept free of text at either side, in pixels (a button's place).
    void SetMargins(int left, int right);
    int GetRightMargin() const { return m_nRightMargin; }

    // The text index nearest to a point of the client area.
    std::size_t IndexFromPoint(Point point);
    // The caret's x at an index, in the client area.
    int PositionOfIndex(std::size_t index);

    // Also takes kEmSetSel (start, end; a start of -1 takes the selection
    // away), kEmScrollCaret, kEmLimitText and the window's font.
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    // Runs before the parent is told; true keeps the notification from it.
    virtual bool OnNotifyReflect(std::uint32_t code) { return false; }
    // Paints the room the right margin keeps (nothing by default).
    virtual void DrawRightMargin(ombrix::platform::graphics::CCanvas& canvas, const Rect& rect) {}

    void OnKeyDown(std::uint32_t vk) override;
    void OnKeyUp(std::uint32_t vk) override;
    void OnChar(wchar c) override;
    void OnLButtonDown(WParam keys, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;
    void OnSetFocus() override;
    void OnKillFocus() override;

    void Notify(std::uint32_t code);

private:
    struct CLayout;
    CLayout& Layout();
    void DropLayout();
    void MoveCaret(std::size_t to, bool extend);
    std::size_t PreviousIndex(std::size_t index) const;
    std::size_t NextIndex(std::size_t index) const;
    void DeleteRange(std::size_t from, std::size_t to);

    wstring m_text;
    std::size_t m_nCaret = 0;
    std::size_t m_nAnchor = 0;
    std::size_t m_nLimit = kDefaultLimit;
    wchar m_pendingHigh = 0;  // the first half of a pair typed, until its second comes
    bool m_bShift = false;
    bool m_bControl = false;
    bool m_bMouseSelecting = false;
    int m_nScroll = 0;
    int m_nLeftMargin = 2;
    int m_nRightMargin = 0;
    ColorRef m_textColor = 0;
    ColorRef m_background = MakeColorRef(0xFF, 0xFF, 0xFF);
    CLayout* m_pLayout = nullptr;
};

}  // namespace ombrix::platform::window

// Code in every folder names these as the system's own names, from the ombrix:: scope.
namespace ombrix {
using platform::window::kEmLimitText;
using platform::window::kEnChange;
using platform::window::kEnKillFocus;
using platform::window::kEnMaxText;
using platform::window::kEnSetFocus;
}  // namespace ombrix
