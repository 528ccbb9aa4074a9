// The classroom list offscreen, over the program's English bundle: where rows
// go as classes come and go, the scroll bar and its arithmetic, the wheel, and
// a row's button, looks and clicks through a recording bridge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "session/messages/COmbrixConnectionState.h"
#include "student_app/ClassroomContainerDlg.h"
#include "appmessages/OmbrixAppMessages.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "uikit/ScrollWnd.h"
#include "tests/student_app/StudentBridgeFake.h"
#include "tests/student_app/StudentWindowTestSupport.h"

using ombrix::appmessages::WM_CLASS_ITEM_HIGHLIGHT;
using ombrix::appmessages::WM_CLASS_ITEM_UNHIGHLIGHT;
using ombrix::messages::COmbrixConnectionState;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::CScrollBar;
using ombrix::platform::window::CWindow;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::uikit::kSbBottom;
using ombrix::uikit::kSbEndScroll;
using ombrix::uikit::kSbLineDown;
using ombrix::uikit::kSbLineUp;
using ombrix::uikit::kSbPageDown;
using ombrix::uikit::kSbPageUp;
using ombrix::uikit::kSbThumbPosition;
using ombrix::uikit::kSbThumbTrack;
using ombrix::uikit::kSbTop;

using namespace ombrix;
using namespace ombrix::student_app;
using ombrix::student_app::test::CStudentAppWithBridge;
using ombrix::student_app::test::EnglishMainWindow;

namespace {

constexpr int kRow = 56;          // the row template's height
constexpr int kListWidth = 360;   // the list template's size
// Four rows fit (4 * 56 = 224) and five do not (280), which decides below when the scroll bar is
// due.
constexpr int kListHeight = 260;

// A main window with the list in it, over the English bundle.
class ClassroomList : public EnglishMainWindow<CWindow> {
public:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. The macro stops this
        // one as well, before m_main is used as a parent.
        ASSERT_NO_FATAL_FAILURE(EnglishMainWindow::SetUp());
        m_spList = std::make_unique<CClassroomContainerDlg>(&m_main);
        ASSERT_TRUE(m_spList->CreateChild(m_main));
        m_spList->ShowWindow(kSwShow);
        PumpPendingMessages();
    }
    void TearDown() override
    {
        // The list is a child of m_main and goes first, while its parent window is still there.
        m_spList.reset();
        EnglishMainWindow::TearDown();
    }
    void Add(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The counter runs on between calls: Add(2) followed by Add(1) gives class-1, class-2
            // and class-3, so ids repeat only where a test adds one by hand.
            const std::string id = "class-" + std::to_string(m_nNext++);
            m_spList->AddClassItem(id, u"Class " + Utf8ToUtf16(id), u"TEACHER-PC");
        }
    }
    std::vector<int> Tops() const
    {
        std::vector<int> tops;
        for (const auto& item : m_spList->GetItems()) {
            // Tops are relative to the visible area, so a row scrolled out above it has a negative
            // one.
            tops.push_back(m_spList->ItemRect(*item).top);
        }
        return tops;
    }
    std::vector<int> Widths() const
    {
        std::vector<int> widths;
        for (const auto& item : m_spList->GetItems()) {
            widths.push_back(m_spList->ItemRect(*item).Width());
        }
        return widths;
    }
    bool BarShown() const { return (m_spList->GetScrollBar().GetStyle() & kWsVisible) != 0; }
    // This and LastBottom need at least one row, since front() and back() are undefined on an
    // empty container.
    int FirstTop() const { return m_spList->ItemRect(*m_spList->GetItems().front()).top; }
    int LastBottom() const { return m_spList->ItemRect(*m_spList->GetItems().back()).bottom; }
    // Packs the message as a scroll bar would, with the code in the low word and the thumb
    // position in the high word. A bar of 0 stands for the list's own. The message is sent, not
    // posted, so the new position can be read straight after the call.
    void VScroll(std::uint32_t code, int pos = 0, WindowHandle bar = 0)
    {
        m_spList->SendMessage(kWmVScroll, MakeWParam(code, static_cast<std::uint32_t>(pos)),
                              static_cast<LParam>(bar ? bar : m_spList->GetScrollBar().GetSafeHwnd()));
    }
    std::unique_ptr<CClassroomContainerDlg> m_spList;
    int m_nNext = 1;
};

