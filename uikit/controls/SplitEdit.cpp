/*
 * Implements an edit box with an icon button in its right margin, plus an in-place and a search
 * variant that report to the parent window. Create sends an initialising message that loads the
 * icons and stores the object's address as a property of the parent. After that, each text change
 * picks the button again and resizes the margin, from which the button's hit area is taken. The
 * thread hooks capture no object and find the edit through that property, so OnDestroy takes down
 * both the hooks and the property.
 */
#include "uikit/controls/SplitEdit.h"

#include <cmath>

#include "uikit/controls/ControlsResources.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/threads/OmbrixWindowMessages.h"

using ombrix::appmessages::WM_EDIT_CANCEL;
using ombrix::appmessages::WM_EDIT_SET_TEXT;
using ombrix::appmessages::WM_SEARCH_TEXT_CHANGED;
using ombrix::platform::graphics::CCanvas;
using ombrix::platform::window::CEdit;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::GetPresentation;
using ombrix::uikit::CGdiplusWrapper;

namespace ombrix::uikit::controls {

// The value under this name is the address of a CSplitEdit, and it is set on the edit's parent,
// not on the edit.
const char* const kSplitEditProperty = "PROP_SPLITEDIT_OBJPTR";

namespace {

constexpr ColorRef kSystemWindow = MakeColorRef(0xFF, 0xFF, 0xFF);

// Gives the constructor a DPI before there is a window to ask. A primary monitor reporting 0, or
// no primary monitor, yields 96.
double PrimaryMonitorDpi()
{
    for (const auto& monitor : GetPresentation().Monitors()) {
        if (monitor.primary) {
            return monitor.dpi != 0 ? monitor.dpi : 96;
        }
    }
    return 96;
}

}  // namespace

// An icon that did not load hides the button instead of leaving a blank one. The in-place edit
// loads no search icon, so its button is hidden while the text is empty.
SplitButton ButtonFor(bool textEmpty, bool hasSearchIcon, bool hasClearIcon)
{
    if (textEmpty) {
        return hasSearchIcon ? SplitButton::Search : SplitButton::Hidden;
    }
    return hasClearIcon ? SplitButton::Clear : SplitButton::Hidden;
}

// Rounds to the nearest pixel, with 72 points to the inch: 130 is 13 points, which gives 17 pixels
// at 96 DPI (17.33) and 26 at 144. A DPI of zero or less counts as 96.
int PointFontPixels(int tenthsOfPoints, double dpi)
{
    return static_cast<int>(std::floor(tenthsOfPoints / 10.0 * (dpi > 0 ? dpi : 96) / 72.0 + 0.5));
}

CSplitEdit::CSplitEdit(ColorRef backColor, bool searchButton)
    : m_clrBack(backColor), m_bSearchButton(searchButton), m_fDpi(static_cast<float>(PrimaryMonitorDpi()))
{
}

CSplitEdit::~CSplitEdit()
{
    // Here, while this class's OnDestroy still runs: the hooks and the
    // property go with the window.
    DestroyWindow();
}

// The message is handled before SendMessage returns, so the icons and margins are ready when this
// returns true.
bool CSplitEdit::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    if (!CEdit::Create(style, rect, parent, id)) {
        return false;
    }
    SendMessage(kWmMfcInitCtrl);
    return true;
}

