// The backlog's bookkeeping: the limit holds to the byte, whatever the worker
// takes frees its charge, and charges left behind by a dropped queue do not
// stay forever.
#include <gtest/gtest.h>

#include "session/engines/CReceiveBacklog.h"

using ombrix::engines::CReceiveBacklog;

namespace {

constexpr std::uint64_t kOverhead = CReceiveBacklog::kItemOverhead;

TEST(ReceiveBacklog, TheLimitHoldsToTheByteAndTakenItemsFreeTheirCharge)
{
    CReceiveBacklog backlog;
    backlog.SetLimit(3 * kOverhead + 300);
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(backlog.Charge(&a, 100));
    EXPECT_TRUE(backlog.Charge(&b, 100));
    EXPECT_FALSE(backlog.Charge(&c, 101)) << "one byte past the limit";
    EXPECT_EQ(backlog.GetBytes(), 2 * kOverhead + 200) << "a refused item charges nothing";
    EXPECT_TRUE(backlog.Charge(&c, 100)) << "exactly at the limit";
    EXPECT_FALSE(backlog.Charge(&d, 0));

    backlog.Settle(&d);
    EXPECT_EQ(backlog.GetBytes(), 3 * kOverhead + 300) << "an item never charged changes nothing";
    backlog.Settle(&a);
    EXPECT_EQ(backlog.GetBytes(), 2 * kOverhead + 200);
    EXPECT_TRUE(backlog.Charge(&d, 100));
}

TEST(ReceiveBacklog, ItemsDroppedUnhandledGoWithTheNextOneTakenOrWithAReset)
{
    CReceiveBacklog backlog;
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(backlog.Charge(&a, 10));
    ASSERT_TRUE(backlog.Charge(&b, 20));
    ASSERT_TRUE(backlog.Charge(&c, 30));
    backlog.Settle(&b);
    EXPECT_EQ(backlog.GetBytes(), kOverhead + 30);
    backlog.Reset();
    EXPECT_EQ(backlog.GetBytes(), 0u);
    backlog.Settle(&c);
    EXPECT_EQ(backlog.GetBytes(), 0u);
}

TEST(ReceiveBacklog, AQueuedItemsChargeIsLoweredButNeverRaised)
{
    CReceiveBacklog backlog;
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(backlog.Charge(&a, 1000));
    ASSERT_TRUE(backlog.Charge(&b, 10));
    EXPECT_TRUE(backlog.Lower(&a, 100));
    EXPECT_EQ(backlog.GetBytes(), 2 * kOverhead + 110);
    EXPECT_TRUE(backlog.Lower(&a, 5000));
    EXPECT_EQ(backlog.GetBytes(), 2 * kOverhead + 110) << "never raised";
    EXPECT_TRUE(backlog.Lower(&a, UINT64_MAX));
    EXPECT_EQ(backlog.GetBytes(), 2 * kOverhead + 110);
    EXPECT_FALSE(backlog.Lower(&c, 0)) << "never charged";
    backlog.Settle(&a);
    EXPECT_FALSE(backlog.Lower(&a, 0)) << "already taken";
    EXPECT_EQ(backlog.GetBytes(), kOverhead + 10);
}

TEST(ReceiveBacklog, AnItemLargerThanTheLimitIsRefusedWithoutOverflow)
{
    CReceiveBacklog backlog;
    int a = 0;
    EXPECT_FALSE(backlog.Charge(&a, CReceiveBacklog::kDefaultLimit));
    EXPECT_FALSE(backlog.Charge(&a, UINT64_MAX - kOverhead));
    EXPECT_FALSE(backlog.Charge(&a, UINT64_MAX));
    EXPECT_EQ(backlog.GetBytes(), 0u);
}

}  // namespace
