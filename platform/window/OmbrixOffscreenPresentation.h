#pragma once
// Top-level windows as cairo image surfaces, with input made up by the test:
// the default presentation in tests, where no display is needed. Monitors
// and their DPI are whatever the test sets (one 1920 x 1080 monitor at 96
// DPI to start with). A window is used on its own thread; the stacking of
// all windows, as a screen has it, is shared by every thread that makes
// windows (a feature on each of its threads), so it is taken under a lock.
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/OmbrixPresentation.h"

namespace ombrix::platform::window {

class COffscreenWindow;

class COffscreenPresentation : public IPresentationBackend {
public:
    COffscreenPresentation();
    ~COffscreenPresentation() override;

    const char* Name() const override { return "offscreen"; }
    std::vector<MonitorInfo> Monitors() override { return m_monitors; }
    std::unique_ptr<INativeWindow> CreateNativeWindow(WindowHandle window, const NativeWindowOptions& options) override;
    void SetEventSink(std::function<void(const NativeEvent&)> sink) override { m_sink = std::move(sink); }
    int EventDescriptor() const override { return -1; }
    void ProcessEvents() override {}

    // ---- for tests -----------------------------------------------------------
    void SetMonitors(std::vector<MonitorInfo> monitors) { m_monitors = std::move(monitors); }

    // The pointer, on the screen: the window under it (topmost first, then the
    // one shown last) gets the move; the window it left gets PointerLeft.
    void MovePointer(Point screen);
    void PressButton(int button = 1);
    void ReleaseButton(int button = 1);
    void Click(Point screen);
    void Wheel(int notches);
    // Keys go to the window activated last.
    void PressKey(std::uint32_t vk);
    void ReleaseKey(std::uint32_t vk);
    void TypeText(const wstring& text);
    // The window manager's close button.
    void RequestClose(WindowHandle window);

    // What a window shows: 0x00BBGGRR, or 0xFFFFFFFF outside it or for a
    // window that was never presented.
    ColorRef Pixel(WindowHandle window, Point client) const;
    // Every pixel of a window, row by row, in one look (a pixel at a time
    // costs a lookup each); none for a window that was never presented.
    std::vector<ColorRef> Pixels(WindowHandle window) const;
    bool WritePng(WindowHandle window, const std::string& path) const;
    bool IsShown(WindowHandle window) const;
    bool IsTopmost(WindowHandle window) const;
    bool IsFullscreen(WindowHandle window) const;
    Rect RectOf(WindowHandle window) const;
    PointerShape CursorOf(WindowHandle window) const;
    int PresentCount(WindowHandle window) const;
    // What the last present showed anew: the whole window, or a part.
    Rect LastPresented(WindowHandle window) const;
    WindowHandle ActiveWindow() const;

    // Called by the windows.
    void Forget(COffscreenWindow* window);
    void Raise(COffscreenWindow* window);
    void SetActive(COffscreenWindow* window);

private:
    COffscreenWindow* Find(WindowHandle window) const;
    COffscreenWindow* WindowAt(Point screen) const;
    void Emit(NativeEvent event);
    // The window under the pointer (or else the active one) and the pointer,
    // for an input event made up now.
    COffscreenWindow* PointerTarget(bool orActive) const;

    std::vector<MonitorInfo> m_monitors;
    std::function<void(const NativeEvent&)> m_sink;
    mutable std::mutex m_mutex;  // the stacking, the active window and the one under the pointer
    std::vector<COffscreenWindow*> m_windows;  // bottom to top
    COffscreenWindow* m_pUnderPointer = nullptr;
    COffscreenWindow* m_pActive = nullptr;
    Point m_pointer;
    WParam m_nButtons = 0;
};

}  // namespace ombrix::platform::window
