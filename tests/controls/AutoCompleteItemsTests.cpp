/*
 * Checks the store of suggestions and the free functions for sorting, keys and height, with no
 * window created. Suggestions are added to a CAutoCompleteItems, and Match() answers a typed text
 * with rows that hold an index into the store and the text to show. Removal leaves the entry in
 * place, so indices stay valid until Sort() reorders the store. The key and height functions are
 * plain mappings from arguments to a result and are tested from tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "uikit/controls/AutoCompleteItems.h"
#include "platform/window/OmbrixWindowTypes.h"

using ombrix::uikit::controls::AutoCompleteItemPtr;
using ombrix::uikit::controls::AutoCompleteKey;
using ombrix::uikit::controls::CAutoCompleteItems;
using ombrix::uikit::controls::CAutoCompleteListItem;
using ombrix::uikit::controls::COleDateTime;
using ombrix::uikit::controls::DropDownHeight;
using ombrix::uikit::controls::DropDownKeyAction;
using ombrix::uikit::controls::EditKeyAction;
using ombrix::uikit::controls::SortsBefore;

using namespace ombrix;

namespace {

// The title is the same for each item, so the cases differ in text and stamp alone.
AutoCompleteItemPtr Item(const wstring& text, COleDateTime stamp = COleDateTime(1.0))
{
    return std::make_shared<CAutoCompleteListItem>(u"title", text, stamp);
}

// Goes from each matched row through its index back to the stored item, so the result has the
// original case. A row with a wrong index would show up here as a wrong text.
std::vector<wstring> Texts(const CAutoCompleteItems& items, const wstring& typed)
{
    std::vector<wstring> texts;
    for (const auto& row : items.Match(typed)) {
        texts.push_back(items.At(row.index)->GetText());
    }
    return texts;
}

}  // namespace

TEST(AutoCompleteItems, ATextIsKeptOnceWithoutRegardToCaseUnlessRemoved)
{
    CAutoCompleteItems items;
    EXPECT_TRUE(items.Add(Item(u"https://Example.org/Physics")));
    EXPECT_FALSE(items.Add(Item(u"HTTPS://EXAMPLE.ORG/physics"))) << "same text in another case";
    EXPECT_TRUE(items.Add(Item(u"https://example.org/chemistry")));
    ASSERT_NE(items.Remove(0), nullptr);
    EXPECT_FALSE(items.FindWithText(u"https://example.org/physics"));
    EXPECT_TRUE(items.Add(Item(u"https://example.org/physics"))) << "a removed one does not block";
    // The removed entry still counts: the first text, the chemistry one and the text added again
    // make 3. The indices are therefore 0 to 2, and 3 is the first one outside.
    EXPECT_EQ(items.Size(), 3u);
    EXPECT_EQ(items.Remove(3), nullptr) << "outside the items";
}

TEST(AutoCompleteItems, MatchingFindsTheTypedTextAnywhereCaseAside)
{
    CAutoCompleteItems items;
    for (const char16_t* text : {u"https://example.org/Physics", u"https://physics.example.net", u"https://maths.org",
                                u"\U00010400x.org"}) {
        items.Add(Item(wstring(text)));
    }
    // "ics.ex" shows that a match may begin inside a word and run across a dot, and the empty text
    // shows that nothing typed matches nothing. In the last case both characters lie outside the
    // BMP, so lower-casing has to treat a UTF-16 surrogate pair as one character.
    struct Case {
        wstring typed;
        std::vector<wstring> matched;
    } cases[] = {
        {u"PHYS", {u"https://example.org/Physics", u"https://physics.example.net"}},
        {u"ics.ex", {u"https://physics.example.net"}},
        {u"", {}},
        {u"biology", {}},
        {u"\U00010428X", {u"\U00010400x.org"}},  // a capital outside the BMP lowered
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts(items, c.typed), c.matched);
    }
    EXPECT_EQ(items.Match(u"PHYS")[0].text, u"https://example.org/physics") << "rows show the lower-cased text";
    items.Remove(1);
    EXPECT_EQ(Texts(items, u"physics"), (std::vector<wstring>{u"https://example.org/Physics"}))
        << "a removed suggestion never matches again";
}

TEST(AutoCompleteItems, SortingOrdersByTimeStampWithInvalidOnesLast)
{
    const COleDateTime invalid = COleDateTime::Invalid();
    // NaN compares false with any number, so a plain comparison of stamps could not give it a
    // fixed place. It has to be ranked with the invalid ones.
    const COleDateTime nan(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        int mode;
        std::vector<wstring> order;
    } cases[] = {
        {1, {u"b", u"c", u"a", u"x", u"y"}},
        {0, {u"a", u"c", u"b", u"x", u"y"}},
    };
    // Each mode starts from a fresh store in the same mixed order. Mode 1 is oldest first and mode
    // 0 newest first, yet x and y come last in both, and in the order they were added.
    for (const auto& c : cases) {
        CAutoCompleteItems items;
        items.Add(Item(u"x", invalid));
        items.Add(Item(u"a", COleDateTime(3.0)));
        items.Add(Item(u"y", nan));
        items.Add(Item(u"b", COleDateTime(1.0)));
        items.Add(Item(u"c", COleDateTime(2.0)));
        items.Sort(c.mode);
        std::vector<wstring> order;
        for (std::size_t i = 0; i < items.Size(); ++i) {
            order.push_back(items.At(i)->GetText());
        }
        EXPECT_EQ(order, c.order) << "mode " << c.mode;
    }
}

// The standard sorting algorithms have undefined behaviour when their comparison is not a strict
// weak ordering. The test tries the 6 x 6 x 6 = 216 triples of stamps in each mode, among them two
// equal stamps, an invalid one and a NaN.
TEST(AutoCompleteItems, TheSortOrderIsAStrictWeakOrdering)
{
    const std::vector<COleDateTime> stamps{COleDateTime(1.0), COleDateTime(2.0), COleDateTime(2.0),
                                           COleDateTime::Invalid(),
                                           COleDateTime(std::numeric_limits<double>::quiet_NaN()), COleDateTime(-5)};
    std::vector<CAutoCompleteListItem> items;
    for (const auto& s : stamps) {
        items.emplace_back(u"", u"", s);
    }
    for (int mode : {0, 1}) {
        auto less = [mode](const CAutoCompleteListItem& a, const CAutoCompleteListItem& b) {
            return SortsBefore(a, b, mode);
        };
        auto equivalent = [&](const CAutoCompleteListItem& a, const CAutoCompleteListItem& b) {
            return !less(a, b) && !less(b, a);
        };
        for (const auto& a : items) {
            EXPECT_FALSE(less(a, a)) << "irreflexive";
            for (const auto& b : items) {
                EXPECT_FALSE(less(a, b) && less(b, a)) << "asymmetric";
                for (const auto& c : items) {
                    if (less(a, b) && less(b, c)) {
                        EXPECT_TRUE(less(a, c)) << "transitive";
                    }
                    // This is the rule a bare < breaks on NaN: NaN would be equivalent to both 1
                    // and 2, although 1 sorts before 2.
                    if (equivalent(a, b) && equivalent(b, c)) {
                        EXPECT_TRUE(equivalent(a, c)) << "equivalence is transitive";
                    }
                }
            }
        }
    }
}

TEST(AutoCompleteKeys, EachKeyHasItsAction)
{
    struct EditCase {
        std::uint32_t vk;
        bool empty;
        AutoCompleteKey action;
    } editCases[] = {
        {kVkDown, false, AutoCompleteKey::OpenDropDown},
        {kVkDown, true, AutoCompleteKey::Default},
        {kVkUp, false, AutoCompleteKey::Default},
        {kVkReturn, false, AutoCompleteKey::Default},
    };
    for (const auto& c : editCases) {
        EXPECT_EQ(EditKeyAction(c.vk, c.empty), c.action) << c.vk;
    }
    // Up leaves the list from row 0 only; on row 1, or with -1 as the selection, it keeps its
    // default action.
    struct ListCase {
        std::uint32_t vk;
        int selected;
        AutoCompleteKey action;
    } listCases[] = {
        {kVkSpace, 1, AutoCompleteKey::WriteSelected},   {kVkReturn, 0, AutoCompleteKey::WriteSelected},
        {kVkDelete, 2, AutoCompleteKey::RemoveSelected}, {kVkUp, 0, AutoCompleteKey::ReturnToEdit},
        {kVkUp, 1, AutoCompleteKey::Default},            {kVkUp, -1, AutoCompleteKey::Default},
        {kVkDown, 0, AutoCompleteKey::Default},          {kVkEscape, 0, AutoCompleteKey::Default},
    };
    for (const auto& c : listCases) {
        EXPECT_EQ(DropDownKeyAction(c.vk, c.selected), c.action) << c.vk << " on " << c.selected;
    }
}

TEST(AutoCompleteDropDown, TheHeightShowsAtMostThreeRowsAndTheEdges)
{
    struct Case {
        std::size_t rows;
        int itemHeight;
        // The height is the smaller of rows and 3, times the item height, plus two edges of 2.
        // Four rows of 90 give 3 x 90 + 4 = 274, while no rows give 0, without edges.
        int height;
    } cases[] = {{0, 60, 0}, {1, 60, 64}, {3, 60, 184}, {4, 60, 184}, {4, 90, 274}};
    for (const auto& c : cases) {
        EXPECT_EQ(DropDownHeight(c.rows, 3, c.itemHeight, 2), c.height) << c.rows;
    }
}
