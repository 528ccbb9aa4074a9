#pragma once
// The two bars of a frame that draws its own chrome, on the custom-drawn
// bar base: the caption across the top (a coloured title area, a caption
// text, a back button, the system buttons in the top right corner, a toolbar
// in the bottom right corner that takes the select button's place in select
// mode; dragging its empty area moves the frame, a double click there
// maximises or restores it) and the side menu down the left edge (image
// buttons with texts and separators, collapsible to its icons).
#include "uikit/controls/DynamicD2DCtrl.h"

namespace ombrix::uikit::controls {

// The caption's metrics in pixels, as its layout uses them.
struct CaptionMetrics {
    double dpi = 96;
    int largeIconSize = 32;
    int backButtonMargin = 5;
    int sysButtonsRightMargin = 2;
    int sysButtonsTopMargin = 0;
    int toolbarRightMargin = 5;
    int toolbarBottomMargin = 5;
};

// Places every item of a caption (hidden ones too) in the client rectangle.
void LayoutCaptionItems(const DynamicItemList& items, const Rect& client, const CaptionMetrics& metrics);
// Stacks every item of a menu from the top across the full width.
void LayoutMenuItems(const DynamicItemList& items, int clientWidth, double dpi, int largeIconSize);

class CDynamicCaptionCtrl : public CDynamicD2DCtrl {
public:
    static constexpr const char* kClassName = "[Ombrix] DYNAMIC CAPTION";

    CDynamicCaptionCtrl();
    ~CDynamicCaptionCtrl() override;

    bool Create(ombrix::platform::window::CWindow* parent, std::uint32_t id);

    bool AddBackButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                       std::uint32_t image192);
    bool AddSelectButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                         std::uint32_t image192);
    bool AddToolbarButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                          std::uint32_t image192, bool visible);
    bool AddToolbarButton(std::uint32_t id, bool visible);
    bool AddCloseButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                        std::uint32_t image192);
    bool AddMaximizeButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                           std::uint32_t image192);
    bool AddRestoreButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                          std::uint32_t image192);
    bool AddMinimizeButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                           std::uint32_t image192);
    bool AddToolbarSeparator(bool visible);

    void SetTitleText(const wstring& text, bool redraw);
    void SetCaptionText(const wstring& text, bool redraw);
    void SetTitleFontSize(float size, bool redraw);
    void SetCaptionFontSize(float size, bool redraw);
    void SetSelectMode(bool selectMode);
    bool IsSelectMode() const { return m_bSelectMode; }
    void SetTitleBackColor(ColorRef color, bool redraw);
    void SetSiteWindow(ombrix::platform::window::CWindow* site) { m_pSiteWindow = site; }
    // The site window, or the caption's own top-level window.
    ombrix::platform::window::CWindow* GetSiteWindow();
    bool IsSiteMaximized() const { return m_bSiteMaximized; }

    Rect GetTitleRect() const;
    Rect GetCaptionTextRect() const;
    const CaptionMetrics& Metrics() const { return m_metrics; }

    void DrawBackground(ombrix::uikit::CHwndRenderTarget* target) override;
    void DrawButton(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) override;
    void DrawSeparator(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) override;
    void RecalcLayout() override;
    void UpdateItemRects() override;
    void UpdateDpiAwareData() override;

protected:
    void OnMouseMove(WParam keys, Point point) override;
    void OnLButtonDown(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;

private:
    void OnLButtonDblClk(Point point);
    bool AddCaptionButton(const char* name, std::uint32_t id, const Size& gaps, const std::uint32_t (&images)[4],
                          DynamicMenuItemContext context, bool visible);

    ColorRef m_clrTitle = MakeColorRef(0x1A, 0x1A, 0x1A);
    wstring m_strTitleText;
    wstring m_strCaptionText;
    float m_fTitleFontSize = 22;
    float m_fCaptionFontSize = 32;
    ombrix::platform::window::CWindow* m_pSiteWindow = nullptr;
    int m_nTitleGap = 20;
    int m_nCaptionTextMargin = 5;
    int m_nBackButtonMargin = 5;
    int m_nSysButtonsRightMargin = 2;
    int m_nSysButtonsTopMargin = 0;
    int m_nToolbarRightMargin = 5;
    int m_nToolbarBottomMargin = 5;
    bool m_bSelectMode = false;
    float m_fDpiAwareTitleFontSize = 0;
    float m_fDpiAwareCaptionFontSize = 0;
    int m_nDpiAwareTitleGap = 0;
    int m_nDpiAwareCaptionTextMargin = 0;
    CaptionMetrics m_metrics;

    // Dragging and double clicks on the empty caption.
    bool m_bPressedOnEmpty = false;
    bool m_bDragging = false;
    Point m_pressScreen;
    Point m_pressOffset;
    long long m_nLastEmptyClickMs = -1;
    Point m_lastEmptyClick;
    bool m_bSiteMaximized = false;
    Rect m_restoreRect;
};

class CDynamicMenuCtrl : public CDynamicD2DCtrl {
public:
    static constexpr const char* kClassName = "[Ombrix] DYNAMIC MENU";

    bool Create(ombrix::platform::window::CWindow* parent, std::uint32_t id);

    bool AddMenuButton(std::uint32_t id, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                       std::uint32_t image192);
    void AddMenuSeparator(bool visible);

    void DrawButton(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) override;
    void DrawSeparator(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) override;
    void RecalcLayout() override;
    void UpdateItemRects() override;
};

}  // namespace ombrix::uikit::controls
