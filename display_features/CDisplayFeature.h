#pragma once
// A display feature: a full-screen or windowed presentation the teacher starts
// on the pupil's machine, run on a message-loop thread of its own. That thread
// has its own display connection (the window system opens one per thread),
// creates the feature's windows, paints them and destroys them when its loop
// ends. Exclusive features cover every monitor with a window of their own
// that no window manager places (override-redirect) and that stays above
// everything; the others get one ordinary window on the first monitor, inset
// by a tenth on each side and kept above.
//
// The owner holds the feature through a shared pointer, starts it with Begin
// and ends it with CloseFeature, which waits at most kCloseWaitMs.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "uikit/Direct2DWnd.h"
#include "platform/desktop/OmbrixDesktopSwitch.h"
#include "platform/window/OmbrixPresentation.h"
#include "threading/ThreadBase.h"

namespace ombrix::display_features {

class CDisplayFeature;

// A rectangle in fractional pixels, as pictures are placed.
struct OmbrixRectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const OmbrixRectF& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// One window of a feature: it clears itself to the feature's background and
// hands the rest of each paint to the feature. Close requests are ignored.
class CDisplayFeatureWnd : public ombrix::uikit::CDirect2DWnd {
public:
    CDisplayFeatureWnd() = default;
    ~CDisplayFeatureWnd() override;

    int m_nIndex = -1;  // the window's place in the feature's list; -1 until created
    std::weak_ptr<CDisplayFeature> m_wpFeature;

    ombrix::LResult Draw2D(ombrix::uikit::CHwndRenderTarget* target) override;
    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override;

protected:
    int OnCreate() override;
    void OnClose() override;
};

class CDisplayFeature : public ombrix::threading::CThreadBase, public std::enable_shared_from_this<CDisplayFeature> {
public:
    static constexpr std::uint32_t kCloseWaitMs = 5000;
    // What every window shows beneath the feature's drawing (COLORREF).
    static constexpr ombrix::ColorRef kBackground = 0x352A20;

    // No class style: every window of ours is drawn whole again after a
    // resize, and a window that must not close refuses the request in its
    // own handler.
    CDisplayFeature(bool exclusive, const std::string& wndClass, std::uint32_t iconId);
    ~CDisplayFeature() override;

    bool IsExclusive() const { return m_bExclusive; }
    std::string GetWndClassName() const { return m_strWndClass; }
    // The owner's icon resource; the desktop shows the program's own icon
    // (the window identity) for every window.
    std::uint32_t GetIconId() const { return m_nIconId; }

    // Asks the thread to quit and waits for it, kCloseWaitMs at most.
    bool CloseFeature();

    // The largest rectangle of source's aspect centred in dest; all zero when
    // either has no area.
    static ombrix::Rect FitRectangles(const ombrix::Rect& dest, const ombrix::Rect& source);
    // Where a picture goes to cover dest whole, anchored at its bottom-right
    // corner (cut on the left or at the top); all zero when either has no area.
    static OmbrixRectF CalcRightBottomCropRect(const ombrix::Rect& dest, const ombrix::Size& picture);
    // The windows' rectangles on these monitors: each monitor's when
    // exclusive, else the first one's moved in by a tenth on every side.
    static std::vector<ombrix::Rect> WindowRects(const std::vector<ombrix::platform::window::MonitorInfo>& monitors,
                                                 bool exclusive);
    // Once per process and name; true when the class exists afterwards.
    static bool RegisterWindowClass(const std::string& name);

    // Asks every window for a repaint; from any thread.
    virtual void InvalidateAll();
    // Asks window `index` alone; from any thread.
    void InvalidateWindow(std::uint32_t index);

    // The windows' handles in list order (tests, from any thread).
    std::vector<ombrix::WindowHandle> GetWindowHandles() const;

protected:
    // On the feature thread: window `index`'s client rectangle (empty when
    // there is no such window), and a paint of only part of it, shown at once.
    ombrix::Rect ClientRectOf(std::uint32_t index) const;
    bool PaintWindowPart(std::uint32_t index, const ombrix::Rect& part);

protected:
    // Feature-thread hooks: before the windows exist, and after they are gone.
    virtual bool OnBeforeStart();
    virtual bool OnAfterEnd();
    // A switch of the input desktop, on the feature thread.
    virtual void OnSwitchDesktop();
    virtual ombrix::wstring GetName() const;
    virtual void AdjustWindow(std::uint32_t index, ombrix::Rect& rect) const;
    // Draws window `index`, already cleared to kBackground, on the feature thread.
    virtual bool Draw(ombrix::uikit::CHwndRenderTarget* target, const ombrix::Rect& client, std::uint32_t index) = 0;
    // A part of window `index` that Draw will cover with opaque pixels, left
    // out of the background fill (empty: none). Under the same rules as Draw.
    virtual ombrix::Rect OpaqueRect(const ombrix::Rect& client, std::uint32_t index) const { return {}; }
    // Creates the windows on the feature thread; true only when all were made.
    virtual bool InitWindows();

    int PreMessageLoop() override;
    int PostMessageLoop() override;
    std::shared_ptr<ombrix::threading::CThreadBase> GetThisShared() override;

    bool InstallDesktopSwitchHook();
    void RemoveDesktopSwitchHook();

    // The one lock of a feature's windows: held only around its lists, never
    // while a window is made, closed or drawn (their handlers take it too).
    mutable std::mutex m_csWindows;

private:
    friend class CDisplayFeatureWnd;

    int ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam) override;
    void OnMsgDesktopSwitch();
    void DestroyWindows();
    std::shared_ptr<CDisplayFeatureWnd> WindowAt(std::uint32_t index) const;

    bool m_bExclusive;
    // Filled on the feature thread, read by InvalidateAll on any thread.
    std::list<std::shared_ptr<CDisplayFeatureWnd>> m_lstWindows;
    // Their handles as made: other threads post to these, never touch the objects.
    std::vector<ombrix::WindowHandle> m_vecHandles;
    ombrix::platform::desktop::DesktopSwitchHook m_hWinEventHook = 0;
    std::string m_strWndClass;
    std::uint32_t m_nIconId;
};

}  // namespace ombrix::display_features
