#include <gtest/gtest.h>

#include <string>

#include "platform/logging/OmbrixLogCapture.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::wstring;

// The bool forms tell a refusal from empty text; the refused output is empty,
// never the part before the fault.
TEST(TextConversion, BoolFormsTellARefusalFromEmptyText)
{
    std::string utf8 = "stale";
    EXPECT_TRUE(ombrix::platform::base::Utf16ToUtf8(u"", utf8));
    EXPECT_EQ(utf8, "");
    utf8 = "stale";
    EXPECT_FALSE(ombrix::platform::base::Utf16ToUtf8(wstring(u"ab") + static_cast<char16_t>(0xDC00), utf8));
    EXPECT_EQ(utf8, "");

    wstring wide = u"stale";
    EXPECT_TRUE(ombrix::platform::base::Utf8ToUtf16("", wide));
    EXPECT_EQ(wide, u"");
    wide = u"stale";
    EXPECT_FALSE(ombrix::platform::base::Utf8ToUtf16("ab\xC3", wide));
    EXPECT_EQ(wide, u"");
}

TEST(TextConversion, RepairedTextAlwaysConverts)
{
    const struct {
        const char* name;
        wstring in;
        wstring shown;
    } wide[] = {
        {"well-formed stays", u"a\xD83D\xDE00" u"b", u"a\xD83D\xDE00" u"b"},
        {"lone high", wstring(u"a") + static_cast<char16_t>(0xD83D), u"a\uFFFD"},
        {"lone low first", wstring(1, static_cast<char16_t>(0xDE00)) + u"b", u"\uFFFDb"},
        {"two highs then a low", wstring{0xD800, 0xD801, 0xDC00}, wstring{0xFFFD, 0xD801, 0xDC00}},
    };
    for (const auto& c : wide) {
        const wstring shown = ombrix::platform::base::ReplaceIllFormedUtf16(c.in);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_TRUE(ombrix::platform::base::IsWellFormedUtf16(shown)) << c.name;
    }

    const struct {
        const char* name;
        std::string in;
        std::string shown;
    } narrow[] = {
        {"well-formed stays", "a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
        {"cut short at the end", "a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate, byte by byte", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a bad continuation keeps what follows", "\xC3" "A", "\xEF\xBF\xBD" "A"},
    };
    for (const auto& c : narrow) {
        const std::string shown = ombrix::platform::base::ReplaceIllFormedUtf8(c.in);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_TRUE(ombrix::platform::base::IsUtf8(shown)) << c.name;
    }
}

TEST(TextConversion, RepairingLogsNothing)
{
    ombrix::platform::logging::CLogCapture log;
    ombrix::platform::base::Utf16ToUtf8(
        ombrix::platform::base::ReplaceIllFormedUtf16(wstring(1, static_cast<char16_t>(0xD800))));
    ombrix::platform::base::Utf8ToUtf16(ombrix::platform::base::ReplaceIllFormedUtf8("\xFF"));
    EXPECT_TRUE(log.Empty());
}

TEST(TextConversion, TrimSpacesTakesOnlyAsciiWhiteSpaceFromTheEnds)
{
    const struct {
        wstring in;
        wstring out;
    } cases[] = {
        {u"", u""},
        {u" \t\r\n\v\f", u""},
        {u"  a b  ", u"a b"},
        {u"\u00A0a\u3000", u"\u00A0a\u3000"},  // other spaces are text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::base::TrimSpaces(c.in), c.out);
    }
}
