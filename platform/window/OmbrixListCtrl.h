#pragma once
// An owner-drawn list in report view with one column and no header: rows of
// one fixed height, each with a text and a value kept with it, at most one
// selected, scrolled by the wheel and the arrow keys. Its parent draws each
// row (kWmDrawItem with kOdtListView, reflected back to DrawItem by default).
#include <cstdint>
#include <vector>

#include "platform/window/OmbrixWindow.h"

namespace ombrix::platform::window {

class CListCtrl : public CWindow {
public:
    bool Create(std::uint32_t style, const Rect& rect, CWindow* parent, std::uint32_t id);

    int GetItemCount() const { return static_cast<int>(m_rows.size()); }
    // Inserts before index (clamped); returns where it went.
    int InsertItem(int index, const wstring& text);
    bool DeleteItem(int row);
    void DeleteAllItems();
    bool SetItemData(int row, std::uintptr_t data);
    std::uintptr_t GetItemData(int row) const;
    wstring GetItemText(int row) const;

    // The selected row, or -1. Selecting also focuses the row; -1 clears.
    int GetSelectedItem() const { return m_nSelected; }
    void SelectItem(int row);
    int GetTopIndex() const { return m_nTop; }
    void EnsureVisible(int row);
    int GetCountPerPage() const;

    void SetItemHeight(int height);
    int GetItemHeight() const { return m_nItemHeight; }
    void SetColumnWidth(int width) { m_nColumnWidth = width; }
    int GetColumnWidth() const { return m_nColumnWidth; }
    // Holds back painting while rows change; true paints at once.
    void SetRedraw(bool redraw);

    // The row under a point of the client area, or -1; its rectangle.
    int HitTest(Point point) const;
    Rect GetItemRect(int row) const;

    void OnPaint(ombrix::platform::graphics::CCanvas& canvas) override;

protected:
    // A left click on a row (-1: below the rows); true when handled, else
    // the row is selected.
    virtual bool OnItemClick(int row, Point point) { return false; }

    void OnLButtonDown(WParam keys, Point point) override;
    void OnKeyDown(std::uint32_t vk) override;
    void OnMouseWheel(WParam keys, int delta, Point point) override;

private:
    struct Row {
        wstring text;
        std::uintptr_t data = 0;
    };
    Rect ClientArea() const;

    std::vector<Row> m_rows;
    int m_nSelected = -1;
    int m_nTop = 0;
    int m_nItemHeight = 16;
    int m_nColumnWidth = 0;
    bool m_bRedraw = true;
};

// A window that drops down from a control: top-level, above the others,
// placed by us alone and never activated by showing it. It stays hidden
// until shown.
class CDropDownPopup : public CWindow {
public:
    bool Create(const Rect& screenRect);
    // Directly below anchor (on the screen), as wide as it, keeping its height.
    void PlaceBelow(const Rect& anchor);
    // Keeps its place and width.
    void SetHeight(int height);
    void ShowNoActivate() { ShowWindow(kSwShowNoActivate); }
    void Hide() { ShowWindow(kSwHide); }
};

}  // namespace ombrix::platform::window