TEST(ClassItemInitials, TheFirstTwoCharactersOfTheName)
{
    // A name of fewer than two characters comes back as it is, and the case of the letters is
    // kept. Characters are counted as code points: the emoji with the x takes three UTF-16 units
    // and the pair of emoji takes four.
    const struct {
        const char16_t* name;
        const char16_t* initials;
    } cases[] = {
        {u"Physics", u"Ph"},
        {u"P", u"P"},
        {u"", u""},
        {u"\u00c9t\u00e9", u"\u00c9t"},
        // A character outside the Basic Multilingual Plane is never cut in half.
        {u"\U0001F600x", u"\U0001F600x"},
        {u"\U0001F600\U0001F601\U0001F602", u"\U0001F600\U0001F601"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CClassItemDlg::InitialsOf(c.name), c.initials) << Utf16ToUtf8(c.name);
    }
}

TEST_F(ClassroomList, RowsStackInReportOrderAndCloseUpWhenOneGoes)
{
    // Checked while the list is empty, so the client area is the template's full size with no
    // scroll bar taking from it.
    EXPECT_EQ(m_spList->GetClientRect(), (Rect{0, 0, kListWidth, kListHeight}));
    Add(3);
    EXPECT_EQ(Tops(), (std::vector<int>{0, kRow, 2 * kRow}));
    EXPECT_EQ(Widths(), (std::vector<int>(3, kListWidth)));
    EXPECT_EQ(m_spList->GetContentHeight(), 3 * kRow);
    EXPECT_EQ(m_spList->GetClassItemHeight(), kRow);
    EXPECT_EQ(m_spList->GetItems()[1]->GetDlgItem(classitem::kName)->GetWindowText(), u"Class class-2");
    EXPECT_EQ(m_spList->GetItems()[1]->GetDlgItem(classitem::kInitials)->GetWindowText(), u"Cl");
    EXPECT_EQ(m_spList->GetItems()[1]->GetDlgItem(classitem::kInfo)->GetWindowText(), u"TEACHER-PC");

    // The same id twice is two rows; removing takes the first only.
    m_spList->AddClassItem("class-2", u"Again", u"");
    EXPECT_EQ(m_spList->GetItems().size(), 4u);

    // The steps run on one list, starting from class-1, class-2, class-3, class-2. The first step
    // takes the second row, so the later class-2 moves up to third place; the last step then finds
    // that one. An unknown id changes nothing.
    const struct {
        const char* id;
        bool destroy;
        std::vector<int> tops;
        std::vector<std::string> ids;
    } steps[] = {
        {"class-2", true, {0, kRow, 2 * kRow}, {"class-1", "class-3", "class-2"}},
        {"nobody", true, {0, kRow, 2 * kRow}, {"class-1", "class-3", "class-2"}},
        {"class-1", true, {0, kRow}, {"class-3", "class-2"}},
        {"class-2", true, {0}, {"class-3"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        m_spList->RemoveClassItem(step.id, step.destroy);
        EXPECT_EQ(Tops(), step.tops);
        std::vector<std::string> ids;
        for (const auto& item : m_spList->GetItems()) {
            ids.push_back(item->GetClassroomId());
        }
        EXPECT_EQ(ids, step.ids);
        EXPECT_EQ(m_spList->GetContentHeight(), static_cast<int>(step.tops.size()) * kRow);
        // With destroy set, a removed row is not kept as the joined one.
        EXPECT_EQ(m_spList->GetJoinedItem(), nullptr);
    }
}

TEST_F(ClassroomList, RemovingTheMiddleRowMovesOnlyTheRowsBelowIt)
{
    Add(3);
    const Rect first = m_spList->ItemRect(*m_spList->GetItems()[0]);
    const Rect third = m_spList->ItemRect(*m_spList->GetItems()[2]);
    m_spList->RemoveClassItem("class-2", true);
    EXPECT_EQ(m_spList->ItemRect(*m_spList->GetItems()[0]), first);
    // Index 1 is now the former third row. It moved from 112 to 56 and kept its width and height.
    EXPECT_EQ(m_spList->ItemRect(*m_spList->GetItems()[1]), third.Offset(0, -kRow));
}

TEST_F(ClassroomList, TheJoinedRowLeavesTheListButKeepsItsWindow)
{
    Add(2);
    // This shared pointer keeps the row object alive after the list drops it, so its window handle
    // can still be examined.
    std::shared_ptr<CClassItemDlg> row = m_spList->GetItems()[0];
    // With destroy false the row is taken out of GetItems and handed over as the joined item, its
    // window intact.
    m_spList->RemoveClassItem("class-1", false);
    EXPECT_EQ(m_spList->GetJoinedItem(), row);
    EXPECT_NE(row->GetSafeHwnd(), 0u);
    EXPECT_EQ(Tops(), (std::vector<int>{0}));

    // Held for the same reason: the object has to outlive its removal for the handle to be seen
    // going to 0.
    std::shared_ptr<CClassItemDlg> other = m_spList->GetItems()[0];
    m_spList->RemoveClassItem("class-2", true);
    EXPECT_EQ(other->GetSafeHwnd(), 0u) << "destroyed";
    EXPECT_EQ(m_spList->GetJoinedItem(), row) << "the joined row stays";
    EXPECT_TRUE(m_spList->GetItems().empty());

    // The window is ended here and the list's hold on the row by the next call; the object itself
    // lives until the local pointer goes.
    row->DestroyWindow();
    m_spList->ReleaseJoinedItem();
    EXPECT_EQ(m_spList->GetJoinedItem(), nullptr);
}

TEST_F(ClassroomList, TheScrollBarComesWithContentTallerThanTheListAndGoesWithIt)
{
    // (rows after the change, bar shown, row width, page step, line step)
    const struct {
        // The changes add up on one list, giving 4, 5, 7, 5 and 4 rows. The bar takes its width
        // from the rows while it is shown and gives it back when it goes.
        int add;  // negative: remove that many from the end
        bool shown;
        int width;
    } steps[] = {
        {4, false, kListWidth},                                    // 224 of 260
        {1, true, kListWidth - classlist::kScrollBarWidth},        // 280
        {2, true, kListWidth - classlist::kScrollBarWidth},        // 392
        {-2, true, kListWidth - classlist::kScrollBarWidth},       // 280
        {-1, false, kListWidth},                                   // 224
    };
    for (const auto& step : steps) {
        if (step.add > 0) {
            Add(step.add);
        } else {
            for (int i = 0; i < -step.add; ++i) {
                // Removal goes by id and takes the first match; the ids are unique here, so that
                // is the last row.
                m_spList->RemoveClassItem(m_spList->GetItems().back()->GetClassroomId(), true);
            }
        }
        const int content = static_cast<int>(m_spList->GetItems().size()) * kRow;
        SCOPED_TRACE(content);
        EXPECT_EQ(BarShown(), step.shown);
        EXPECT_EQ(Widths(), std::vector<int>(m_spList->GetItems().size(), step.width));
        // Both steps come from whole-number division of the content height: 280 gives a page of 28
        // and a line of 2, and 392 gives 39 and 3.
        EXPECT_EQ(m_spList->GetPageStep(), content / 10);
        EXPECT_EQ(m_spList->GetLineStep(), content / 100);
        const ScrollInfo info = m_spList->GetScrollBar().GetScrollInfo();
        EXPECT_EQ(info.min, 0);
        // The range follows the content even while the bar is hidden, as with 224 against a page
        // of 260.
        EXPECT_EQ(info.max, content);
        EXPECT_EQ(info.page, static_cast<unsigned>(kListHeight));
    }
}

TEST_F(ClassroomList, ScrollBarCodesMoveEveryRowByTheChange)
{
    Add(7);  // 392: line 3, page 39, limit 392 - 260 + 1
    // The extra 1 lets the rows go one pixel further than needed: at 133 the last row ends at 392
    // - 133 = 259, just above the list's edge at 260.
    const int limit = 7 * kRow - kListHeight + 1;
    ASSERT_EQ(m_spList->GetScrollBar().GetScrollLimit(), limit);
    // The positions build on one another: 3, then 3 + 39 = 42, back to 39, a drag to 100, then 100
    // - 39 = 61. Thumb position 7 is ignored, since tracking has already moved the rows. Steps
    // beyond either end stop at 0 or at 133, as does a drag to 5000, and the end of scrolling
    // moves nothing.
    const struct {
        std::uint32_t code;
        int pos;
        int expected;
    } steps[] = {
        {kSbLineDown, 0, 3},          {kSbPageDown, 0, 42},     {kSbLineUp, 0, 39},
        {kSbThumbTrack, 100, 100},    {kSbThumbPosition, 7, 100}, {kSbPageUp, 0, 61},
        {kSbBottom, 0, limit},        {kSbPageDown, 0, limit},  {kSbLineDown, 0, limit},
        {kSbTop, 0, 0},               {kSbLineUp, 0, 0},        {kSbPageUp, 0, 0},
        {kSbThumbTrack, 5000, limit}, {kSbEndScroll, 0, limit},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "code " << step.code << " pos " << step.pos);
        VScroll(step.code, step.pos);
        EXPECT_EQ(m_spList->GetScrollBar().GetScrollPos(), step.expected);
        std::vector<int> tops;
        for (int i = 0; i < 7; ++i) {
            // At position 133 the first row's top is -133 and the seventh's is 336 - 133 = 203.
            tops.push_back(i * kRow - step.expected);
        }
        EXPECT_EQ(Tops(), tops);
    }
    // Another bar's message moves nothing.
    CScrollBar other;
    // The foreign bar belongs to the main window, yet its message is sent to the list, so the
    // handle in the message is what tells the two bars apart.
    ASSERT_TRUE(other.Create(0, Rect{0, 0, 16, 100}, &m_main, 77));
    VScroll(kSbTop, 0, other.GetSafeHwnd());
    // The list stands at its limit at this point, so a jump to the top would show.
    EXPECT_EQ(m_spList->GetScrollBar().GetScrollPos(), limit);
}

TEST_F(ClassroomList, RemovingRowsAtTheBottomScrollsBackButNeverPastTheFirstRow)
{
    Add(7);
    VScroll(kSbBottom);
    // The start is the full limit: -(392 - 260 + 1) = -133.
    ASSERT_EQ(FirstTop(), -(7 * kRow - kListHeight + 1));
    // (first row's top, last row's bottom) after each removal of the last row.
    const struct {
        int firstTop;
        int lastBottom;
        bool shown;
    } steps[] = {
        {-76, kListHeight, true},  // the gap of 57 closed
        {-20, kListHeight, true},
        {0, 4 * kRow, false},  // no further than the first row's top
        {0, 3 * kRow, false},
    };
    // After the first removal 336 of content would end at 336 - 133 = 203, so the rows come down
    // by 57 to -76. The second leaves a gap of 56 and gives -20. The third would need 56 again but
    // has just 20 left before the first row reaches 0, so the last row ends at 224 and the bar
    // goes.
    for (const auto& step : steps) {
        SCOPED_TRACE(m_spList->GetItems().size());
        m_spList->RemoveClassItem(m_spList->GetItems().back()->GetClassroomId(), true);
        EXPECT_EQ(FirstTop(), step.firstTop);
        EXPECT_EQ(LastBottom(), step.lastBottom);
        EXPECT_EQ(BarShown(), step.shown);
        // The bar's position has to follow the rows, or the next scroll would start from a stale
        // value.
        EXPECT_EQ(m_spList->GetScrollBar().GetScrollPos(), -step.firstTop);
    }
}

TEST_F(ClassroomList, AListGrownTallerScrollsBackToShowItsLastRowAtTheBottom)
{
    Add(7);
    VScroll(kSbBottom);
    m_spList->MoveWindow(Rect{0, 0, kListWidth, kListHeight + 100});
    EXPECT_EQ(LastBottom(), kListHeight + 100);
    // The list is now 360 high, so the top is -(392 - 360) = -32. Closing the gap lines the last
    // row up exactly with the edge, one pixel short of the scroll limit of 33.
    EXPECT_EQ(FirstTop(), -(7 * kRow - kListHeight - 100));
    // At 1000 the whole content of 392 fits, so the scroll back ends at the first row instead of
    // pulling the last one to the bottom.
    m_spList->MoveWindow(Rect{0, 0, kListWidth, 1000});
    EXPECT_EQ(FirstTop(), 0);
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(Widths(), std::vector<int>(7, kListWidth));
}

TEST_F(ClassroomList, TheWheelOverARowScrollsByLinesUpToAPage)
{
    Add(7);  // line 3, page 39
    // The reference stays good through the removals at the end of the test, because those take
    // rows from the other end.
    CClassItemDlg& row = *m_spList->GetItems()[0];
    // The wheel message is posted to the row and not to the list, so it has to find its way from
    // the row to its list. The keys go in the low word and the delta in the high word; pumping
    // then handles the message before the position is read.
    const auto wheel = [&](int delta, WParam keys) {
        ombrix::PostMessage(row.GetSafeHwnd(), kWmMouseWheel,
                            MakeWParam(static_cast<std::uint32_t>(keys), static_cast<std::uint32_t>(delta)), 0);
        PumpPendingMessages();
        return m_spList->GetScrollBar().GetScrollPos();
    };
    // One notch is 120. Three lines of 3 pixels make 9, two notches make 18, and ten would make 90
    // but are held to the page of 39. Half a notch at one line is rounded up to a line of 3. With
    // Shift or Control held, the list stays put.
    const struct {
        unsigned lines;
        int delta;
        WParam keys;
        int expected;  // position, from 0 each time
    } cases[] = {
        {3, -120, 0, 9},        {3, -240, 0, 18},       {3, -1200, 0, 39},  // down: at most a page
        {3, -120, kMkShift, 0}, {3, -120, kMkControl, 0},
        {1, -60, 0, 3},          // half a notch of one line rounds to one
        {classlist::kWheelPageScroll, -120, 0, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, delta " << c.delta);
        // Back to 0 before the next case, so that the expected positions do not depend on the case
        // before.
        VScroll(kSbTop);
        m_spList->SetWheelScrollLines(c.lines);
        EXPECT_EQ(wheel(c.delta, c.keys), c.expected);
    }
    // Upward steps are not held to a page.
    m_spList->SetWheelScrollLines(3);
    VScroll(kSbBottom);
    const int bottom = m_spList->GetScrollBar().GetScrollPos();
    // Ten notches of three lines go up by 90, well over a page: 133 - 90 = 43.
    EXPECT_EQ(wheel(1200, 0), bottom - 90);
    m_spList->SetWheelScrollLines(classlist::kWheelPageScroll);
    // In page mode a notch is worth one page in this direction too, which leaves 43 - 39 = 4.
    EXPECT_EQ(wheel(120, 0), bottom - 90 - 39);
    EXPECT_EQ(FirstTop(), -(bottom - 90 - 39));

    // Without the bar the wheel does nothing.
    for (int i = 0; i < 3; ++i) {
        // Four rows remain, 224 high, and they fit without the bar.
        m_spList->RemoveClassItem(m_spList->GetItems().back()->GetClassroomId(), true);
    }
    ASSERT_FALSE(BarShown());
    // Set back to three lines, so that a wheel that moves nothing is down to the missing bar.
    m_spList->SetWheelScrollLines(3);
    const int top = FirstTop();
    wheel(-120, 0);
    EXPECT_EQ(FirstTop(), top);
}

TEST_F(ClassroomList, TheRowHeightIsUnknownUntilARowWasAdded)
{
    // Has to exist before the call below, whose log line it is to catch.
    CLogCapture log;
    EXPECT_EQ(m_spList->GetClassItemHeight(), 0);
    EXPECT_TRUE(log.Has("CClassroomContainerDlg::GetClassItemHeight - 0 height.", 2));
    Add(1);
    m_spList->RemoveClassItem("class-1", true);
    // The height outlives the row it was taken from, so an emptied list does not fall back to 0.
    EXPECT_EQ(m_spList->GetClassItemHeight(), kRow) << "kept from the first row";
}

TEST_F(ClassroomList, EnablingItemsReachesEveryRowAndTheRowsStillToCome)
{
    Add(2);
    // Set between the two Add calls: the first two rows are switched off by this call, while the
    // third has to pick the setting up when it is added.
    m_spList->EnableItems(false);
    Add(1);
    for (const auto& item : m_spList->GetItems()) {
        EXPECT_FALSE(item->GetConnectButton().IsWindowEnabled()) << item->GetClassroomId();
    }
    m_spList->EnableItems(true);
    for (const auto& item : m_spList->GetItems()) {
        EXPECT_TRUE(item->GetConnectButton().IsWindowEnabled()) << item->GetClassroomId();
    }
}

// ---- one row ---------------------------------------------------------------------

class ClassRow : public ClassroomList {
public:
    void SetUp() override
    {
        ClassroomList::SetUp();
        Add(1);
        // A plain pointer to a row the list owns; it is good for as long as that row stays in the
        // list.
        m_pRow = m_spList->GetItems()[0].get();
    }
    // Reads the button's own visible bit, so the answer concerns the button and not the windows
    // around it.
    bool ButtonShown() const { return (m_pRow->GetConnectButton().GetStyle() & kWsVisible) != 0; }
    bool LabelShown() const { return (m_pRow->GetDlgItem(classitem::kConnecting)->GetStyle() & kWsVisible) != 0; }
    // Samples a point near the top right corner of the first row, clear of its texts and its
    // button, so that the row's plain fill is read.
    ColorRef Background() const { return m_pScreen->Pixel(m_main.GetSafeHwnd(), Point{kListWidth - 4, 2}); }

    CClassItemDlg* m_pRow = nullptr;
};

TEST_F(ClassRow, TheButtonShowsOnlyWhereItCanBeUsed)
{
    // Three rules are behind the table. A disconnected row goes by the highlight and ignores the
    // hide flag, a connecting row shows its button whatever the other two say, and a connected row
    // goes by the hide flag and ignores the highlight.
    const struct {
        int state;
        bool highlight;
        bool hideButton;
        bool shown;
    } cases[] = {
        {COmbrixConnectionState::Disconnected, false, false, false},
        {COmbrixConnectionState::Disconnected, true, false, true},
        {COmbrixConnectionState::Disconnected, true, true, true},
        // A join (or its wait) can always be ended.
        {COmbrixConnectionState::Connecting, false, false, true},
        {COmbrixConnectionState::Connecting, true, false, true},
        {COmbrixConnectionState::Connecting, false, true, true},
        {COmbrixConnectionState::Connected, false, false, true},
        {COmbrixConnectionState::Connected, true, false, true},
        {COmbrixConnectionState::Connected, false, true, false},
        {COmbrixConnectionState::Connected, true, true, false},
    };
    // The same row serves the whole table, so state, highlight and hide flag are set afresh each
    // time and nothing is left over from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " highlight " << c.highlight << " hide "
                                        << c.hideButton);
        m_pRow->SetHideButton(c.hideButton);
        m_pRow->SetState(c.state);
        m_pRow->SendMessage(c.highlight ? WM_CLASS_ITEM_HIGHLIGHT : WM_CLASS_ITEM_UNHIGHLIGHT);
        PumpPendingMessages();
        EXPECT_EQ(ButtonShown(), c.shown);
        // Hiding goes together with disabling, so a hidden button cannot be pressed.
        EXPECT_EQ(m_pRow->GetConnectButton().IsWindowEnabled(), c.shown);
    }
}

