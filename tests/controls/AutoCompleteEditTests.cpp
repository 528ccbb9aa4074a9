// The auto-complete edit with its drop-down, driven by made-up input.
#include <gtest/gtest.h>

#include <cstdlib>

#include "uikit/controls/AutoCompleteEditCtrl.h"
#include "tests/controls/ControlsTestSupport.h"
#include "appmessages/OmbrixAppMessages.h"

using ombrix::appmessages::WM_AUTOCOMPLETE_ITEM_REMOVED;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;
using ombrix::uikit::controls::AutoCompleteItemPtr;
using ombrix::uikit::controls::CAutoCompleteDropDownListCtrl;
using ombrix::uikit::controls::CAutoCompleteEditCtrl;
using ombrix::uikit::controls::CAutoCompleteListItem;
using ombrix::uikit::controls::COleDateTime;
using namespace ombrix;
using ombrix::test::CRecordingParent;

namespace {

// In the parent's client coordinates. With the parent at (100, 100) the edit covers (120, 120) to
// (420, 152) on the screen, which is where the expected drop-down rectangles below come from.
constexpr Rect kEditRect{20, 20, 320, 52};

// A dialog at (100, 100) with the edit and four addresses about physics,
// stamped oldest (1) to newest (4) in this order.
class AutoComplete : public ::testing::Test {
public:
    // The presentation is put in place before the windows that are shown on it, and the focus is
    // set last so that typed keys have a target. A failed ASSERT here ends SetUp(), and gtest then
    // skips the test body.
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 500, 400}, nullptr));
        ASSERT_TRUE(m_edit.Create(kWsVisible | kWsBorder, kEditRect, &m_parent, 5));
        const wstring texts[] = {u"https://example.org/Physics", u"https://physics.example.net/waves",
                                 u"https://example.org/physics-lab", u"https://PHYSICS.example.com"};
        double stamp = 1;
        for (const auto& text : texts) {
            // The fixture keeps the same shared pointers it hands to the edit, so a test can tell
            // a suggestion by identity, even after its removal.
            m_items.push_back(std::make_shared<CAutoCompleteListItem>(u"Physics", text, COleDateTime(stamp++)));
        }
        m_edit.AddItems(m_items);
        m_edit.SetFocus();
        PumpPendingMessages();
    }
    void Type(const wstring& text)
    {
        m_pScreen->TypeText(text);
        PumpPendingMessages();
    }
    void Key(std::uint32_t vk)
    {
        // Both halves of the stroke are injected before the one pump, so the caller sees the state
        // after the key is up. The stroke goes to whichever of the edit and the list has the
        // focus.
        m_pScreen->PressKey(vk);
        m_pScreen->ReleaseKey(vk);
        PumpPendingMessages();
    }
    CAutoCompleteDropDownListCtrl& List() { return m_edit.GetDropDown()->List(); }
    // A point of the list on the screen.
    Point InList(Point p) { return List().ClientToScreen(p); }
    // The point is the middle of the row in height only. Across, it is 60 pixels from the row's
    // left edge, a spot where a click picks the row and does not hit the trash button.
    Point RowCentre(int row)
    {
        const Rect r = List().GetItemRect(row);
        return InList(Point{r.left + 60, (r.top + r.bottom) / 2});
    }

    // Not owned by the fixture: the unique_ptr was moved into UsePresentation(), which gave back
    // this pointer.
    COffscreenPresentation* m_pScreen = nullptr;
    // Declared before the edit because members are destroyed in reverse order, so the child goes
    // before its parent.
    CRecordingParent m_parent;
    CAutoCompleteEditCtrl m_edit;
    std::vector<AutoCompleteItemPtr> m_items;
};

}  // namespace

