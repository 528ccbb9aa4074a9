#pragma once
// An edit with a drop-down of suggestions, in the manner of a history of
// visited addresses: while the pupil types, the drop-down under the edit
// lists every suggestion whose text holds the typed text (case aside), at
// most three rows high. Choosing a row writes its text into the edit; the
// Delete key or the trash icon of the selected row removes a suggestion, and
// the edit's parent is told which (WM_AUTOCOMPLETE_ITEM_REMOVED).
//
// The rows hold indexes into the suggestions, which a sort reorders: every
// sort matches the rows anew, so a click never reaches another suggestion
// than the one its row shows, nor a removed one.
#include <memory>
#include <vector>

#include "uikit/controls/AutoCompleteItems.h"
#include "platform/window/OmbrixListCtrl.h"
#include "uikit/controls/SplitEdit.h"

namespace ombrix::uikit::controls {

class CAutoCompleteEditCtrl;
class CAutoCompleteDropDownDlg;

class CAutoCompleteDropDownListCtrl : public ombrix::platform::window::CListCtrl {
public:
    static constexpr std::uint32_t kControlId = 4000;

    bool Create(CAutoCompleteDropDownDlg* dialog);

    void AddItem(const AutoCompleteItemPtr& item) { m_items.Add(item); }
    void AddItems(const std::vector<AutoCompleteItemPtr>& items);
    void UpdateItem(const wstring& title, const wstring& text, const COleDateTime& stamp,
                    std::shared_ptr<ombrix::uikit::CGdiplusWrapper> icon);
    bool FindItemWithText(const wstring& text) const { return m_items.FindWithText(text); }
    void SortItems(int mode);
    void RemoveItem(int row);
    void MatchItems(const wstring& text);
    void TakeKeyboardControl();
    void WriteTextToEditCtrl();
    void WriteTextToEditCtrl(int row);
    void ResizeColumnWidth();
    void ResetStatus();
    int GetMaxVisibleItems() const { return m_nMaxVisibleItems; }
    // The suggestion a row shows.
    AutoCompleteItemPtr ItemOfRow(int row) const;
    // Where the selected row's trash icon is; empty without a selection.
    Rect GetTrashRect() const;
    int GetHoverItem() const { return m_nHoverItem; }

    bool PreTranslateMessage(const ThreadMessage& message) override;
    void DrawItem(DrawItemStruct& item) override;

protected:
    bool OnItemClick(int row, Point point) override;
    void OnMouseMove(WParam keys, Point point) override;
    void OnMouseLeave() override;

private:
    CAutoCompleteEditCtrl* GetEditCtrl() const;
    void HandleKeyDown(std::uint32_t vk);

    CAutoCompleteDropDownDlg* m_pDialog = nullptr;
    int m_nMaxVisibleItems = 3;
    CAutoCompleteItems m_items;
    wstring m_strMatch;
    ombrix::uikit::CGdiplusWrapper m_trashIcon;
    ombrix::uikit::CGdiplusWrapper m_defaultIcon;
    int m_nHoverItem = -1;
    bool m_bMouseTracking = false;
    double m_fDpi = 96;
    int m_nHorzMargin = 0;
    int m_nVertMargin = 0;
    int m_nTitlePixels = 13;
    int m_nTextPixels = 12;
};

class CAutoCompleteDropDownDlg : public ombrix::platform::window::CDropDownPopup {
public:
    // The frame's edge, top and bottom, around the rows.
    static constexpr int kEdge = 2;

    explicit CAutoCompleteDropDownDlg(CAutoCompleteEditCtrl* owner) : m_pOwner(owner) {}
    ~CAutoCompleteDropDownDlg() override;

    bool Create();
    CAutoCompleteEditCtrl* GetOwner() const { return m_pOwner; }
    CAutoCompleteDropDownListCtrl& List() { return m_listCtrl; }

    void MatchItems(const wstring& text);
    void ResizeToFitItems();
    void TakeKeyboardControl();

protected:
    void OnSize(int width, int height) override;

private:
    CAutoCompleteEditCtrl* m_pOwner;
    CAutoCompleteDropDownListCtrl m_listCtrl;
};

class CAutoCompleteEditCtrl : public CSplitEdit {
public:
    CAutoCompleteEditCtrl();
    ~CAutoCompleteEditCtrl() override;

    bool Create(std::uint32_t style, const Rect& rect, ombrix::platform::window::CWindow* parent, std::uint32_t id);

    void AddItem(const AutoCompleteItemPtr& item);
    void AddItems(const std::vector<AutoCompleteItemPtr>& items);
    void UpdateItem(const wstring& title, const wstring& text, const COleDateTime& stamp,
                    std::shared_ptr<ombrix::uikit::CGdiplusWrapper> icon);
    bool FindItemWithText(const wstring& text) const;
    void SortItems(int mode);
    void TakeKeyboardControl();
    void SetHiddenDropDown(bool hidden) { m_bHiddenDropDown = hidden; }

    // The drop-down, null until the edit is made.
    CAutoCompleteDropDownDlg* GetDropDown() { return m_spDropDown ? m_spDropDown.get() : nullptr; }
    bool IsDropDownShown() const;

    void CallWndRetProc(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) override;
    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;

protected:
    bool OnNotifyReflect(std::uint32_t code) override;
    void OnKeyDown(std::uint32_t vk) override;

private:
    CAutoCompleteDropDownListCtrl* GetDropDownList();
    void ShowDropDown(bool show);
    void MoveDropDown();
    bool CreateDropDown();

    std::unique_ptr<CAutoCompleteDropDownDlg> m_spDropDown;
    bool m_bHiddenDropDown = false;
};

}  // namespace ombrix::uikit::controls