TEST_F(ClassRow, ThePointerOverTheRowShowsItsButtonAndOverTheNameItsTooltip)
{
    const Rect row = m_pRow->GetWindowRect();
    const Rect name = m_pRow->GetDlgItem(classitem::kName)->GetWindowRect();
    EXPECT_FALSE(ButtonShown());
    const ColorRef idle = Background();
    EXPECT_EQ(idle, classitem::kAppBackground);

    // Four pixels in from the corner is the row's own area, outside the name, which is why no
    // tooltip comes up yet.
    m_pScreen->MovePointer(Point{row.left + 4, row.top + 4});
    PumpPendingMessages();
    EXPECT_TRUE(m_pRow->IsHover());
    EXPECT_TRUE(ButtonShown());
    EXPECT_FALSE(m_pRow->GetToolTip().IsShown());
    EXPECT_EQ(Background(), classitem::kItemHover);

    m_pScreen->MovePointer(Point{name.left + 4, name.top + 4});
    PumpPendingMessages();
    EXPECT_TRUE(m_pRow->IsHover()) << "the name is part of the row";
    EXPECT_TRUE(m_pRow->GetToolTip().IsShown());
    EXPECT_EQ(m_pRow->GetToolTip().GetToolText(), u"Class class-1");

    const Rect button = m_pRow->GetConnectButton().GetWindowRect();
    // The button is a window of its own, so the pointer leaves the row's surface here; hover and
    // highlight must hold all the same, or the button would vanish under the pointer.
    m_pScreen->MovePointer(Point{button.left + 4, button.top + 4});
    PumpPendingMessages();
    EXPECT_TRUE(m_pRow->IsHover());
    EXPECT_TRUE(m_pRow->IsHighlight());
    EXPECT_FALSE(m_pRow->GetToolTip().IsShown());

    // Forty pixels below the only row is empty list, so this counts as leaving the row.
    m_pScreen->MovePointer(Point{row.left + 4, row.bottom + 40});
    PumpPendingMessages();
    EXPECT_FALSE(m_pRow->IsHover());
    EXPECT_FALSE(m_pRow->IsHighlight());
    EXPECT_FALSE(ButtonShown());
    EXPECT_EQ(Background(), idle);
}

