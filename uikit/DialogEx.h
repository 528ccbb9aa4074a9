#pragma once
// Dialogs built from the templates of resource bundles: a top-level window
// with the template's title and size, and a child control for each entry of
// the template, found afterwards by its id. Enter and Esc reach OnOK and
// OnCancel, as do the IDOK and IDCANCEL buttons.
//
// Templates are laid out for 96 DPI: a dialog takes the DPI of the monitor
// it appears on (a panel or page its parent's) and scales every rectangle and
// its font by it, as floor(value x DPI / 96 + 0.5); a subclass scales its own
// sizes with Scaled.
//
// A subclass binds its own control objects to template ids (ControlFor), as
// dialog data exchange attaches members to a template's controls; ids it
// does not bind get the toolkit's control of their kind.
//
// Nothing modal blocks a test: DoModal and MessageBox first ask a hook that
// a test may set, and run their nested loop only when the hook leaves the
// answer to the user.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/resources/OmbrixResourceBundle.h"
#include "platform/window/OmbrixWindow.h"

namespace ombrix::uikit {

// Control ids and answers of dialogs and message boxes.
constexpr std::uint32_t kIdOk = 1;
constexpr std::uint32_t kIdCancel = 2;

// Message box types.
constexpr unsigned kMbOk = 0x00;
constexpr unsigned kMbOkCancel = 0x01;
constexpr unsigned kMbTypeMask = 0x0F;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconWarning = 0x30;
constexpr unsigned kMbIconInformation = 0x40;

// The font every dialog starts with (a template names none), at 96 DPI.
LogFont DefaultDialogFont();

// Static text: its window text in the colours its parent answers to
// kWmCtlColorStatic, left-aligned and centred vertically.
class CStaticText : public ombrix::platform::window::CWindow {
public:
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;
};

// How a dialog makes the control of a template entry: `make` gives the
// object for an entry the dialog binds none of its own to, and `create`
// makes the window of an object (made so, or bound by the subclass) as the
// entry says, a child of the dialog; false when it cannot. "button",
// "static" and "edit" are known from the start; a kind nobody registered is
// shown as static text.
struct DialogControlKind {
    std::function<std::unique_ptr<ombrix::platform::window::CWindow>()> make;
    std::function<bool(ombrix::platform::window::CWindow& control,
                       const ombrix::platform::resources::DialogControl& entry, std::uint32_t style, const Rect& rect,
                       ombrix::platform::window::CWindow& dialog)>
        create;
};
// False when the kind is taken or the handler incomplete. Process-wide.
bool RegisterDialogControlKind(const std::string& kind, DialogControlKind handler);

class CDialogEx : public ombrix::platform::window::CWindow {
public:
    // The template `templateId` of the process's resource chain; the parent
    // (the owner, for a top-level dialog) gets its notifications.
    explicit CDialogEx(const ombrix::platform::resources::ResourceId& templateId,
                       ombrix::platform::window::CWindow* parent = nullptr);
    // For a template handed over in CreateIndirect.
    explicit CDialogEx(ombrix::platform::window::CWindow* parent = nullptr);
    ~CDialogEx() override;

    // A modeless dialog from the template; false (and a log line) when the
    // template is missing or a window cannot be made. Hidden until shown,
    // unless the template's own window is visible.
    bool Create(ombrix::platform::window::CWindow* parent = nullptr);
    bool CreateIndirect(const ombrix::platform::resources::DialogTemplate& dialog,
                        ombrix::platform::window::CWindow* parent = nullptr);
    // The same, as a child of parent at the template's position in its
    // client area: a panel or page that moves with the window it is part of.
    bool CreateChild(ombrix::platform::window::CWindow& parent);

    // Shows the dialog and handles messages until EndDialog; returns its
    // result, -1 when it could not be made. The owner is disabled meanwhile.
    int DoModal();
    // Runs the loop of a modeless dialog already made until EndDialog (or
    // its window goes); returns the result, -1 on a quit or a closed queue.
    // The application's main window runs the program so.
    int RunModalLoop();
    // Ends a modal dialog with the result, or hides a modeless one (and ends
    // its RunModalLoop).
    void EndDialog(int result);
    bool IsModal() const { return m_bModal; }

    ombrix::platform::window::CWindow* GetOwner() const { return m_pOwner; }
    // The DPI the dialog was laid out for (96 until it is made), and a size
    // given for 96 DPI at that DPI.
    unsigned GetDialogDpi() const { return m_nDpi; }
    int Scaled(int value) const;
    // The font every dialog starts with, at the dialog's DPI; and one of
    // another face and height (in 96-DPI pixels, negative as a LOGFONT's).
    LogFont DialogFont() const;
    LogFont ScaledFont(const char* face, int height, bool bold = false) const;
    // The window class a top-level dialog is made of from now on (so that
    // another start of the program finds its main window by class),
    // registered as a plain dialog class when nobody did. Children keep the
    // toolkit's class.
    void SetWindowClassName(const std::string& className) { m_strClassName = className; }
    // Moves the focus to the first enabled, visible child.
    void FocusFirstChild();

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    bool PreTranslateMessage(const ThreadMessage& message) override;
    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    // Once the controls exist; the return value is not read.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    bool OnCommand(WParam wParam, LParam lParam) override;
    void OnClose() override { OnCancel(); }

    // A control object of the subclass for the template's control, or null
    // for the toolkit's own control of that kind. It is created as the
    // template says (a child with the template's id, text and rectangle).
    virtual ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control);

    // The colour query of a child (kWmCtlColorStatic, kWmCtlColorEdit,
    // kWmCtlColorBtn) or of the dialog itself (kWmCtlColorDlg, control
    // null); false leaves the defaults.
    virtual bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors);

private:
    const ombrix::platform::resources::DialogTemplate* FindTemplate(
        std::vector<ombrix::platform::resources::BundlePtr>& bundles) const;
    bool CreateFrom(const ombrix::platform::resources::DialogTemplate& dialog,
                    ombrix::platform::window::CWindow* parent, bool child);
    bool CreateControls(const ombrix::platform::resources::DialogTemplate& dialog);
    Rect ScaledRect(int x, int y, int cx, int cy) const;

    std::optional<ombrix::platform::resources::ResourceId> m_templateId;
    unsigned m_nDpi = 96;
    std::string m_strClassName;
    ombrix::platform::window::CWindow* m_pOwner = nullptr;
    std::vector<std::unique_ptr<ombrix::platform::window::CWindow>> m_ownControls;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nResult = -1;
};

// ---- test hooks for everything modal -------------------------------------------

struct MessageBoxRequest {
    WindowHandle owner = 0;
    wstring text;
    wstring caption;
    unsigned type = kMbOk;
};
// Answers a message box in place of the user (kIdOk, kIdCancel); null
// removes it. Process-wide.
using MessageBoxHook = std::function<int(const MessageBoxRequest& request)>;
void SetMessageBoxHook(MessageBoxHook hook);

// Called when a modal dialog is up, before its loop: a value ends the
// dialog with that result at once; nothing runs the loop. Process-wide.
using ModalLoopHook = std::function<std::optional<int>(CDialogEx& dialog)>;
void SetModalLoopHook(ModalLoopHook hook);

// A modal message box: the text, an OK (and Cancel) button; returns the
// button's id.
int MessageBox(ombrix::platform::window::CWindow* owner, const wstring& text, const wstring& caption, unsigned type);

}  // namespace ombrix::uikit
