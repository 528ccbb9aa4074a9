#include <gtest/gtest.h>

#include <cstddef>

#include "platform/base/OmbrixSurrogates.h"

using ombrix::wstring;

TEST(Surrogates, TheRangesEndWhereUtf16EndsThem)
{
    const struct {
        char32_t unit;
        bool high;
        bool low;
    } cases[] = {
        {0xD7FF, false, false}, {0xD800, true, false},  {0xDBFF, true, false}, {0xDC00, false, true},
        {0xDFFF, false, true},  {0xE000, false, false}, {u'a', false, false},  {0x1D800, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::base::IsHighSurrogate(c.unit), c.high) << std::hex << static_cast<unsigned>(c.unit);
        EXPECT_EQ(ombrix::platform::base::IsLowSurrogate(c.unit), c.low) << std::hex << static_cast<unsigned>(c.unit);
        EXPECT_EQ(ombrix::platform::base::IsSurrogate(c.unit), c.high || c.low)
            << std::hex << static_cast<unsigned>(c.unit);
    }
}

// The first and last code points that take a pair, one in between, and the
// last that does not.
TEST(Surrogates, CodePointsAndTheirUnitsTurnIntoOneAnother)
{
    const struct {
        char32_t code;
        wstring units;
    } cases[] = {
        {0x41, u"A"},
        {0xFFFF, wstring(1, u'\xFFFF')},
        {0x10000, wstring{0xD800, 0xDC00}},
        {0x1F600, wstring{0xD83D, 0xDE00}},
        {0x10FFFF, wstring{0xDBFF, 0xDFFF}},
    };
    for (const auto& c : cases) {
        wstring out = u"x";
        ombrix::platform::base::AppendUtf16(out, c.code);
        EXPECT_EQ(out, u"x" + c.units) << std::hex << static_cast<unsigned>(c.code);
        if (c.units.size() == 2) {
            EXPECT_EQ(ombrix::platform::base::CombineSurrogates(c.units[0], c.units[1]), c.code)
                << std::hex << static_cast<unsigned>(c.code);
        }
    }
}

// Only a high unit followed by a low one is a pair; a cut may fall anywhere
// but between the two.
TEST(Surrogates, APairIsAHighUnitFollowedByALowOne)
{
    const wstring smile{0xD83D, 0xDE00};
    const struct {
        const char* name;
        wstring text;
        std::size_t at;
        bool pairAt;
        bool inside;
    } cases[] = {
        {"the pair's high unit", u"a" + smile + u"b", 1, true, false},
        {"the pair's low unit", u"a" + smile + u"b", 2, false, true},
        {"before the pair", u"a" + smile + u"b", 0, false, false},
        {"after the pair", u"a" + smile + u"b", 3, false, false},
        {"low before high", wstring{0xDE00, 0xD83D}, 0, false, false},
        {"low before high, between them", wstring{0xDE00, 0xD83D}, 1, false, false},
        {"a high unit at the end", wstring{u'a', 0xD83D}, 1, false, false},
        {"the end of the text", smile, 2, false, false},
        {"past the end", smile, 5, false, false},
        {"empty text", wstring(), 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::platform::base::IsSurrogatePairAt(c.text, c.at), c.pairAt) << c.name;
        EXPECT_EQ(ombrix::platform::base::IsInsideSurrogatePair(c.text, c.at), c.inside) << c.name;
    }
}
