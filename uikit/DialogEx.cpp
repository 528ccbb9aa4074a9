/*
 * Builds dialogs from templates and runs them, modal or not. Create and CreateChild find a
 * template in the resource chain, CreateIndirect takes one from the caller, and all three reach
 * CreateFrom, which settles the DPI, makes the window, then the controls, and last sends
 * kWmInitDialog. Controls come from a table of kinds that the program can extend. EndDialog stores
 * the result and sets a flag that the modal loops test. The kinds and the two hooks are
 * process-wide, each set behind its own mutex, and MessageBox is built from the same parts.
 */
#include "uikit/DialogEx.h"

#include <map>
#include <mutex>

#include "uikit/HoverButton.h"
#include "platform/window/OmbrixButton.h"
#include "platform/window/OmbrixEdit.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/graphics/OmbrixTextRanges.h"

using ombrix::platform::graphics::CCanvas;
using ombrix::platform::graphics::ScaleForDpi;
using ombrix::platform::graphics::TextFormat;
using ombrix::platform::window::CButton;
using ombrix::platform::window::CEdit;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::DpiAt;

namespace ombrix::uikit {

namespace {

constexpr ColorRef kDefaultDialogBack = MakeColorRef(0xF0, 0xF0, 0xF0);
constexpr ColorRef kDefaultText = MakeColorRef(0, 0, 0);
const char* const kDialogClass = "OmbrixDialog";

struct CControlKinds {
    std::mutex mutex;
    std::map<std::string, DialogControlKind> kinds;
};

// Returns false for an object that is not a button, which lets CreateControls go on to its next
// maker.
bool CreateButton(CWindow& control, const ombrix::platform::resources::DialogControl& entry, std::uint32_t style,
                  const Rect& rect, CWindow& dialog)
{
    auto* button = dynamic_cast<CButton*>(&control);
    if (!button) {
        return false;
    }
    if (dynamic_cast<CHoverButton*>(button)) {
        style |= kBsOwnerDraw;  // a hover button draws through its parent
    }
    return button->Create(entry.text, style, rect, &dialog, entry.id);
}

// Takes a window object of any type and gives it the "Static" class, which is why it can serve as
// the last resort.
bool CreateStatic(CWindow& control, const ombrix::platform::resources::DialogControl& entry, std::uint32_t style,
                  const Rect& rect, CWindow& dialog)
{
    return control.Create("Static", entry.text, style, rect, &dialog, entry.id);
}

bool CreateEdit(CWindow& control, const ombrix::platform::resources::DialogControl& entry, std::uint32_t style,
                const Rect& rect, CWindow& dialog)
{
    auto* edit = dynamic_cast<CEdit*>(&control);
    if (!edit || !edit->Create(style, rect, &dialog, entry.id)) {
        return false;
    }
    if (!entry.text.empty()) {
        // CEdit's Create takes no text, so the text follows once the window exists.
        edit->SetText(entry.text);
    }
    return true;
}

// Built at first use and deliberately not deleted, so the table can still be used while other
// static objects are being destroyed. The built-in kinds are in place before a caller can register
// one.
CControlKinds& ControlKinds()
{
    static auto* const kinds = [] {
        auto* k = new CControlKinds();
        k->kinds["button"] = DialogControlKind{[] { return std::make_unique<CButton>(); }, CreateButton};
        k->kinds["static"] = DialogControlKind{[] { return std::make_unique<CStaticText>(); }, CreateStatic};
        k->kinds["picture"] = k->kinds["static"];
        k->kinds["edit"] = DialogControlKind{[] { return std::make_unique<CEdit>(); }, CreateEdit};
        return k;
    }();
    return *kinds;
}

// The handler of a kind; static text for one nobody registered.
DialogControlKind KindOf(const std::string& kind, bool* known)
{
    CControlKinds& kinds = ControlKinds();
    std::lock_guard<std::mutex> lock(kinds.mutex);
    auto it = kinds.kinds.find(kind);
    *known = it != kinds.kinds.end();
    // Returns a copy made under the lock, so the handler runs without holding it. The fallback
    // entry exists because ControlKinds puts it there and registration does not replace entries.
    return *known ? it->second : kinds.kinds["static"];
}

struct CModalHooks {
    std::mutex mutex;
    MessageBoxHook messageBox;
    ModalLoopHook modalLoop;
};

CModalHooks& Hooks()
{
    static auto* const hooks = new CModalHooks();
    return *hooks;
}

void RegisterDialogClass()
{
    static std::once_flag once;
    std::call_once(once, [] { RegisterWindowClass(WindowClass{kDialogClass, PointerShape::Arrow, false, 0}); });
}

bool HasStyle(const ombrix::platform::resources::DialogControl& control, const char* style)
{
    for (const auto& s : control.styles) {
        if (s == style) {
            return true;
        }
    }
    return false;
}

// Turns the template's style words into window style bits; words not tested here have no effect. A
// button becomes a tab stop without asking for it.
std::uint32_t ControlStyle(const ombrix::platform::resources::DialogControl& control)
{
    std::uint32_t style = kWsChild;
    if (!HasStyle(control, "hidden")) {
        style |= kWsVisible;
    }
    if (HasStyle(control, "disabled")) {
        style |= kWsDisabled;
    }
    if (HasStyle(control, "tabstop") || control.kind == "button") {
        style |= kWsTabStop;
    }
    if (HasStyle(control, "ownerdraw")) {
        style |= kBsOwnerDraw;
    }
    return style;
}

}  // namespace

LogFont DefaultDialogFont()
{
    return LogFont{"Sans", -12, false, false};
}

// ---- CStaticText ---------------------------------------------------------------

void CStaticText::OnPaint(CCanvas& canvas)
{
    // The struct starts with the defaults, and the parent may change them through the pointer in
    // wParam. SendMessage returns after the parent has handled it, so a local is enough. Without a
    // parent, or without an answer, the defaults are used.
    ColorQuery colors{kDefaultText, kDefaultDialogBack, false};
    if (CWindow* parent = GetParent()) {
        parent->SendMessage(kWmCtlColorStatic, reinterpret_cast<WParam>(&colors), static_cast<LParam>(GetSafeHwnd()));
    }
    const Rect client = GetClientRect();
    if (!colors.transparent) {
        canvas.FillRect(client, colors.background);
    }
    TextFormat format = GetTextFormat();
    format.centered = false;
    canvas.DrawText(GetWindowText(), client, colors.text, format);
}

// ---- CDialogEx -----------------------------------------------------------------

CDialogEx::CDialogEx(const ombrix::platform::resources::ResourceId& templateId, CWindow* parent)
    : m_templateId(templateId), m_pOwner(parent)
{
}

CDialogEx::CDialogEx(CWindow* parent) : m_pOwner(parent) {}

CDialogEx::~CDialogEx()
{
    // The controls go before the objects that hold them do.
    DestroyWindow();
}

// The first bundle in search order that has the template wins. The result points into that bundle,
// so the caller must keep `bundles` for as long as it uses the pointer, as Create and CreateChild
// do.
const ombrix::platform::resources::DialogTemplate* CDialogEx::FindTemplate(
    std::vector<ombrix::platform::resources::BundlePtr>& bundles) const
{
    if (!m_templateId) {
        OMBRIX_LOG(3, "CDialogEx::Create - no template");
        return nullptr;
    }
    bundles = ombrix::platform::resources::CResourceChain::Process().SearchOrder();
    for (const auto& bundle : bundles) {
        if (const ombrix::platform::resources::DialogTemplate* dialog = bundle->FindDialog(*m_templateId)) {
            return dialog;  // alive while `bundles` holds its bundle
        }
    }
    OMBRIX_LOG(3, "CDialogEx::Create - no dialog template " << m_templateId->Key());
    return nullptr;
}

bool CDialogEx::Create(CWindow* parent)
{
    std::vector<ombrix::platform::resources::BundlePtr> bundles;
    const ombrix::platform::resources::DialogTemplate* dialog = FindTemplate(bundles);
    return dialog && CreateIndirect(*dialog, parent ? parent : m_pOwner);
}

bool CDialogEx::CreateChild(CWindow& parent)
{
    std::vector<ombrix::platform::resources::BundlePtr> bundles;
    const ombrix::platform::resources::DialogTemplate* dialog = FindTemplate(bundles);
    return dialog && CreateFrom(*dialog, &parent, true);
}

bool CDialogEx::CreateIndirect(const ombrix::platform::resources::DialogTemplate& dialog, CWindow* parent)
{
    return CreateFrom(dialog, parent, false);
}

bool CDialogEx::CreateFrom(const ombrix::platform::resources::DialogTemplate& dialog, CWindow* parent, bool child)
{
    // One object has one window at a time; a second creation is refused while the first window
    // exists.
    if (GetSafeHwnd() != 0) {
        return false;
    }
    RegisterDialogClass();
    if (parent) {
        m_pOwner = parent;
    }
    Point origin{0, 0};
    // A top-level dialog's template position counts from the corner of its owner's top-level
    // window. A child's counts from its parent, so its origin stays 0.
    if (!child && m_pOwner && m_pOwner->GetSafeHwnd() != 0) {
        const Rect owner = m_pOwner->GetTopLevel()->GetWindowRect();
        origin = Point{owner.left, owner.top};
    }
    // A panel or page takes its parent's DPI; a window the one of the monitor
    // it lands on.
    const auto* parentDialog = child ? dynamic_cast<const CDialogEx*>(parent) : nullptr;
    // The DPI has to be known before ScaledRect, DialogFont or the controls are used, since they
    // all scale by m_nDpi. The last branch therefore asks with the template's unscaled size.
    if (parentDialog) {
        m_nDpi = parentDialog->GetDialogDpi();
    } else if (child) {
        m_nDpi = parent->GetTopLevel()->GetDpi();
    } else {
        m_nDpi = DpiAt(Rect{origin.x + dialog.x, origin.y + dialog.y, origin.x + dialog.x + dialog.cx,
                            origin.y + dialog.y + dialog.cy});
    }
    Rect rect = ScaledRect(dialog.x, dialog.y, dialog.cx, dialog.cy);
    // The origin is added after scaling because it is already in screen pixels: where scaling
    // doubles, x = 20 in an owner at 300 gives 340, not 640.
    rect = Rect{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    std::string className = kDialogClass;
    if (!child && !m_strClassName.empty()) {
        // Taken when the program registered it already: false is no failure.
        RegisterWindowClass(WindowClass{m_strClassName, PointerShape::Arrow, false, 0});
        className = m_strClassName;
    }
    // A popup is made without a parent window; its owner is known through m_pOwner alone, and
    // DoModal uses that to disable it.
    if (!CWindow::Create(className, dialog.title, child ? kWsChild : kWsPopup, rect, child ? parent : nullptr)) {
        OMBRIX_LOG(3, "CDialogEx::CreateIndirect - the dialog window was not made");
        return false;
    }
    SetFont(DialogFont(), false);
    if (!CreateControls(dialog)) {
        // One control that fails takes the whole dialog down, so no half-built window is left
        // behind.
        DestroyWindow();
        return false;
    }
    // Sent after the controls exist, so OnInitDialog can reach every one of them.
    SendMessage(kWmInitDialog);
    return true;
}

bool CDialogEx::CreateControls(const ombrix::platform::resources::DialogTemplate& dialog)
{
    const LogFont font = DialogFont();
    for (const auto& control : dialog.controls) {
        bool known = false;
        const DialogControlKind kind = KindOf(control.kind, &known);
        // A derived class can return its own member object here. For null the kind makes a new
        // object, which m_ownControls then owns.
        CWindow* window = ControlFor(control);
        if (!window) {
            if (!known) {
                OMBRIX_LOG(2, "CDialogEx::CreateControls - no control of kind \"" << control.kind
                                                                                << "\"; static text stands in");
            }
            m_ownControls.push_back(kind.make());
            window = m_ownControls.back().get();
        }
        const Rect rect = ScaledRect(control.x, control.y, control.cx, control.cy);
        const std::uint32_t style = ControlStyle(control);
        // A bound object the kind cannot make is made as the toolkit's own classes are.
        const bool made = window && (kind.create(*window, control, style, rect, *this) ||
                                     (window->GetSafeHwnd() == 0 && (CreateButton(*window, control, style, rect, *this) ||
                                                                      CreateStatic(*window, control, style, rect, *this))));
        if (!made) {
            OMBRIX_LOG(3, "CDialogEx::CreateControls - control " << control.id << " was not made");
            return false;
        }
        window->SetFont(font, false);
    }
    return true;
}

int CDialogEx::Scaled(int value) const
{
    return ScaleForDpi(value, m_nDpi);
}

Rect CDialogEx::ScaledRect(int x, int y, int cx, int cy) const
{
    // Each edge on its own: neighbours that touch at 96 DPI touch at any DPI.
    return Rect{Scaled(x), Scaled(y), Scaled(x + cx), Scaled(y + cy)};
}

LogFont CDialogEx::DialogFont() const
{
    const LogFont font = DefaultDialogFont();
    return ScaledFont(font.face.c_str(), font.height, font.bold);
}

LogFont CDialogEx::ScaledFont(const char* face, int height, bool bold) const
{
    LogFont font = DefaultDialogFont();
    font.face = face;
    // A negative height keeps its sign while its size is scaled as a positive number, so both
    // signs round alike.
    font.height = height < 0 ? -Scaled(-height) : Scaled(height);
    font.bold = bold;
    return font;
}

// Returns the result given to EndDialog or by the hook, or -1 when the dialog could not be made or
// ended without an answer. The window is destroyed before it returns, so a later call builds it
// anew.
int CDialogEx::DoModal()
{
    if (GetSafeHwnd() == 0 && !Create(m_pOwner)) {
        return -1;
    }
    // While this is set, EndDialog leaves the window alone, because the end of this method
    // destroys it. The two lines below clear what an earlier run left, which would otherwise end
    // this one at once.
    m_bModal = true;
    m_bEnded = false;
    m_nResult = -1;
    CWindow* owner = m_pOwner && m_pOwner->GetSafeHwnd() != 0 ? m_pOwner->GetTopLevel() : nullptr;
    // An owner that was already disabled, for example by an outer modal dialog, is not enabled at
    // the end either.
    const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
    if (ownerWasEnabled) {
        owner->EnableWindow(false);
    }
    ShowWindow(kSwShow);
    SetActiveWindow();
    FocusFirstChild();

    ModalLoopHook hook;
    {
        // The hook is copied under the lock and called outside it, so it can open another dialog
        // or change the hooks without a deadlock on this mutex.
        std::lock_guard<std::mutex> lock(Hooks().mutex);
        hook = Hooks().modalLoop;
    }
    std::optional<int> answer = hook ? hook(*this) : std::nullopt;
    // A hook that returns a value decides the result. One that returns nothing leaves it to the
    // real loop, unless it has already ended the dialog through EndDialog.
    if (answer) {
        m_nResult = *answer;
    } else if (!m_bEnded) {
        if (!ombrix::RunModalLoop([this] { return m_bEnded; })) {
            m_nResult = -1;  // a quit or a closed queue ends it without an answer
        }
    }
    // The owner's window may have been destroyed during the loop, hence the test of its handle
    // here and again before it is activated.
    if (ownerWasEnabled && owner->GetSafeHwnd() != 0) {
        owner->EnableWindow(true);
    }
    m_bModal = false;
    // Copied before the window goes, so that nothing run by its destruction can change the answer.
    const int result = m_nResult;
    DestroyWindow();
    if (owner && owner->GetSafeHwnd() != 0) {
        owner->SetActiveWindow();
    }
    return result;
}

// Waits on a dialog that already exists, without showing it or disabling its owner. As m_bModal is
// not set here, EndDialog hides the window and does not destroy it. The loop also stops when the
// window is destroyed, which gives -1 unless EndDialog came first.
int CDialogEx::RunModalLoop()
{
    if (GetSafeHwnd() == 0) {
        return -1;
    }
    m_bEnded = false;
    m_nResult = -1;
    if (!ombrix::RunModalLoop([this] { return m_bEnded || GetSafeHwnd() == 0; })) {
        return -1;
    }
    return m_bEnded ? m_nResult : -1;
}

// Does not leave the loop itself: the loop sees the flag when it next tests it, so code after this
// call still runs with the window in existence. Outside DoModal the window is just hidden and can
// be shown again.
void CDialogEx::EndDialog(int result)
{
    m_nResult = result;
    m_bEnded = true;
    if (!m_bModal) {
        ShowWindow(kSwHide);
    }
}

// Takes the first child that is visible and enabled, whether or not it is a tab stop. When there
// is none, the focus is not moved.
void CDialogEx::FocusFirstChild()
{
    for (CWindow* child : Children()) {
        if (child->IsWindowVisible() && child->IsWindowEnabled()) {
            child->SetFocus();
            return;
        }
    }
}

// A point for derived classes to act once the controls exist. WindowProc does not look at the
// returned value.
bool CDialogEx::OnInitDialog()
{
    return true;
}

void CDialogEx::OnOK()
{
    EndDialog(static_cast<int>(kIdOk));
}

void CDialogEx::OnCancel()
{
    EndDialog(static_cast<int>(kIdCancel));
}

// A derived class returns the object to use for an entry, and keeps owning it; null asks
// CreateControls to make one.
CWindow* CDialogEx::ControlFor(const ombrix::platform::resources::DialogControl&)
{
    return nullptr;
}

// A derived class changes the colours in place and returns true. False makes WindowProc answer 0
// to the control.
bool CDialogEx::OnCtlColor(std::uint32_t, CWindow*, ColorQuery&)
{
    return false;
}

bool CDialogEx::OnCommand(WParam wParam, LParam)
{
    // The low 16 bits name the control and the next 16 say what happened: 0x00050002 is code 5
    // from control 2. Only clicks on the OK and Cancel ids are handled here; for the rest false
    // tells the caller so.
    const std::uint32_t id = wParam & 0xFFFF;
    const std::uint32_t code = (wParam >> 16) & 0xFFFF;
    if (code != kBnClicked) {
        return false;
    }
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

// Escape and Return answer the dialog whichever control has the focus, because the message's
// target is not looked at. Returning true marks the key as used.
bool CDialogEx::PreTranslateMessage(const ThreadMessage& message)
{
    if (message.message != kWmKeyDown) {
        return false;
    }
    if (message.wParam == kVkEscape) {
        OnCancel();
        return true;
    }
    if (message.wParam == kVkReturn) {
        OnOK();
        return true;
    }
    return false;
}

LResult CDialogEx::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case kWmInitDialog:
        OnInitDialog();
        return 1;
    case kWmCtlColorStatic:
    case kWmCtlColorEdit:
    case kWmCtlColorBtn: {
        // wParam carries the address of the sender's ColorQuery, as CStaticText::OnPaint sends it,
        // so it is valid during this message only and must not be kept. lParam is the control's
        // handle.
        auto* colors = reinterpret_cast<ColorQuery*>(wParam);
        if (!colors) {
            return 0;
        }
        return OnCtlColor(message, FromHandle(static_cast<WindowHandle>(lParam)), *colors) ? 1 : 0;
    }
    default:
        return CWindow::WindowProc(message, wParam, lParam);
    }
}

void CDialogEx::OnPaint(CCanvas& canvas)
{
    // The dialog asks its own OnCtlColor, with no control, for its background. The returned value
    // does not matter, since the struct holds the defaults when nothing was changed.
    ColorQuery colors{kDefaultText, kDefaultDialogBack, false};
    OnCtlColor(kWmCtlColorDlg, nullptr, colors);
    canvas.FillRect(GetClientRect(), colors.background);
}

// ---- hooks and the message box ---------------------------------------------------

bool RegisterDialogControlKind(const std::string& kind, DialogControlKind handler)
{
    // Both functions are needed, since CreateControls calls them without testing them.
    if (kind.empty() || !handler.make || !handler.create) {
        return false;
    }
    CControlKinds& kinds = ControlKinds();
    std::lock_guard<std::mutex> lock(kinds.mutex);
    // An existing kind is kept and false returned, so the built-in kinds cannot be replaced.
    return kinds.kinds.emplace(kind, std::move(handler)).second;
}

// An empty hook removes the current one, and MessageBox shows its own dialog again.
void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().messageBox = std::move(hook);
}