LResult CSplitEdit::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    if (message == kWmMfcInitCtrl) {
        InitControl();
        return 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

// Can run again: the old icons are dropped before new ones are loaded. Without a bundle both stay
// invalid and the button is hidden.
void CSplitEdit::InitControl()
{
    // The handle is kept because OnDestroy needs it to find the property again.
    if (m_hWndParent == 0 && GetParent()) {
        m_hWndParent = GetParent()->GetSafeHwnd();
    }
    // A parent has one such property, so a second edit on the same parent takes the place of the
    // first, and hooks then reach only the second.
    SetWindowProperty(m_hWndParent, kSplitEditProperty, reinterpret_cast<std::uintptr_t>(this));
    m_fIconDpi = CWindow::GetDpi();
    const ombrix::platform::resources::BundlePtr bundle = ControlsBundle();
    m_clearIcon.DestroyBitmap();
    m_searchIcon.DestroyBitmap();
    if (bundle) {
        m_clearIcon.LoadBitmapFromResource(IconForDpi(kClearIcons, m_fIconDpi), bundle, kIconType);
        if (m_bSearchButton &&
            !m_searchIcon.LoadBitmapFromResource(IconForDpi(kSearchIcons, m_fIconDpi), bundle, kIconType)) {
            // A missing search icon is only logged; the control still works without it.
            OMBRIX_LOG(3, "CSplitEdit::LoadSearchButtonIcon - LoadImage failed with error: " << kResourceNameNotFound);
        }
    }
    // Two pixels of room are added, so an icon 16 wide gives a button of 18.
    m_nButtonWidth = m_clearIcon.IsValid() ? m_clearIcon.GetWidth() + 2 : 0;
    // Change notifications that arrive before this point are ignored, as the icons they would
    // choose between are not loaded yet.
    m_bInitialised = true;
    EnableButtonImage();
}

// Has to run after any change to the text or the icons, since drawing and clicks both use the
// state chosen here.
void CSplitEdit::EnableButtonImage()
{
    m_eButton = ButtonFor(GetText().empty(), m_searchIcon.IsValid(), m_clearIcon.IsValid());
    // The clear icon sets the width for both buttons, so the margin stays the same when one
    // replaces the other. The search icon's own width counts only if the clear icon is missing,
    // and a hidden button gives its room back to the text.
    const int width =
        m_eButton == SplitButton::Hidden ? 0 : (m_nButtonWidth > 0 ? m_nButtonWidth : m_searchIcon.GetWidth() + 2);
    SetMargins(2, width);
    Invalidate();
}

// Taken from the margin rather than from the icon, so the clickable area matches the space the
// text leaves free.
Rect CSplitEdit::GetButtonRect() const
{
    if (m_eButton == SplitButton::Hidden) {
        return Rect{};
    }
    const Rect client = GetClientRect();
    return Rect{client.right - GetRightMargin(), client.top, client.right, client.bottom};
}

// Runs for either button. The search button shows only while the text is empty, so a click on it
// has nothing to erase.
void CSplitEdit::OnBrowse()
{
    SetText(u"");
}

bool CSplitEdit::OnNotifyReflect(std::uint32_t code)
{
    if (code == kEnChange && m_bInitialised) {
        EnableButtonImage();
    }
    return false;
}

void CSplitEdit::DrawRightMargin(CCanvas& canvas, const Rect& rect)
{
    const CGdiplusWrapper& icon = m_eButton == SplitButton::Clear ? m_clearIcon : m_searchIcon;
    if (m_eButton == SplitButton::Hidden || !icon.IsValid()) {
        return;
    }
    canvas.FillRect(rect, m_clrBack);
    // Centres the icon: in a margin from 100 to 118, an icon 16 wide starts at 101.
    const int x = (rect.left + rect.right) / 2 - icon.GetWidth() / 2;
    const int y = (rect.top + rect.bottom) / 2 - icon.GetHeight() / 2;
    icon.DrawBitmap(canvas.Cairo(), x, y);
}

// A press on the button is not passed on, so the base class does not treat it as a click in the
// text.
void CSplitEdit::OnLButtonDown(WParam keys, Point point)
{
    if (GetButtonRect().Contains(point)) {
        OnBrowse();
        return;
    }
    CEdit::OnLButtonDown(keys, point);
}

void CSplitEdit::OnDestroy()
{
    CEdit::OnDestroy();
    // Both calls do nothing if their hook was not set, so no check is needed here.
    UnhookMouseHook();
    UnhookCallWndRetHook();
    // Only this edit's own mark: a later edit on the same parent keeps its.
    if (m_hWndParent != 0 &&
        GetWindowProperty(m_hWndParent, kSplitEditProperty) == reinterpret_cast<std::uintptr_t>(this)) {
        RemoveWindowProperty(m_hWndParent, kSplitEditProperty);
    }
}

// Expects the handle of the parent, where InitControl put the property; the edit's own handle does
// not lead to it.
CSplitEdit* CSplitEdit::FromProperty(WindowHandle window)
{
    return reinterpret_cast<CSplitEdit*>(GetWindowProperty(window, kSplitEditProperty));
}

// Calling it again keeps the hook already set. The callback ignores messages for windows that do
// not carry the property.
bool CSplitEdit::SetMouseHook()
{
    if (m_hMouseHook == 0) {
        m_hMouseHook = SetThreadMouseHook([](const ThreadMessage& message) {
            if (CSplitEdit* edit = FromProperty(message.window)) {
                // Mouse messages carry client coordinates, while MouseProc takes screen ones, so
                // the point is converted through the window that received it.
                Point screen = PointFromLParam(message.lParam);
                if (CWindow* target = CWindow::FromHandle(message.window)) {
                    screen = target->ClientToScreen(screen);
                }
                edit->MouseProc(message.window, message.message, screen, kHtClient);
            }
            return false;
        });
    }
    return m_hMouseHook != 0;
}

void CSplitEdit::UnhookMouseHook()
{
    if (m_hMouseHook != 0) {
        RemoveThreadHook(m_hMouseHook);
        m_hMouseHook = 0;
    }
}

// Works like the mouse hook, but the callback sees sent messages after the window has processed
// them.
bool CSplitEdit::SetCallWndRetHook()
{
    if (m_hCallWndRetHook == 0) {
        m_hCallWndRetHook = SetThreadCallWindowReturnHook([](const CallWindowReturn& call) {
            if (CSplitEdit* edit = FromProperty(call.window)) {
                edit->CallWndRetProc(call.window, call.message, call.wParam, call.lParam);
            }
        });
    }
    return m_hCallWndRetHook != 0;
}

void CSplitEdit::UnhookCallWndRetHook()
{
    if (m_hCallWndRetHook != 0) {
        RemoveThreadHook(m_hCallWndRetHook);
        m_hCallWndRetHook = 0;
    }
}

// ---- the in-place edit --------------------------------------------------------

CInPlaceEditCtrl::CInPlaceEditCtrl() : CSplitEdit(kSystemWindow, false) {}

// The font is set once the window exists. Its height is negative because, by the LogFont
// convention, that asks for a character height and not a cell height.
bool CInPlaceEditCtrl::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    if (!CSplitEdit::Create(style, rect, parent, id)) {
        return false;
    }
    SetFont(LogFont{"Segoe UI", -PointFontPixels(130, GetDpi()), false, false}, true);
    return true;
}