TEST_F(ClassRow, TheButtonJoinsOrLeavesThroughTheBridge)
{
    // Stands for the length of the test, so that the row finds a bridge, and one that records what
    // it is asked.
    CStudentAppWithBridge app;
    auto& bridge = *app.m_spBridge;
    const auto click = [&] {
        // An idle row's button is disabled, and a click leaves it disabled again, so it is
        // switched on by hand before the click is sent.
        m_pRow->GetConnectButton().EnableWindow(true);
        m_pRow->GetConnectButton().SendMessage(kBmClick);
    };
    click();  // not joined
    EXPECT_EQ(bridge.m_connects, (std::vector<std::string>{"class-1"}));
    EXPECT_FALSE(m_pRow->GetConnectButton().IsWindowEnabled());

    // Joining, and joined: the button leaves.
    m_pRow->SetConnecting(false);
    // The row counts as connecting now, so the same button asks the bridge to disconnect; the
    // number of connects stays at 1.
    click();
    EXPECT_EQ(bridge.m_connects.size(), 1u);
    EXPECT_EQ(bridge.m_nDisconnects, 1);
    EXPECT_FALSE(m_pRow->GetConnectButton().IsWindowEnabled());

    m_pRow->SetConnected();
    click();
    // The counts run on through the test: this is the second leave, and still the one join.
    EXPECT_EQ(bridge.m_nDisconnects, 2);
    EXPECT_EQ(bridge.m_connects.size(), 1u);
}