TEST_F(AutoComplete, TypingShowsTheMatchesUnderTheEditAtMostThreeRowsHigh)
{
    EXPECT_FALSE(m_edit.IsDropDownShown());
    Type(u"PHYS");
    ASSERT_TRUE(m_edit.IsDropDownShown());
    EXPECT_EQ(List().GetItemCount(), 4);
    // The left edge is 100 + 20 and the top 100 + 52. Four rows match, but the height stops at 3 x
    // 60 + 2 x 2 = 184.
    EXPECT_EQ(m_edit.GetDropDown()->GetWindowRect(), (Rect{120, 152, 420, 152 + 3 * 60 + 4}))
        << "under the edit, as wide as it, three rows and two edges high";
    EXPECT_EQ(m_pScreen->ActiveWindow(), m_parent.GetSafeHwnd()) << "showing it activates nothing";
    if (const char* dir = std::getenv("OMBRIX_SCREENSHOT_DIR")) {
        m_pScreen->MovePointer(RowCentre(1));
        PumpPendingMessages();
        m_pScreen->WritePng(m_edit.GetDropDown()->GetSafeHwnd(), std::string(dir) + "/autocomplete.png");
        m_pScreen->WritePng(m_parent.GetSafeHwnd(), std::string(dir) + "/autocomplete-edit.png");
    }
    // This adds to the text already there, giving "PHYSICS-LAB". One suggestion contains that, so
    // the height falls to 60 + 4 = 64.
    Type(u"ICS-LAB");
    EXPECT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(m_edit.GetDropDown()->GetWindowRect().Height(), 64);
    // Eleven strokes empty the edit: 4 characters of "PHYS" and 7 of "ICS-LAB".
    for (int i = 0; i < 11; ++i) {
        Key(kVkBack);
    }
    EXPECT_EQ(m_edit.GetText(), u"");
    EXPECT_FALSE(m_edit.IsDropDownShown()) << "an empty text hides it";
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(AutoComplete, HoverSelectsAndAClickWritesTheLowerCasedTextWithoutReopening)
{
    Type(u"example");
    m_pScreen->MovePointer(RowCentre(2));
    PumpPendingMessages();
    EXPECT_EQ(List().GetSelectedItem(), 2);
    EXPECT_EQ(List().GetHoverItem(), 2);
    m_pScreen->MovePointer(RowCentre(0));
    PumpPendingMessages();
    EXPECT_EQ(List().GetSelectedItem(), 0);
    // Picking a row changes the edit's text just as typing does, and that text matches a
    // suggestion again. The checks below make sure the drop-down stays closed all the same, with
    // the focus in the edit and the caret at the end.
    m_pScreen->Click(RowCentre(0));
    PumpPendingMessages();
    EXPECT_EQ(m_edit.GetText(), u"https://example.org/physics");
    EXPECT_FALSE(m_edit.IsDropDownShown());
    EXPECT_EQ(CWindow::GetFocus(), &m_edit);
    EXPECT_EQ(m_edit.GetCaret(), m_edit.GetText().size());
}

TEST_F(AutoComplete, TheTrashButtonRemovesTheSuggestionAndTellsTheParentOnce)
{
    Type(u"physics");
    // The pointer has to be on a row before the trash rectangle is asked for. That rectangle is in
    // the list's client coordinates, so the click below goes through InList().
    m_pScreen->MovePointer(RowCentre(1));
    PumpPendingMessages();
    const Rect trash = List().GetTrashRect();
    ASSERT_FALSE(trash.IsEmpty());
    const CAutoCompleteListItem* removed = nullptr;
    m_parent.m_onMessage = [&](std::uint32_t message, WParam, LParam lParam) {
        if (message == WM_AUTOCOMPLETE_ITEM_REMOVED) {
            // The message carries a raw pointer to the suggestion. Comparing it after the removal
            // is sound because m_items still holds a reference.
            removed = reinterpret_cast<const CAutoCompleteListItem*>(lParam);
        }
    };
    m_pScreen->Click(InList(Point{(trash.left + trash.right) / 2, (trash.top + trash.bottom) / 2}));
    PumpPendingMessages();
    EXPECT_EQ(m_parent.Count(WM_AUTOCOMPLETE_ITEM_REMOVED), 1);
    EXPECT_EQ(removed, m_items[1].get());
    EXPECT_TRUE(m_items[1]->IsRemovedFlagSet());
    EXPECT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().GetSelectedItem(), 1) << "the row at the same place";
    EXPECT_FALSE(m_edit.FindItemWithText(u"https://physics.example.net/waves"));
    EXPECT_EQ(m_edit.GetText(), u"physics") << "removing writes nothing";
}

