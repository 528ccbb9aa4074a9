/*
 * Keeps a stack of in-memory windows and plays the part of the screen and its user. Each window
 * registers with the presentation that made it and reports back when it is shown, activated or
 * destroyed. The made-up input calls pick a target window, turn screen points into its client
 * coordinates and hand a NativeEvent to the sink, while the query calls look a window up by handle
 * and read its state or pixels. The window list, the active window and the one under the pointer
 * share one non-recursive mutex, so methods that take it must not call one another while holding
 * it.
 */
#include "platform/window/OmbrixOffscreenPresentation.h"

#include <algorithm>

namespace ombrix::platform::window {

// One window as an RGB24 image. The owner is held as a raw pointer and used in the destructor, so
// the presentation must outlive its windows.
class COffscreenWindow : public INativeWindow {
public:
    COffscreenWindow(COffscreenPresentation* owner, WindowHandle window, const NativeWindowOptions& options)
        : m_pOwner(owner), m_hWindow(window), m_rect(options.rect), m_bTopmost(options.topmost)
    {
        Resize();
    }
    ~COffscreenWindow() override
    {
        // Leaves the owner's list first, so that no lookup can find the window once its surface is
        // gone.
        m_pOwner->Forget(this);
        if (m_pSurface) {
            cairo_surface_destroy(m_pSurface);
        }
    }
    void SetRect(const Rect& screenRect) override
    {
        // A pure move keeps the surface and what is drawn on it; a new size replaces the surface,
        // and its contents are lost.
        const bool resized = screenRect.Width() != m_rect.Width() || screenRect.Height() != m_rect.Height();
        m_rect = screenRect;
        if (resized) {
            Resize();
        }
    }
    void Show(bool shown) override
    {
        m_bShown = shown;
        // Showing also brings the window to the top of the stack. Hiding leaves its place alone,
        // since WindowAt passes over hidden windows.
        if (shown) {
            m_pOwner->Raise(this);
        }
    }
    void SetTopmost(bool topmost) override { m_bTopmost = topmost; }
    void SetFullscreen(bool fullscreen) override { m_bFullscreen = fullscreen; }
    void SetTitle(const wstring& title) override { m_strTitle = title; }
    void SetCursor(PointerShape cursor) override { m_cursor = cursor; }
    void Activate() override { m_pOwner->SetActive(this); }
    cairo_surface_t* Surface() override { return m_pSurface; }
    void Present() override
    {
        cairo_surface_flush(m_pSurface);
        ++m_nPresents;
        // Has the same lower bound of 1 as the surface, so an empty window reports a 1 x 1
        // present.
        m_lastPresented = Rect{0, 0, std::max(1, m_rect.Width()), std::max(1, m_rect.Height())};
    }
    void PresentPart(const Rect& part) override
    {
        cairo_surface_flush(m_pSurface);
        ++m_nPresents;
        m_lastPresented = part;
    }

    void Resize()
    {
        // Pointers got earlier from Surface() are dead after this, and the new image starts out
        // zeroed until the next paint.
        if (m_pSurface) {
            cairo_surface_destroy(m_pSurface);
        }
        // At least one pixel each way, so that a window with an empty rectangle still has a
        // surface to draw on. A rectangle 0 wide and 40 high gives a 1 x 40 image.
        m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, m_rect.Width()),
                                                std::max(1, m_rect.Height()));
    }

    COffscreenPresentation* m_pOwner;
    WindowHandle m_hWindow;
    Rect m_rect;
    bool m_bShown = false;
    bool m_bTopmost = false;
    bool m_bFullscreen = false;
    wstring m_strTitle;
    PointerShape m_cursor = PointerShape::Arrow;
    cairo_surface_t* m_pSurface = nullptr;
    int m_nPresents = 0;
    Rect m_lastPresented;
};

COffscreenPresentation::COffscreenPresentation()
{
    m_monitors.push_back(MonitorInfo{Rect{0, 0, 1920, 1080}, 96, true, "offscreen-0"});
}

COffscreenPresentation::~COffscreenPresentation() = default;

std::unique_ptr<INativeWindow> COffscreenPresentation::CreateNativeWindow(WindowHandle window,
                                                                          const NativeWindowOptions& options)
{
    // The list holds a plain pointer and the caller owns the window; the destructor's Forget takes
    // the pointer out again. A new window goes on top but is not hit until it is shown.
    auto native = std::make_unique<COffscreenWindow>(this, window, options);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.push_back(native.get());
    return native;
}

