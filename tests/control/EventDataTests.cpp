// The payloads the host's event sink receives with the teacher's commands.
#include <gtest/gtest.h>

#include "session/contracts/StudentEventData.h"

using namespace ombrix::contracts;

namespace {

struct Modifiers {
    bool bCtrl, bAlt, bShift;
    bool operator==(const Modifiers& o) const { return bCtrl == o.bCtrl && bAlt == o.bAlt && bShift == o.bShift; }
};

Modifiers ModifiersOf(CRemoteControlKbdData& key)
{
    Modifiers m{};
    key.GetModifiers(m.bCtrl, m.bAlt, m.bShift);
    return m;
}

TEST(BlankScreenData, TextFormKeepsEveryFieldInItsPlace)
{
    CBlankScreenData data(u"Eyes up", u"Arial", 24, 0x00112233, 0x00445566, 2, true, false, true);
    EXPECT_TRUE(data.IsTextScreen());
    EXPECT_TRUE(data.IsActive());
    EXPECT_EQ(data.GetText(), u"Eyes up");
    EXPECT_EQ(data.GetFontName(), u"Arial");
    EXPECT_EQ(data.GetFileName(), u"");
    EXPECT_EQ(data.GetFontSize(), 24);
    EXPECT_EQ(data.GetTextColor(), 0x00112233u);
    EXPECT_EQ(data.GetBackColor(), 0x00445566u);
    EXPECT_EQ(data.GetTextAlign(), 2);
    EXPECT_TRUE(data.IsBold());
    EXPECT_FALSE(data.IsUnderline());
    EXPECT_TRUE(data.IsItalic());
}

TEST(BlankScreenData, ImageFormHasTheFixedTextDefaults)
{
    CBlankScreenData data(true, u"C:/pictures/attention.png");
    EXPECT_FALSE(data.IsTextScreen());
    EXPECT_TRUE(data.IsActive());
    EXPECT_EQ(data.GetFileName(), u"C:/pictures/attention.png");
    EXPECT_EQ(data.GetText(), u"");
    EXPECT_EQ(data.GetFontName(), u"");
    EXPECT_EQ(data.GetTextColor(), 0u);
    EXPECT_EQ(data.GetBackColor(), 0xFFFFFFu);
    EXPECT_EQ(data.GetFontSize(), 1);
    EXPECT_EQ(data.GetTextAlign(), 1);
    EXPECT_FALSE(data.IsBold());
    EXPECT_FALSE(data.IsUnderline());
    EXPECT_FALSE(data.IsItalic());
}

TEST(DemoData, TheDisplayOptionIsItsLowByte)
{
    EXPECT_EQ(CDemoDataImpl(0).GetDisplayOption(), 0);
    EXPECT_EQ(CDemoDataImpl(1).GetDisplayOption(), 1);
    EXPECT_EQ(CDemoDataImpl(0x0100).GetDisplayOption(), 0);
    EXPECT_EQ(CDemoDataImpl(0x01FF).GetDisplayOption(), 0xFF);
}

TEST(RemoteControlKbdData, KeysDecodeAndModifiersCarryOverToTheNextKey)
{
    struct Step {
        std::uint32_t nScanCode;
        bool bReported;
        std::uint32_t nCode;  // after decoding, when reported
        bool bKeyDown;
        Modifiers after;
    };
    const Step steps[] = {
        {0x1D, false, 0, false, {true, false, false}},     // Ctrl down
        {0x1E, true, 0x1E, true, {true, false, false}},    // A down, with Ctrl
        {0x9D, false, 0, false, {false, false, false}},    // Ctrl up
        {0x9E, true, 0x1E, false, {false, false, false}},  // A up
        {0x2A, false, 0, false, {false, false, true}},     // left Shift down
        {0xB6, false, 0, false, {false, false, false}},    // right Shift up
        {0x36, false, 0, false, {false, false, true}},     // right Shift down
        {0x38, false, 0, false, {false, true, true}},      // Alt down
        {0xE0, false, 0, false, {false, true, true}},      // extended prefix: nothing changes
        {0x1E0, false, 0, false, {false, true, true}},     // judged by the low byte
        {0xE1, false, 0, false, {false, true, true}},
        {0x3B, true, 0x3B, true, {false, true, true}},   // F1 with Alt and Shift
        {0xB8, false, 0, false, {false, false, true}},   // Alt up
        {0xAA, false, 0, false, {false, false, false}},  // left Shift up
    };
    for (const Step& step : steps) {
        CRemoteControlKbdData key(step.nScanCode);
        EXPECT_EQ(key.Decode(), step.bReported) << std::hex << step.nScanCode;
        if (step.bReported) {
            EXPECT_EQ(key.GetScanCode(), step.nCode) << std::hex << step.nScanCode;
            EXPECT_EQ(key.IsKeyDown(), step.bKeyDown) << std::hex << step.nScanCode;
        }
        EXPECT_TRUE(ModifiersOf(key) == step.after) << std::hex << step.nScanCode;
    }
}

TEST(RemoteControlKbdData, AnExtendedPrefixLeavesTheKeyUntouched)
{
    CRemoteControlKbdData key(0xE0);
    EXPECT_FALSE(key.Decode());
    EXPECT_EQ(key.GetScanCode(), 0xE0u);
    EXPECT_FALSE(key.IsKeyDown());
}

TEST(RemoteControlMiceData, FlagsArePickedByBitAndThePositionIsKept)
{
    struct Case {
        std::uint32_t nFlags;
        bool b5, b3, b4, b16;
    };
    const Case cases[] = {
        {0, false, false, false, false},
        {1u << 5, true, false, false, false},
        {1u << 3, false, true, false, false},
        {1u << 4, false, false, true, false},
        {1u << 16, false, false, false, true},
        {0xFFFFFFFFu, true, true, true, true},
        {~((1u << 5) | (1u << 3) | (1u << 4) | (1u << 16)), false, false, false, false},
    };
    for (const Case& c : cases) {
        CRemoteControlMiceData data(c.nFlags, 100, 200);
        bool b5 = !c.b5, b3 = !c.b3, b4 = !c.b4, b16 = !c.b16;
        data.GetFlags(b5, b3, b4, b16);
        EXPECT_EQ(b5, c.b5) << std::hex << c.nFlags;
        EXPECT_EQ(b3, c.b3) << std::hex << c.nFlags;
        EXPECT_EQ(b4, c.b4) << std::hex << c.nFlags;
        EXPECT_EQ(b16, c.b16) << std::hex << c.nFlags;
        EXPECT_EQ(data.GetX(), 100);
        EXPECT_EQ(data.GetY(), 200);
    }
}

}  // namespace
