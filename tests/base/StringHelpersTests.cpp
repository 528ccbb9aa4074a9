#include <gtest/gtest.h>

#include "platform/logging/OmbrixLogCapture.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::wstring;

namespace {

std::string Bytes(std::initializer_list<unsigned> bytes)
{
    std::string s;
    for (unsigned b : bytes) {
        s += static_cast<char>(b);
    }
    return s;
}

}  // namespace

TEST(StringHelpers, UnitByUnitConversionsKeepTheLength)
{
    EXPECT_EQ(ombrix::platform::base::NarrowString(u"\u0041\u0100"), Bytes({0x41, 0x00}));
    EXPECT_EQ(ombrix::platform::base::NarrowString(u"\u00E9\u4E2D"), Bytes({0xE9, 0x2D}));
    EXPECT_EQ(ombrix::platform::base::WidenString(Bytes({0xE9})), wstring(1, static_cast<char16_t>(0xFFE9)));
    EXPECT_EQ(ombrix::platform::base::WidenString("A\x7F"), u"A\u007F");
}

TEST(StringHelpers, EmptyInputGivesEmptyOutputWithoutALogLine)
{
    ombrix::platform::logging::CLogCapture log;
    EXPECT_TRUE(ombrix::platform::base::NarrowString(u"").empty());
    EXPECT_TRUE(ombrix::platform::base::WidenString("").empty());
    EXPECT_TRUE(ombrix::platform::base::Utf16ToUtf8(u"").empty());
    EXPECT_TRUE(ombrix::platform::base::Utf8ToUtf16("").empty());
    EXPECT_TRUE(log.Empty());
}

TEST(StringHelpers, Utf16ToUtf8Vectors)
{
    EXPECT_EQ(ombrix::platform::base::Utf16ToUtf8(u"\u00E9"), Bytes({0xC3, 0xA9}));
    EXPECT_EQ(ombrix::platform::base::Utf16ToUtf8(u"\xD83D\xDE00"), Bytes({0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(ombrix::platform::base::Utf16ToUtf8(wstring(u"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(ombrix::platform::base::Utf16ToUtf8(u"\uFEFFx"), Bytes({0xEF, 0xBB, 0xBF, 'x'}));
}

TEST(StringHelpers, Utf8ToUtf16StopsAtTheFirstZeroByte)
{
    EXPECT_EQ(ombrix::platform::base::Utf8ToUtf16(Bytes({0x41, 0x00, 0x42})), u"A");
    EXPECT_EQ(ombrix::platform::base::Utf8ToUtf16(Bytes({0xF0, 0x9F, 0x98, 0x80})), u"\xD83D\xDE00");
}

TEST(StringHelpers, IllFormedInputIsRefusedWithTheCatchAllLine)
{
    struct Case {
        const char* name;
        std::string utf8;
    };
    const Case utf8Cases[] = {
        {"truncated", Bytes({0xC3})},
        {"truncated four-byte", Bytes({0xF0, 0x9F, 0x98})},
        {"bad continuation", Bytes({0xC3, 0x41})},
        {"overlong", Bytes({0xC0, 0xAF})},
        {"encoded surrogate", Bytes({0xED, 0xA0, 0x80})},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80})},
        {"lone continuation", Bytes({0x80})},
    };
    for (const auto& c : utf8Cases) {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_TRUE(ombrix::platform::base::Utf8ToUtf16("ok" + c.utf8).empty()) << c.name;
        EXPECT_TRUE(log.HasPrefix("Exception caught: {OmbrixStringHelpers:", 3)) << c.name;
    }

    const wstring utf16Cases[] = {
        wstring(u"a") + static_cast<char16_t>(0xD83D) + u"b",
        wstring(u"a") + static_cast<char16_t>(0xD83D),
        wstring(u"a") + static_cast<char16_t>(0xDE00),
    };
    for (const auto& w : utf16Cases) {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_TRUE(ombrix::platform::base::Utf16ToUtf8(w).empty());
        EXPECT_TRUE(log.HasPrefix("Exception caught: {OmbrixStringHelpers:", 3));
    }
}

TEST(StringHelpers, WellFormedTextSurvivesARoundTrip)
{
    const wstring texts[] = {u"plain", u"Caf\u00E9 \u4E2D\u6587", u"\xD83D\xDE00 smile", u"\uFEFFbom"};
    for (const auto& w : texts) {
        EXPECT_EQ(ombrix::platform::base::Utf8ToUtf16(ombrix::platform::base::Utf16ToUtf8(w)), w);
    }
}