void SetModalLoopHook(ModalLoopHook hook)
{
    std::lock_guard<std::mutex> lock(Hooks().mutex);
    Hooks().modalLoop = std::move(hook);
}

// Lets the hook answer when one is set. Otherwise it fills a template in memory and runs it as a
// modal dialog, so the result is the id of the chosen button, -1 when the dialog ended without an
// answer, or 0 when it could not be made.
int MessageBox(CWindow* owner, const wstring& text, const wstring& caption, unsigned type)
{
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(Hooks().mutex);
        hook = Hooks().messageBox;
    }
    if (hook) {
        return hook(MessageBoxRequest{owner ? owner->GetSafeHwnd() : 0, text, caption, type});
    }
    constexpr int kWidth = 360;
    constexpr int kHeight = 140;
    ombrix::platform::resources::DialogTemplate dialog;
    dialog.title = caption;
    dialog.cx = kWidth;
    dialog.cy = kHeight;
    if (owner && owner->GetSafeHwnd() != 0) {
        // The template is in 96-DPI units: the owner's size too.
        CWindow* top = owner->GetTopLevel();
        const Rect r = top->GetWindowRect();
        const int dpi = static_cast<int>(top->GetDpi());
        // Centres the box on the owner. An owner 1600 pixels wide at 192 DPI is 800 units wide, so
        // x is (800 - 360) / 2 = 220. CreateFrom adds the owner's corner itself, so it must not be
        // added here.
        dialog.x = (r.Width() * 96 / dpi - kWidth) / 2;
        dialog.y = (r.Height() * 96 / dpi - kHeight) / 2;
    } else {
        dialog.x = 200;
        dialog.y = 200;
    }
    ombrix::platform::resources::DialogControl message;
    message.kind = "static";
    message.text = text;
    message.x = 16;
    message.y = 16;
    message.cx = kWidth - 32;
    message.cy = 60;
    dialog.controls.push_back(message);
    // Just the OK/Cancel type gets a second button; any other type shows OK alone.
    const bool withCancel = (type & kMbTypeMask) == kMbOkCancel;
    ombrix::platform::resources::DialogControl ok;
    ok.kind = "button";
    ok.id = kIdOk;
    ok.text = u"OK";
    ok.cx = 88;
    ok.cy = 28;
    // Alone, OK ends 16 units from the right edge, at x = 256. With Cancel it moves left by its
    // width and a gap of 8, to 160, and Cancel takes 256. The copy below inherits the size and y,
    // so those are set before it.
    ok.x = kWidth - 16 - ok.cx - (withCancel ? ok.cx + 8 : 0);
    ok.y = kHeight - 16 - ok.cy;
    dialog.controls.push_back(ok);
    if (withCancel) {
        ombrix::platform::resources::DialogControl cancel = ok;
        cancel.id = kIdCancel;
        cancel.text = u"Cancel";
        cancel.x = kWidth - 16 - cancel.cx;
        dialog.controls.push_back(cancel);
    }
    CDialogEx box(owner);
    // Made here from the local template, because DoModal would otherwise call Create, which needs
    // a template id that this dialog does not have.
    if (!box.CreateIndirect(dialog, owner)) {
        return 0;
    }
    return box.DoModal();
}

}  // namespace ombrix::uikit
