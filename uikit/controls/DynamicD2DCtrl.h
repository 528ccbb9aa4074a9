#pragma once
// The base of the custom-drawn window bars (a caption across the top of a
// frame, a side menu down its left edge): a list of image buttons and
// separators, every size scaled by the DPI, the arrow or the hand cursor, a
// tooltip text per item, and a click on an enabled button sent to the parent
// as kWmCommand with the button's id, as a menu command arrives. The derived
// bars place and draw the items.
#include <array>
#include <list>
#include <memory>
#include <string>

#include "uikit/CGdiplusWrapper.h"
#include "uikit/Direct2DWnd.h"

namespace ombrix::uikit::controls {

enum class DynamicMenuItemContext {
    MenuButton = 0,
    CaptionBackButton = 1,
    CaptionSelectButton = 2,
    CaptionToolbarButton = 3,
    CaptionCloseButton = 4,
    CaptionMaximizeButton = 5,
    CaptionRestoreButton = 6,
    CaptionMinimizeButton = 7,
    MenuSeparator = 8,
    CaptionToolbarSeparator = 9,
};

constexpr int kItemTypeButton = 0;
constexpr int kItemTypeSeparator = 2;

class CDynamicMenuItem {
public:
    CDynamicMenuItem(std::uint32_t id, const wstring& text, int type, DynamicMenuItemContext context)
        : m_nID(id), m_strText(text), m_nType(type), m_eContext(context), m_strTooltip(text)
    {
    }

    // The image of a DPI class, null when it has none.
    const ombrix::uikit::CGdiplusWrapper* Image(int dpiClass) const;
    // The item's size at a DPI: its image's pixel size, else a square of the
    // large icon size.
    Size SizeAt(double dpi, int largeIconSize) const;

    std::uint32_t m_nID;
    wstring m_strText;
    std::array<std::shared_ptr<ombrix::uikit::CGdiplusWrapper>, 4> m_pImages;
    int m_nType;
    DynamicMenuItemContext m_eContext;
    Rect m_rect;
    bool m_bVisible = true;
    Size m_sizeGaps;
    bool m_bEnabled = true;
    wstring m_strTooltip;
    bool m_bHandCursor = true;
};

using DynamicItemPtr = std::shared_ptr<CDynamicMenuItem>;
using DynamicItemList = std::list<DynamicItemPtr>;

// The large icon edge at a DPI: 32 up to 96, 40 up to 120, 48 up to 144, 64 above.
int LargeIconSize(double dpi);
// The first visible item whose rectangle holds the point.
DynamicItemPtr HitTestItems(const DynamicItemList& items, const Point& point);

class CDynamicD2DCtrl : public ombrix::uikit::CDirect2DWnd {
public:
    CDynamicD2DCtrl();
    ~CDynamicD2DCtrl() override;

    float GetDpi() const { return m_fDpi; }
    void SetDpi(float dpi);
    ColorRef GetBackColor() const { return m_clrBack; }
    void SetBackColor(ColorRef color, bool redraw);
    void SetTextColor(ColorRef color, bool redraw);
    ColorRef GetTextBrush() const { return m_clrTextBrush; }
    ColorRef GetShadowBrush() const { return m_clrShadowBrush; }
    bool IsCollapsed() const { return m_bCollapsed; }
    void SetCollapsed(bool collapsed);
    void SetMenuWidth(int width);
    void SetCollapsedMenuWidth(int width);
    int GetDpiAwareMenuWidth() const { return m_nDpiAwareMenuWidth; }
    int GetDpiAwareCollapsedMenuWIdth() const { return m_nDpiAwareCollapsedMenuWidth; }
    void SetFontFamilyName(const std::string& family) { m_strFontFamilyName = family; }
    const std::string& GetFontFamilyName() const { return m_strFontFamilyName; }
    void SetButtonFontSize(float size);
    float GetDpiAwareButtonFontSize() const { return m_fDpiAwareButtonFontSize; }
    void SetCaptionHeight(int height) { m_nCaptionHeight = height; }
    int GetDpiAwareCaptionHeight() const { return m_nDpiAwareCaptionHeight; }
    int GetDpiAwareLargeIconSize() const { return m_nDpiAwareLargeIconSize; }