// Takes Return and Escape before the edit sees them and turns them into commit and cancel. Both
// keys are swallowed even if there is no parent to tell.
bool CInPlaceEditCtrl::PreTranslateMessage(const ThreadMessage& message)
{
    if (message.window == GetSafeHwnd() && message.message == kWmKeyDown) {
        if (message.wParam == kVkReturn || message.wParam == kVkEscape) {
            if (CWindow* parent = GetParent()) {
                parent->SendMessage(message.wParam == kVkReturn ? WM_EDIT_SET_TEXT : WM_EDIT_CANCEL, 0, 0);
            }
            return true;
        }
    }
    return CSplitEdit::PreTranslateMessage(message);
}

// Ties the mouse hook to visibility, so presses are watched only while the edit is shown.
LResult CInPlaceEditCtrl::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    const LResult result = CSplitEdit::WindowProc(message, wParam, lParam);
    if (message == kWmShowWindow) {
        if (wParam != 0) {
            SetMouseHook();
        } else {
            UnhookMouseHook();
        }
    }
    return result;
}

// Commits the text when the parent is pressed outside the edit. Presses that go to other windows,
// sibling controls included, are ignored.
void CInPlaceEditCtrl::MouseProc(WindowHandle window, std::uint32_t message, const Point& screenPoint,
                                 std::uint32_t)
{
    if (message != kWmLButtonDown || window != m_hWndParent) {
        return;
    }
    // Subtracting the edit's screen origin gives client coordinates: with the origin at (200,
    // 100), a press at (190, 110) becomes (-10, 10), which lies outside and commits.
    const Point origin = ClientToScreen(Point{0, 0});
    const Point client{screenPoint.x - origin.x, screenPoint.y - origin.y};
    if (!GetClientRect().Contains(client)) {
        if (CWindow* parent = GetParent()) {
            parent->SendMessage(WM_EDIT_SET_TEXT, 0, 0);
        }
    }
}

// ---- the search edit ------------------------------------------------------------

CSearchEditCtrl::CSearchEditCtrl() : CSplitEdit(kSystemWindow, true) {}

bool CSearchEditCtrl::Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id)
{
    if (!CSplitEdit::Create(style, rect, parent, id)) {
        return false;
    }
    SetFont(LogFont{"Segoe UI", -PointFontPixels(130, GetDpi()), false, false}, true);
    return true;
}

// The base runs first, so the button already matches the new text when the parent hears of the
// change. The message carries no text; the parent has to read it from the edit.
bool CSearchEditCtrl::OnNotifyReflect(std::uint32_t code)
{
    CSplitEdit::OnNotifyReflect(code);
    if (code == kEnChange) {
        if (CWindow* parent = GetParent()) {
            parent->SendMessage(WM_SEARCH_TEXT_CHANGED, 0, 0);
        }
    }
    return false;
}

}  // namespace ombrix::uikit::controls
