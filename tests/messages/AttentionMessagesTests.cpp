#include <gtest/gtest.h>

#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"

using namespace ombrix::messages;

using namespace ombrix_test;

TEST(AttentionMessages, HeaderOnlyMessagesDumpTheHeaderLinesOnly)
{
    const struct {
        std::uint32_t type;
        const char* dump;
    } cases[] = {
        {30, "| MessageType: COmbrixMessageLockKeyboard\n| \tm_nMsgVersion: 1"},
        {31, "| MessageType: COmbrixMessageLockKeyboardStop\n| \tm_nMsgVersion: 1"},
        {34, "| MessageType: COmbrixMessageBlankScreenStop\n| \tm_nMsgVersion: 1"},
        {35, "| MessageType: COmbrixMessageWebFilterStart\n| \tm_nMsgVersion: 1"},
        {36, "| MessageType: COmbrixMessageWebFilterStop\n| \tm_nMsgVersion: 1"},
    };
    for (const auto& c : cases) {
        auto message = COmbrixMessageFactory::Create(c.type);
        ASSERT_TRUE(message) << c.type;
        EXPECT_EQ(Dump(*message), c.dump);
    }
}

// The attention screens print their fields alone: no class name, no version.
TEST(AttentionMessages, AttentionScreensDumpTheirFieldsWithoutTheHeader)
{
    COmbrixMessageBlankScreenText text;
    text.m_strText = u"Hi \u00E9\u4E2D";  // narrowed unit by unit to the low bytes
    text.m_strFontName = u"Sans";
    text.m_nFontSize = -12;
    text.m_nTextColor = 0xFF00;
    text.m_nBackColor = 0xABCDEF;
    text.m_bUnderline = true;
    std::string dump = "before";
    text.ToString(dump);
    EXPECT_EQ(dump,
              "before"
              "\n| \tm_strText: Hi \xE9\x2D"
              "\n| \tm_strFontName: Sans"
              "\n| \tm_nFontSize: -12"
              "\n| \tm_nTextColor: 0xff00"
              "\n| \tm_nBackColor: 0xabcdef"
              "\n| \tm_eTextAlign: 1"
              "\n| \tm_bBold: 0"
              "\n| \tm_bUnderline: 1"
              "\n| \tm_bItalic: 0");

    COmbrixMessageBlankScreenImage image;
    image.m_strFileName = u"C:\\a.png";
    EXPECT_EQ(Dump(image), "\n| \tm_strFileName: C:\\a.png");
}

TEST(AttentionMessages, AlignmentDefaultsToOneButAMissingAlignmentReadsAsZero)
{
    // Version 0: the body is left unread, the constructor's alignment stays.
    auto v0 = std::dynamic_pointer_cast<COmbrixMessageBlankScreenText>(
        Parse(Hex("4F4D424D 20000000 2000 00  00 00 01000000 02000000 03000000 05000000 01 01 01")));
    ASSERT_TRUE(v0);
    EXPECT_EQ(v0->m_eTextAlign, 1u);
    EXPECT_EQ(v0->m_nFontSize, 0);

    // Cut after the colours: refused, and the alignment read gave 0.
    const Bytes cut = Hex("4F4D424D 20000000 2000 01  00 00 01000000 02000000 03000000");
    COmbrixReadOnlyMemStorage storage(cut.data(), static_cast<std::uint32_t>(cut.size()));
    COmbrixMessageBlankScreenText text;
    EXPECT_FALSE(text.Deserialize(storage));
    EXPECT_EQ(text.m_nFontSize, 1);
    EXPECT_EQ(text.m_nBackColor, 3u);
    EXPECT_EQ(text.m_eTextAlign, 0u);
}

TEST(AttentionMessages, AnyNonZeroFlagByteReadsAsTrue)
{
    auto text = std::dynamic_pointer_cast<COmbrixMessageBlankScreenText>(
        Parse(Hex("4F4D424D 20000000 2000 01  00 00 00000000 00000000 00000000 01000000 02 00 FF")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->m_bBold);
    EXPECT_FALSE(text->m_bUnderline);
    EXPECT_TRUE(text->m_bItalic);
}