    bool FindItem(std::uint32_t id, DynamicItemPtr& item) const;
    void SetItemText(std::uint32_t id, const wstring& text, bool update);
    void ShowItem(std::uint32_t id, bool show, bool update);
    void EnableItem(std::uint32_t id, bool enable, bool update);
    void SetItemGapsSize(std::uint32_t id, const Size& gaps, bool update);
    void SetItemTooltip(std::uint32_t id, const wstring& tooltip);
    void SetItemHandCursor(std::uint32_t id, bool hand);
    const DynamicItemList& Items() const { return m_lstItems; }

    // The tooltip's text and where it applies, as the last hover set them.
    const wstring& GetToolTipText() const { return m_strToolTipText; }
    const Rect& GetToolTipRect() const { return m_toolTipRect; }

    // A resource module of one's own for the button texts and images; null
    // (the default) searches the process's resource chain.
    void SetResourceModule(ombrix::platform::resources::BundlePtr module) { m_spModule = std::move(module); }

    LResult Draw2D(ombrix::uikit::CHwndRenderTarget* target) override;

    virtual void DrawBackground(ombrix::uikit::CHwndRenderTarget* target);
    virtual void DrawItems(ombrix::uikit::CHwndRenderTarget* target);
    virtual void DrawButton(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) = 0;
    virtual void DrawSeparator(ombrix::uikit::CHwndRenderTarget* target, const DynamicItemPtr& item) = 0;
    virtual void RecalcLayout() = 0;
    virtual void UpdateItemRects() = 0;
    virtual void UpdateDpiAwareData();

protected:
    // Creates the bar as a child of parent, at rect; registers className.
    bool CreateBar(const std::string& className, const Rect& rect, ombrix::platform::window::CWindow* parent,
                   std::uint32_t id);
    int OnCreate() override;
    bool AddButton(std::uint32_t id, const Size& gaps, std::uint32_t image96, std::uint32_t image120,
                   std::uint32_t image144, std::uint32_t image192, DynamicMenuItemContext context, bool visible);
    void AddSeparator(const Size& gaps, DynamicMenuItemContext context, bool visible);
    bool LoadItemImages(DynamicItemPtr& item, std::uint32_t image96, std::uint32_t image120, std::uint32_t image144,
                        std::uint32_t image192);
    void UpdateControl();
    void AddItem(const DynamicItemPtr& item) { m_lstItems.push_back(item); }
    bool HitTest(const Point& point, DynamicItemPtr& item) const;
    bool HitTest(const Point& point) const;
    int Scaled(double value) const;
    // Draws text in box with the bar's family at a pixel size.
    void DrawBarText(ombrix::uikit::CHwndRenderTarget* target, const wstring& text, const Rect& box, float pixelSize,
                     bool centred, bool ellipsis, bool wrap);

    void OnLButtonDown(WParam keys, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnLButtonUp(WParam keys, Point point) override;

    DynamicItemList m_lstItems;
    float m_fDpi = 96;
    ColorRef m_clrBack = 0x00FF0000;
    bool m_bCollapsed = false;
    ColorRef m_clrTextBrush = MakeColorRef(0xFF, 0xFF, 0xFF);
    ColorRef m_clrShadowBrush = MakeColorRef(0xA0, 0xA0, 0xA0);
    int m_nMenuWidth = 242;
    int m_nCollapsedMenuWidth = 60;
    std::string m_strFontFamilyName = "Segoe UI";
    float m_fButtonFontSize = 17.5f;
    int m_nCaptionHeight = 80;
    float m_fDpiAwareButtonFontSize = 0;
    int m_nDpiAwareMenuWidth = 0;
    int m_nDpiAwareCollapsedMenuWidth = 0;
    int m_nDpiAwareCaptionHeight = 0;
    int m_nDpiAwareLargeIconSize = 0;
    std::uint32_t m_nToolTipItemID = 0;
    wstring m_strToolTipText;
    Rect m_toolTipRect;
    ombrix::platform::resources::BundlePtr m_spModule;

private:
    void SetCursorFromPoint(const Point& point);
};

}  // namespace ombrix::uikit::controls