TEST_F(AutoComplete, TheKeyboardMovesBetweenTheEditAndTheList)
{
    // One suggestion matches, so row 0 is both the first and the last row. That lets the test
    // check Up on the first row and then the removal of the last remaining one.
    Type(u"physics-lab");
    Key(kVkDown);
    EXPECT_EQ(CWindow::GetFocus(), &List());
    EXPECT_EQ(List().GetSelectedItem(), 0);
    Key(kVkUp);
    EXPECT_EQ(CWindow::GetFocus(), &m_edit) << "up on the first row goes back";
    Key(kVkDown);
    Key(kVkDelete);
    EXPECT_EQ(m_parent.Count(WM_AUTOCOMPLETE_ITEM_REMOVED), 1);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(CWindow::GetFocus(), &m_edit) << "the last row gone, the edit has the keys";
    EXPECT_EQ(m_edit.GetDropDown()->GetWindowRect().Height(), 0);

    // Cleared first, as typing would otherwise add to "physics-lab". Three suggestions still match
    // "example" after the removal above; the first Down enters the list on row 0 and the second
    // moves to row 1.
    m_edit.SetText(u"");
    Type(u"example");
    Key(kVkDown);
    Key(kVkDown);
    EXPECT_EQ(List().GetSelectedItem(), 1);
    Key(kVkUp);
    EXPECT_EQ(CWindow::GetFocus(), &List()) << "up on another row only moves";
    EXPECT_EQ(List().GetSelectedItem(), 0);
    Key(kVkSpace);
    EXPECT_EQ(m_edit.GetText(), u"https://example.org/physics");
    EXPECT_EQ(m_parent.Count(WM_AUTOCOMPLETE_ITEM_REMOVED), 1) << "space removes nothing";
}

TEST_F(AutoComplete, AfterASortEachRowStillNamesItsSuggestion)
{
    Type(u"example");
    ASSERT_EQ(List().GetItemCount(), 4);
    // Mode 0 puts the highest stamp on top, so row 0 becomes the fourth suggestion, stamped 4. The
    // click then proves that the row leads to the moved suggestion and not to the one that stood
    // there before the sort.
    m_edit.SortItems(0);  // newest first, with the rows up
    EXPECT_EQ(List().ItemOfRow(0), m_items[3]);
    EXPECT_EQ(List().GetItemText(0), u"https://physics.example.com");
    m_pScreen->Click(RowCentre(0));
    PumpPendingMessages();
    EXPECT_EQ(m_edit.GetText(), u"https://physics.example.com");
    m_edit.SetText(u"");
    Type(u"example");
    m_edit.SortItems(1);
    EXPECT_EQ(List().ItemOfRow(0), m_items[0]) << "oldest first";
}

TEST_F(AutoComplete, TheDropDownFollowsItsParent)
{
    Type(u"waves");
    ASSERT_TRUE(m_edit.IsDropDownShown());
    // The edit keeps its place inside the parent, so the new origin (300, 200) puts the drop-down
    // at 300 + 20 and 200 + 52.
    m_parent.MoveWindow(Rect{300, 200, 700, 500});
    PumpPendingMessages();
    EXPECT_EQ(m_edit.GetDropDown()->GetWindowRect().left, 320);
    EXPECT_EQ(m_edit.GetDropDown()->GetWindowRect().top, 252);
    m_parent.ShowWindow(kSwHide);
    PumpPendingMessages();
    EXPECT_FALSE(m_edit.IsDropDownShown());
    // Showing the parent brings the drop-down back without any new typing, so hiding the parent
    // must not lose the matches.
    m_parent.ShowWindow(kSwShow);
    PumpPendingMessages();
    EXPECT_TRUE(m_edit.IsDropDownShown());
}
