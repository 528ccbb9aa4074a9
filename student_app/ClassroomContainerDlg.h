#pragma once
// The classroom list: one row per classroom the bridge reported available, in
// the order of the reports, stacked top to bottom in a child dialog with its
// own vertical scroll bar. When a class is being joined its row is detached
// and kept as the joined row, which the main window shows above the list.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "student_app/ClassItemDlg.h"
#include "uikit/DialogEx.h"
#include "platform/window/OmbrixScrollBar.h"

namespace ombrix::student_app {

namespace classlist {
constexpr std::uint32_t kTemplate = 132;
constexpr std::uint32_t kScrollBar = 1001;
constexpr int kScrollBarWidth = 16;
constexpr ColorRef kBackground = 0x352A20;
constexpr ColorRef kScrollBarBack = 0x464646;
constexpr ColorRef kAvatarFallback = 0x7C736B;
// Lines per wheel notch meaning "a page".
constexpr unsigned kWheelPageScroll = 0xFFFFFFFFu;
}  // namespace classlist

class CClassroomContainerDlg : public ombrix::uikit::CDialogEx {
public:
    explicit CClassroomContainerDlg(ombrix::platform::window::CWindow* parent);
    ~CClassroomContainerDlg() override;

    void AddClassItem(const std::string& id, const wstring& name, const wstring& info);
    // The first row with that id leaves the list: kept as the joined row
    // (destroy false) or destroyed. Nothing without a match.
    void RemoveClassItem(const std::string& id, bool destroy);
    std::shared_ptr<CClassItemDlg> GetJoinedItem() const { return m_spJoinedItem; }
    // Once the joined row's window is gone.
    void ReleaseJoinedItem() { m_spJoinedItem.reset(); }
    void EnableItems(bool enable);
    bool AreItemsEnabled() const { return m_bItemsEnabled.load() != 0; }
    int GetClassItemHeight() const;
    bool UpdateScroll();

    const std::vector<std::shared_ptr<CClassItemDlg>>& GetItems() const { return m_vecItems; }
    // A row's rectangle in the list's client area.
    Rect ItemRect(const ombrix::platform::window::CWindow& item) const;
    ombrix::platform::window::CScrollBar& GetScrollBar() { return m_scrollBar; }
    int GetContentHeight() const { return m_nContentHeight; }
    int GetPageStep() const { return m_nPageStep; }
    int GetLineStep() const { return m_nLineStep; }
    // The system's lines per wheel notch (3 unless set; kWheelPageScroll for a page).
    void SetWheelScrollLines(unsigned lines) { m_nWheelLines = lines; }

    LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam) override;
    bool PreTranslateMessage(const ThreadMessage& message) override;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    ombrix::platform::window::CWindow* ControlFor(const ombrix::platform::resources::DialogControl& control) override;
    bool OnCtlColor(std::uint32_t message, ombrix::platform::window::CWindow* control, ColorQuery& colors) override;
    void OnSize(int width, int height) override;

private:
    void MoveItems(int offset, std::size_t first);
    void ScrollBy(int delta);
    // To that position, kept within the bar's range; the rows follow.
    void ScrollTo(long long wanted);
    void FillBottomGap();
    void OnVScroll(std::uint32_t code, int pos, WindowHandle bar);
    void OnWheel(WParam keys, int delta);
    bool IsScrollBarShown() const;
    int RowWidth(bool barShown) const;

    std::shared_ptr<CClassItemDlg> m_spJoinedItem;
    ColorRef m_crBackground = classlist::kBackground;
    ColorRef m_crScrollBar = classlist::kScrollBarBack;
    std::vector<std::shared_ptr<CClassItemDlg>> m_vecItems;
    std::atomic<std::uint32_t> m_bItemsEnabled{1};
    ombrix::platform::window::CScrollBar m_scrollBar;
    int m_nPageStep = 10;
    int m_nLineStep = 1;
    int m_nContentHeight = 0;
    int m_nClientHeight = 0;
    int m_nItemHeight = 0;
    unsigned m_nWheelLines = 3;
};

}  // namespace ombrix::student_app
