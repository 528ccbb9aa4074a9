// The window layer's single-line edit, driven by made-up input.
#include <gtest/gtest.h>

#include "tests/controls/ControlsTestSupport.h"
#include "platform/window/OmbrixEdit.h"

using ombrix::platform::window::CEdit;
using ombrix::platform::window::COffscreenPresentation;
using ombrix::platform::window::PumpPendingMessages;
using ombrix::platform::window::UsePresentation;

using namespace ombrix;
using ombrix::test::CRecordingParent;

namespace {

constexpr std::uint32_t kId = 11;
const wstring kWide = u"\U0001F600";  // two units

class Edits : public ::testing::Test {
public:
    void SetUp() override
    {
        m_pScreen = UsePresentation(std::make_unique<COffscreenPresentation>());
        ASSERT_NE(m_pScreen, nullptr);
        ASSERT_TRUE(m_parent.Create("Static", u"", kWsPopup | kWsVisible, Rect{100, 100, 500, 200}, nullptr));
        ASSERT_TRUE(m_edit.Create(kWsVisible, Rect{10, 10, 210, 40}, &m_parent, kId));
        m_edit.SetFocus();
        PumpPendingMessages();
        m_parent.Reset();
    }
    void Type(const wstring& text)
    {
        m_pScreen->TypeText(text);
        PumpPendingMessages();
    }
    void Key(std::uint32_t vk)
    {
        m_pScreen->PressKey(vk);
        m_pScreen->ReleaseKey(vk);
        PumpPendingMessages();
    }
    int Changes() const { return m_parent.Commands(kId, kEnChange); }

    COffscreenPresentation* m_pScreen = nullptr;
    CRecordingParent m_parent;
    CEdit m_edit;
};

}  // namespace

TEST_F(Edits, TypedTextArrivesWholeWithOneChangePerCharacter)
{
    Type(u"Zo\u00EB" + kWide);
    EXPECT_EQ(m_edit.GetText(), u"Zo\u00EB" + kWide);
    EXPECT_EQ(Changes(), 4) << "a pair is one character, one change";
    EXPECT_EQ(m_edit.GetCaret(), 5u);
    Key(kVkBack);
    EXPECT_EQ(m_edit.GetText(), u"Zo\u00EB") << "backspace takes the whole pair";
    Key(kVkLeft);
    Key(kVkLeft);
    Type(u"-");
    EXPECT_EQ(m_edit.GetText(), u"Z-o\u00EB");
}

TEST_F(Edits, KeysMoveTheCaretAndShiftSelects)
{
    Type(u"abc" + kWide + u"d");
    struct Step {
        std::uint32_t vk;
        bool shift;
        std::size_t caret;
        std::size_t selStart;
    } steps[] = {
        {kVkHome, false, 0, 0}, {kVkRight, true, 1, 0}, {kVkRight, true, 2, 0}, {kVkEnd, false, 6, 6},
        {kVkLeft, false, 5, 5}, {kVkLeft, false, 3, 3}, // over the pair in one step
        {kVkRight, true, 5, 3},
    };
    for (const auto& s : steps) {
        if (s.shift) {
            m_pScreen->PressKey(kVkShift);
        }
        Key(s.vk);
        if (s.shift) {
            m_pScreen->ReleaseKey(kVkShift);
            PumpPendingMessages();
        }
        std::size_t from = 0;
        std::size_t to = 0;
        m_edit.GetSel(&from, &to);
        EXPECT_EQ(m_edit.GetCaret(), s.caret) << "vk " << s.vk;
        EXPECT_EQ(from, s.selStart) << "vk " << s.vk;
    }
    Key(kVkDelete);
    EXPECT_EQ(m_edit.GetText(), u"abcd") << "the selected pair goes";
}

TEST_F(Edits, TheLimitCutsTypingAndNeverHalvesAPair)
{
    m_edit.SetLimitText(4);
    Type(u"abc" + kWide);
    EXPECT_EQ(m_edit.GetText(), u"abc") << "the pair does not fit in one unit";
    EXPECT_EQ(m_parent.Commands(kId, kEnMaxText), 1);
    Type(u"de");
    EXPECT_EQ(m_edit.GetText(), u"abcd");
    m_edit.SetSel(0, -1);
    m_edit.ReplaceSel(u"xy");
    EXPECT_EQ(m_edit.GetText(), u"xy");
}

TEST_F(Edits, SetTextNotifiesAndSetSelClampsToCharacters)
{
    m_edit.SetText(u"a" + kWide + u"b");
    EXPECT_EQ(Changes(), 1);
    m_edit.SetSel(2, -1);  // inside the pair: moved to its start
    std::size_t from = 0;
    std::size_t to = 0;
    m_edit.GetSel(&from, &to);
    EXPECT_EQ(from, 1u);
    EXPECT_EQ(to, 4u);
}

TEST_F(Edits, AClickPutsTheCaretNearestThePoint)
{
    Type(u"WWWWWWWW");
    const int third = m_edit.PositionOfIndex(3);
    const int fourth = m_edit.PositionOfIndex(4);
    ASSERT_GT(fourth, third);
    m_pScreen->Click(Point{100 + 10 + third + 1, 100 + 10 + 15});
    PumpPendingMessages();
    EXPECT_EQ(m_edit.GetCaret(), 3u);
    m_pScreen->Click(Point{100 + 10 + fourth - 1, 100 + 10 + 15});
    PumpPendingMessages();
    EXPECT_EQ(m_edit.GetCaret(), 4u);
}

TEST_F(Edits, SelectionMessagesWorkAsADialogSendsThem)
{
    Type(u"abc" + kWide);
    m_edit.SendMessage(kEmSetSel, 0, -1);
    std::size_t from = 0;
    std::size_t to = 0;
    m_edit.GetSel(&from, &to);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
    EXPECT_EQ(m_edit.SendMessage(kEmScrollCaret), 1);
    m_edit.SendMessage(kEmSetSel, static_cast<WParam>(-1), 0);
    m_edit.GetSel(&from, &to);
    EXPECT_EQ(from, to) << "a start of -1 takes the selection away";
    m_edit.SendMessage(kEmLimitText, 2);
    m_edit.SetText(u"abcdef");
    EXPECT_EQ(m_edit.GetText(), u"ab");
}
