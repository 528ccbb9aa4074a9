// The sort order under the library's debug mode, whose std::sort checks that
// its comparison is a strict weak ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "uikit/controls/AutoCompleteItems.h"

using ombrix::uikit::controls::CAutoCompleteListItem;
using ombrix::uikit::controls::COleDateTime;
using ombrix::uikit::controls::SortsBefore;

using namespace ombrix;

TEST(AutoCompleteSortUnderDebugMode, SortsStampsOfEveryKind)
{
    std::vector<const CAutoCompleteListItem*> items;
    std::vector<CAutoCompleteListItem> storage;
    const double values[] = {3, std::numeric_limits<double>::quiet_NaN(), 1, -1, 2, 2};
    storage.reserve(16);
    for (double v : values) {
        storage.emplace_back(u"", u"", COleDateTime(v));
        storage.emplace_back(u"", u"", COleDateTime::Invalid());
    }
    for (const auto& item : storage) {
        items.push_back(&item);
    }
    for (int mode : {0, 1}) {
        std::sort(items.begin(), items.end(), [mode](const CAutoCompleteListItem* a, const CAutoCompleteListItem* b) {
            return SortsBefore(*a, *b, mode);
        });
        EXPECT_TRUE(items.front()->GetTimeStamp().IsValid());
        EXPECT_FALSE(items.back()->GetTimeStamp().IsValid());
    }
}
