#pragma once
// The live view: received screen frames shown in ordinary resizable windows,
// one per key (a text naming the frames' source). Windows are opened and
// closed by key and belong to the thread that opened them; each frame goes to
// its key's window. The feature runs no thread of its own windows.
#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "display_features/CDisplayFeature.h"
#include "display_features/OmbrixFeatureDrawing.h"

namespace ombrix::display_features {

// One received frame: its window's key, the encoded picture (JPEG) and the
// size its sender gives it. That size only shapes the window at the first
// frame; what is drawn takes its size from the picture itself.
struct ImageFrameInfo {
    ombrix::wstring m_strKey;
    std::vector<std::uint8_t> m_vecData;
    std::uint32_t m_nWidth = 0;
    std::uint32_t m_nHeight = 0;
};

class CLiveViewDisplayFeature;

class CLiveViewDisplayFeatureWnd : public ombrix::uikit::CDirect2DWnd,
                                   public std::enable_shared_from_this<CLiveViewDisplayFeatureWnd> {
public:
    static constexpr int kMinWidth = 300;  // client area at 96 DPI
    static constexpr int kMinHeight = 180;
    static constexpr std::uintptr_t kFallbackTimer = 10;
    static constexpr std::uint32_t kFallbackMs = 3300;
    static constexpr std::uint32_t kWaitingPicture = 6004;  // this library's own PNG
    // The waiting picture's share of the rectangle it fits into.
    static constexpr float kWaitingShare = 0.8f;

    CLiveViewDisplayFeatureWnd(const ombrix::wstring& key, std::weak_ptr<CLiveViewDisplayFeature> feature);
    ~CLiveViewDisplayFeatureWnd() override;

    // On the window's thread.
    void TakeFrame(std::unique_ptr<ImageFrameInfo> frame);
    bool HasFrame() const { return static_cast<bool>(m_spFrame); }
    const ombrix::wstring& GetKey() const { return m_strKey; }

    // The window's rectangle after the first frame: the client area fitted
    // to the frame's aspect, kept at its place, at least the minimum size.
    static ombrix::Rect FirstFrameRect(const ombrix::Rect& window, std::uint32_t frameWidth,
                                       std::uint32_t frameHeight, unsigned dpi);
    static ombrix::Size MinimumSize(unsigned dpi);
    // Where the waiting picture goes in client.
    static OmbrixRectF WaitingRect(const ombrix::Rect& client, ombrix::Size picture);

    ombrix::LResult Draw2D(ombrix::uikit::CHwndRenderTarget* target) override;
    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override;

protected:
    int OnCreate() override;
    void OnTimer(std::uintptr_t id) override;
    void OnSize(int width, int height) override;

private:
    void OnCloseCommand();

    ombrix::wstring m_strKey;
    std::weak_ptr<CLiveViewDisplayFeature> m_wpFeature;
    std::unique_ptr<ImageFrameInfo> m_spFrame;
    bool m_bFirstFrame = true;
    cairo_surface_t* m_pWaiting = nullptr;
    // The current frame decoded at its first paint, for the paints after it.
    ombrix::display_features::DecodedPicture m_decoded;
    bool m_bDecoded = false;
};

class CLiveViewDisplayFeature : public CDisplayFeature {
public:
    static constexpr const char* kWindowClass = "[Ombrix] LIVE VIEW FEATURE";

    explicit CLiveViewDisplayFeature(std::uint32_t iconId);
    ~CLiveViewDisplayFeature() override;

    // On the caller's thread, which then owns the window. True when the key
    // has a window afterwards.
    bool CreateFeatureWindow(const ombrix::wstring& key, const ombrix::wstring& title);
    // Asks the key's window to close (it closes on its own thread).
    void CloseFeatureWindow(const ombrix::wstring& key);
    // Hands the frame to its key's window; dropped when there is none.
    void UpdateFrame(std::unique_ptr<ImageFrameInfo> frame);

    // Where WM_LIVE_VIEW_CLOSED goes when the last window has closed.
    void SetMainWindow(ombrix::WindowHandle window);
    std::size_t GetWindowCount() const;
    ombrix::WindowHandle GetFeatureWindowHandle(const ombrix::wstring& key) const;

    // The message that carries a frame to a window of another thread
    // (lParam an ImageFrameInfo the window owns).
    static std::uint32_t FrameMessage();

protected:
    friend class CLiveViewDisplayFeatureWnd;
    int PreMessageLoop() override { return 1; }
    int PostMessageLoop() override { return 1; }
    bool Draw(ombrix::uikit::CHwndRenderTarget*, const ombrix::Rect&, std::uint32_t) override { return true; }

    void EraseFeatureWindow(const ombrix::wstring& key);

private:
    // A window and its handle as made: other threads use only the handle.
    struct WindowEntry {
        std::shared_ptr<CLiveViewDisplayFeatureWnd> spWnd;
        ombrix::WindowHandle hWnd = 0;
    };
    // The key's window while its handle lives; empty otherwise.
    WindowEntry FindFeatureWindow(const ombrix::wstring& key) const;

    // Under m_csWindows.
    std::map<ombrix::wstring, WindowEntry> m_mapWindows;
    ombrix::WindowHandle m_hMainWnd = 0;
};

}  // namespace ombrix::display_features