TEST_F(ClassRow, WithoutABridgeTheClickIsOnlyLogged)
{
    CLogCapture log;
    // Connected, the row has its button enabled, so the click gets through to the handler, which
    // then finds no bridge because this test sets none up.
    m_pRow->SetState(COmbrixConnectionState::Connected);
    m_pRow->GetConnectButton().SendMessage(kBmClick);
    EXPECT_TRUE(log.Has("CClassItemDlg::OnBnClickedConnectDisconnect - failed to retrieve student bridge.", 3));
}

TEST_F(ClassRow, JoiningThenJoinedThenReconnectingLooks)
{
    CWindow& info = *m_pRow->GetDlgItem(classitem::kInfo);
    CWindow& label = *m_pRow->GetDlgItem(classitem::kConnecting);
    // Measured first, because the next step hides the info line and puts the label in its place.
    const Rect infoRect = info.GetWindowRect();
    m_pRow->SetConnecting(true);
    PumpPendingMessages();
    EXPECT_EQ(m_pRow->GetState(), COmbrixConnectionState::Connecting);
    // The label takes the info line, up to the leave button beside it.
    EXPECT_TRUE(LabelShown());
    EXPECT_FALSE(info.IsWindowVisible());
    EXPECT_EQ(label.GetWindowRect().left, infoRect.left);
    EXPECT_EQ(label.GetWindowRect().top, infoRect.top);
    EXPECT_LE(label.GetWindowRect().right, m_pRow->GetConnectButton().GetWindowRect().left);
    EXPECT_TRUE(ButtonShown());
    EXPECT_EQ(m_pRow->GetConnectButton().GetWindowText(), u"Leave");
    EXPECT_EQ(Background(), classitem::kConnectedClass);
    const Rect initials = m_pRow->GetDlgItem(classitem::kInitials)->GetWindowRect();
    const Rect main = m_main.GetWindowRect();
    // Window rectangles are in screen coordinates while Pixel wants the main window's, hence the
    // subtraction. One pixel in from the corner misses the letters and shows the fill, which for a
    // joining row is the row's colour.
    EXPECT_EQ(m_pScreen->Pixel(m_main.GetSafeHwnd(), Point{initials.left - main.left + 1, initials.top - main.top + 1}),
              classitem::kConnectedClass);
    Screenshot("class-row-joining", kRow);

    // A connected row shows its button just when the hide flag is off, so the flag is cleared
    // before the state changes.
    m_pRow->SetHideButton(false);
    m_pRow->SetConnected();
    PumpPendingMessages();
    EXPECT_EQ(m_pRow->GetState(), COmbrixConnectionState::Connected);
    EXPECT_FALSE(LabelShown());
    EXPECT_TRUE(info.IsWindowVisible());
    EXPECT_TRUE(ButtonShown());
    EXPECT_TRUE(m_pRow->GetConnectButton().IsWindowEnabled());
    EXPECT_EQ(m_pRow->GetConnectButton().GetWindowText(), u"Leave");
    const Rect button = m_pRow->GetConnectButton().GetWindowRect();
    EXPECT_EQ(m_pScreen->Pixel(m_main.GetSafeHwnd(), Point{button.left - main.left + 3, button.top - main.top + 3}),
              classitem::kConnectedButton);
    Screenshot("class-row-joined", kRow);

    // Its session lost: the label says so, and the button ends the wait.
    m_pRow->SetReconnecting(u"Connecting to Class class-1\u2026");
    PumpPendingMessages();
    EXPECT_EQ(m_pRow->GetState(), COmbrixConnectionState::Connecting);
    EXPECT_TRUE(LabelShown());
    EXPECT_EQ(label.GetWindowText(), u"Connecting to Class class-1\u2026");
    EXPECT_FALSE(info.IsWindowVisible());
    EXPECT_TRUE(ButtonShown());
    EXPECT_TRUE(m_pRow->GetConnectButton().IsWindowEnabled());
}

TEST_F(ClassRow, ANotJoinedRowShowsItsInitialsOnItsOwnColour)
{
    const Rect initials = m_pRow->GetDlgItem(classitem::kInitials)->GetWindowRect();
    const Rect main = m_main.GetWindowRect();
    // Lets the pending painting happen before the pixel is read.
    PumpPendingMessages();
    // The counterpart to the joining row, where the same corner has the row's colour: here the
    // initials stand on the avatar colour.
    EXPECT_EQ(m_pScreen->Pixel(m_main.GetSafeHwnd(), Point{initials.left - main.left + 1, initials.top - main.top + 1}),
              m_pRow->GetAvatarColor());
    Screenshot("class-row", kRow);
}

}  // namespace
