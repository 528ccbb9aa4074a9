#include <gtest/gtest.h>

#include "platform/graphics/OmbrixTextRanges.h"
#include "uikit/controls/TextRuns.h"

using ombrix::appmessages::WM_APP;
using ombrix::platform::graphics::DipsToPixels;
using ombrix::uikit::controls::CTextRunList;
using ombrix::uikit::controls::TextRange;
using ombrix::uikit::controls::TrimToFit;
using ombrix::uikit::controls::TrimmedLine;
using ombrix::uikit::controls::Trimming;
using ombrix::uikit::controls::TrimmingGranularity;
using ombrix::uikit::controls::kFontWeightNormal;
using ombrix::uikit::controls::kNoColor;
using namespace ombrix;

namespace {

const wstring kPencil = u" \u270E";
const wstring kWideA = u"\U0001D49C";  // outside the Basic Multilingual Plane: two units

TextRange Add(CTextRunList& runs, const wstring& text, bool hit = false)
{
    return runs.Add(text, "Sans", 13.0f, hit, kNoColor, kFontWeightNormal, false, false, false);
}

// Every unit one pixel wide, the ellipsis too.
double UnitWidth(const TrimmedLine& line) { return static_cast<double>(line.shown.size()); }

}  // namespace

TEST(TextRuns, RangesFollowTheWholeTextAndStartAgainAfterClear)
{
    CTextRunList runs;
    struct Case {
        wstring text;
        TextRange expected;
    } cases[] = {
        {u"ab", {0, 2}},
        {u"", {2, 0}},
        {u"cde", {2, 3}},
        {kWideA + u"x", {5, 3}},  // a pair counts two units
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Add(runs, c.text), c.expected) << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(runs.GetText(), u"abcde" + kWideA + u"x");
    runs.Clear();
    EXPECT_EQ(runs.GetText(), u"");
    EXPECT_EQ(Add(runs, u"new"), (TextRange{0, 3}));
}

TEST(TextRuns, FindMatchesBothFieldsAndTheLastOfEqualRangesWins)
{
    CTextRunList runs;
    Add(runs, u"ab");
    const TextRange firstEmpty = Add(runs, u"");
    const TextRange secondEmpty = Add(runs, u"");
    Add(runs, u"cd");
    ASSERT_EQ(firstEmpty, secondEmpty);
    auto it = runs.Runs().begin();
    std::advance(it, 2);
    EXPECT_EQ(runs.Find(TextRange{2, 0}), *it) << "the later of two equal ranges";
    EXPECT_EQ(runs.Find(TextRange{0, 1}), nullptr) << "same start, other length";
    EXPECT_EQ(runs.Find(TextRange{1, 2}), nullptr) << "same length, other start";
    EXPECT_NE(runs.Find(TextRange{2, 2}), nullptr);
}

TEST(TextRuns, ARunWithoutAColourHasNoBrushAndLosesOneWhenSetToNone)
{
    CTextRunList runs;
    runs.Add(u"x", "Sans", 13.0f, true, MakeColorRef(1, 2, 3), kFontWeightNormal, false, false, false);
    auto run = runs.Runs().front();
    EXPECT_TRUE(run->HasBrush());
    EXPECT_EQ(run->m_eMessageID, WM_APP) << "a clickable run without a message of its own sends WM_APP";
    EXPECT_FALSE(run->SetBrush(kNoColor));
    EXPECT_FALSE(run->HasBrush());
}

TEST(TextRuns, TrimmingKeepsTheTailAfterTheLastDelimiter)
{
    const Trimming pencil{TrimmingGranularity::Character, u' ', 1};
    struct Case {
        const char* name;
        wstring text;
        Trimming trimming;
        double width;
        wstring shown;
    } cases[] = {
        {"fits", u"Ann" + kPencil, pencil, 5, u"Ann" + kPencil},
        {"exactly fits", u"Annabel" + kPencil, pencil, 9, u"Annabel" + kPencil},
        {"head cut, pencil kept", u"Annabel" + kPencil, pencil, 7, u"Anna\u2026" + kPencil},
        {"nothing of the head fits", u"Annabel" + kPencil, pencil, 2, u"\u2026" + kPencil},
        {"a pair is never split", kWideA + kWideA + u"b" + kPencil, pencil, 6, kWideA + u"\u2026" + kPencil},
        {"no delimiter count keeps nothing", u"Annabel" + kPencil, Trimming{TrimmingGranularity::Character, u' ', 0},
         5, u"Anna\u2026"},
        {"no trimming", u"Annabel" + kPencil, Trimming{TrimmingGranularity::NoTrimming, 0, 0}, 3, u"Annabel" + kPencil},
        {"word granularity", u"one two three", Trimming{TrimmingGranularity::Word, 0, 0}, 10, u"one two\u2026"},
        {"the second-last delimiter", u"a b c d", Trimming{TrimmingGranularity::Character, u' ', 2}, 6,
         u"a\u2026 c d"},
    };
    for (const auto& c : cases) {
        const TrimmedLine line = TrimToFit(c.text, c.trimming, c.width, UnitWidth);
        EXPECT_EQ(line.shown, c.shown) << c.name;
    }
}

TEST(TextRuns, TrimmedIndexesMapBackToTheText)
{
    const wstring text = kWideA + u"nnabel" + kPencil;  // 𝒜 is units 0-1, the pencil run units 8-9
    const TrimmedLine line =
        TrimToFit(text, Trimming{TrimmingGranularity::Character, u' ', 1}, 6, UnitWidth);
    ASSERT_TRUE(line.trimmed);
    EXPECT_EQ(line.shown, kWideA + u"n\u2026" + kPencil);
    EXPECT_EQ(line.ShownIndex(0), 0u);
    EXPECT_EQ(line.ShownIndex(2), 2u);
    EXPECT_EQ(line.ShownIndex(3), wstring::npos) << "cut away";
    EXPECT_EQ(line.ShownIndex(8), 4u) << "the pencil run's space after the ellipsis";
    EXPECT_EQ(line.ShownIndex(9), 5u);
}

TEST(DipConversion, RoundsHalfUpAtEachDpi)
{
    struct Case {
        double value;
        double dpi;
        int pixels;
    } cases[] = {
        {10.0, 96, 10}, {10.0, 144, 15}, {242, 120, 303}, {17.5, 96, 18}, {17.5, 144, 26},
        {60, 144, 90},  {80, 120, 100},  {13.0, 0, 13},   {0.4, 96, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DipsToPixels(c.value, c.dpi), c.pixels) << c.value << " at " << c.dpi;
    }
}