void COffscreenPresentation::Forget(COffscreenWindow* window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    // The pointer and activation state must not keep a dead window, because the next input event
    // would read its handle and rectangle.
    if (m_pUnderPointer == window) {
        m_pUnderPointer = nullptr;
    }
    if (m_pActive == window) {
        m_pActive = nullptr;
    }
}

void COffscreenPresentation::Raise(COffscreenWindow* window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taking the window out before adding it at the end keeps one entry per window: raising A in
    // A, B, C gives B, C, A.
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), window), m_windows.end());
    m_windows.push_back(window);
}

void COffscreenPresentation::SetActive(COffscreenWindow* window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pActive = window;
}

COffscreenWindow* COffscreenPresentation::Find(WindowHandle window) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto* w : m_windows) {
        if (w->m_hWindow == window) {
            return w;
        }
    }
    return nullptr;
}

COffscreenWindow* COffscreenPresentation::WindowAt(Point screen) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first pass looks at topmost windows, the second at the others, both from the end of the
    // list. A topmost window thus wins over an ordinary one that was shown later.
    for (int pass = 0; pass < 2; ++pass) {
        const bool topmost = pass == 0;
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
            if ((*it)->m_bShown && (*it)->m_bTopmost == topmost && (*it)->m_rect.Contains(screen)) {
                return *it;
            }
        }
    }
    return nullptr;
}

void COffscreenPresentation::Emit(NativeEvent event)
{
    if (m_sink) {
        m_sink(event);
    }
}

COffscreenWindow* COffscreenPresentation::PointerTarget(bool orActive) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reads as: the window under the pointer if there is one, or null when orActive is false;
    // otherwise the active window, which may be null too.
    return m_pUnderPointer || !orActive ? m_pUnderPointer : m_pActive;
}

void COffscreenPresentation::MovePointer(Point screen)
{
    m_pointer = screen;
    // WindowAt locks the mutex itself, so it has to run before the block below takes it.
    COffscreenWindow* under = WindowAt(screen);
    COffscreenWindow* left = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stays null when the pointer is still over the same window or was over none, and then no
        // PointerLeft is sent.
        left = m_pUnderPointer != under ? m_pUnderPointer : nullptr;
        m_pUnderPointer = under;
    }
    // Events go out after the lock is released: a sink that shows or activates a window comes back
    // through Raise or SetActive, which lock again.
    if (left) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::PointerLeft;
        e.window = left->m_hWindow;
        Emit(e);
    }
    if (under) {
        NativeEvent move;
        move.kind = NativeEvent::Kind::PointerMove;
        move.window = under->m_hWindow;
        // With the window's corner at (100, 50), a screen point (150, 90) becomes (50, 40).
        move.point = Point{screen.x - under->m_rect.left, screen.y - under->m_rect.top};
        move.keys = m_nButtons;
        Emit(move);
    }
}

void COffscreenPresentation::PressButton(int button)
{
    // Only the left button is kept as held state; the others appear just in the event's button
    // field. The bit is set before the event, so the press already carries it.
    if (button == 1) {
        m_nButtons |= kMkLButton;
    }
    // A press over no window sends nothing, yet the left button still counts as held for later
    // moves.
    if (COffscreenWindow* under = PointerTarget(false)) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::ButtonDown;
        e.window = under->m_hWindow;
        e.point = Point{m_pointer.x - under->m_rect.left, m_pointer.y - under->m_rect.top};
        e.button = button;
        e.keys = m_nButtons;
        Emit(e);
    }
}

void COffscreenPresentation::ReleaseButton(int button)
{
    if (button == 1) {
        // Cleared before the event, so the ButtonUp no longer shows the button as held.
        m_nButtons &= ~kMkLButton;
    }
    // Released where the pointer is; the window system keeps a capture.
    COffscreenWindow* target = PointerTarget(true);
    // With no window under the pointer the active one gets the release, so a drag that ends
    // outside can finish. Its point may then be negative or beyond the client area.
    if (target) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::ButtonUp;
        e.window = target->m_hWindow;
        e.point = Point{m_pointer.x - target->m_rect.left, m_pointer.y - target->m_rect.top};
        e.button = button;
        e.keys = m_nButtons;
        Emit(e);
    }
}

void COffscreenPresentation::Click(Point screen)
{
    // The move comes first because a press goes to the window the last move recorded.
    MovePointer(screen);
    PressButton(1);
    ReleaseButton(1);
}

void COffscreenPresentation::Wheel(int notches)
{
    if (COffscreenWindow* under = PointerTarget(false)) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::Wheel;
        e.window = under->m_hWindow;
        e.point = Point{m_pointer.x - under->m_rect.left, m_pointer.y - under->m_rect.top};
        // Negative notches turn the wheel towards the user.
        e.wheel = notches * kWheelDelta;
        e.keys = m_nButtons;
        Emit(e);
    }
}

void COffscreenPresentation::PressKey(std::uint32_t vk)
{
    // The handle is 0 when no window is active, and the key is then dropped.
    if (const WindowHandle active = ActiveWindow()) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::KeyDown;
        e.window = active;
        e.vk = vk;
        Emit(e);
    }
}

void COffscreenPresentation::ReleaseKey(std::uint32_t vk)
{
    if (const WindowHandle active = ActiveWindow()) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::KeyUp;
        e.window = active;
        e.vk = vk;
        Emit(e);
    }
}

void COffscreenPresentation::TypeText(const wstring& text)
{
    if (const WindowHandle active = ActiveWindow()) {
        NativeEvent e;
        e.kind = NativeEvent::Kind::Text;
        e.window = active;
        e.text = text;
        Emit(e);
    }
}

void COffscreenPresentation::RequestClose(WindowHandle window)
{
    // Only reports the request; the window stays until whoever receives the event destroys it. The
    // handle is passed on unchecked.
    NativeEvent e;
    e.kind = NativeEvent::Kind::CloseRequest;
    e.window = window;
    Emit(e);
}

namespace {

// A pixel of an RGB24 surface.
ColorRef ColorAt(const unsigned char* at)
{
    std::uint32_t pixel = 0;
    // cairo keeps a pixel as a 32-bit number in the machine's byte order. Copying its bytes into
    // an integer gives the same value on either order: 0x00123456 is red 0x12, green 0x34, blue
    // 0x56.
    std::copy_n(at, 4, reinterpret_cast<unsigned char*>(&pixel));
    return MakeColorRef(static_cast<std::uint8_t>((pixel >> 16) & 0xFF), static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                        static_cast<std::uint8_t>(pixel & 0xFF));
}

}  // namespace

ColorRef COffscreenPresentation::Pixel(WindowHandle window, Point client) const
{
    const COffscreenWindow* w = Find(window);
    // The check against the window's size also keeps the offset below inside the image.
    if (!w || w->m_nPresents == 0 || !Rect{0, 0, w->m_rect.Width(), w->m_rect.Height()}.Contains(client)) {
        return 0xFFFFFFFFu;
    }
    cairo_surface_t* surface = w->m_pSurface;
    // cairo asks for a flush before the pixels are read directly, so that pending drawing has
    // reached them.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are stride bytes apart and pixels 4 bytes. With a stride of 40, point (3, 2) lies at 2
    // * 40 + 3 * 4 = 92.
    return ColorAt(data + client.y * stride + client.x * 4);
}

std::vector<ColorRef> COffscreenPresentation::Pixels(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    if (!w || w->m_nPresents == 0) {
        return {};
    }
    cairo_surface_t* surface = w->m_pSurface;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<ColorRef> pixels;
    // The loops follow the window's rectangle, not the surface, so a presented window of zero
    // width gives an empty list although its image is one pixel wide.
    pixels.reserve(static_cast<std::size_t>(w->m_rect.Width()) * static_cast<std::size_t>(w->m_rect.Height()));
    for (int y = 0; y < w->m_rect.Height(); ++y) {
        for (int x = 0; x < w->m_rect.Width(); ++x) {
            pixels.push_back(ColorAt(data + y * stride + x * 4));
        }
    }
    return pixels;
}

bool COffscreenPresentation::WritePng(WindowHandle window, const std::string& path) const
{
    const COffscreenWindow* w = Find(window);
    // Writes what has been drawn so far, whether or not it was ever presented.
    return w && cairo_surface_write_to_png(w->m_pSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool COffscreenPresentation::IsShown(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w && w->m_bShown;
}

bool COffscreenPresentation::IsTopmost(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w && w->m_bTopmost;
}

bool COffscreenPresentation::IsFullscreen(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w && w->m_bFullscreen;
}

Rect COffscreenPresentation::RectOf(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w ? w->m_rect : Rect{};
}

PointerShape COffscreenPresentation::CursorOf(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w ? w->m_cursor : PointerShape::Arrow;
}

int COffscreenPresentation::PresentCount(WindowHandle window) const
{
    const COffscreenWindow* w = Find(window);
    return w ? w->m_nPresents : 0;
}

Rect COffscreenPresentation::LastPresented(WindowHandle window) const
{
    COffscreenWindow* w = Find(window);
    return w ? w->m_lastPresented : Rect{};
}

WindowHandle COffscreenPresentation::ActiveWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pActive ? m_pActive->m_hWindow : 0;
}

}  // namespace ombrix::platform::window
