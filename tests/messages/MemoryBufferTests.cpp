#include <gtest/gtest.h>

#include <limits>

#include "session/messages/COmbrixMemoryBuffer.h"

using ombrix::messages::COmbrixMemoryBuffer;

TEST(MemoryBuffer, AppendGrowsByExactlyTheAppendedLength)
{
    COmbrixMemoryBuffer buffer(10);
    const std::uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(buffer.Append(six, 6));
    const std::vector<std::uint8_t> hundred(100, 0x5A);
    ASSERT_TRUE(buffer.Append(hundred.data(), 100));
    EXPECT_EQ(buffer.GetCapacity(), 110u);
    EXPECT_EQ(buffer.GetSize(), 106u);
    EXPECT_EQ(buffer.GetData()[5], 6);
    EXPECT_EQ(buffer.GetData()[105], 0x5A);

    EXPECT_FALSE(buffer.Append(nullptr, 3));
    EXPECT_FALSE(buffer.Append(six, 0));
    EXPECT_EQ(buffer.GetSize(), 106u);
}

TEST(MemoryBuffer, ReserveAndGrowBy)
{
    COmbrixMemoryBuffer buffer(0);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(buffer.Reserve(64));
    EXPECT_EQ(buffer.GetCapacity(), 64u);
    EXPECT_TRUE(buffer.Reserve(16));  // smaller: nothing changes
    EXPECT_EQ(buffer.GetCapacity(), 64u);
    EXPECT_TRUE(buffer.GrowBy(36));
    EXPECT_EQ(buffer.GetCapacity(), 100u);
    // A sum beyond 32 bits fails and changes nothing.
    EXPECT_FALSE(buffer.GrowBy(std::numeric_limits<std::uint32_t>::max()));
    EXPECT_EQ(buffer.GetCapacity(), 100u);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(MemoryBuffer, SeekMovesTheEndOfTheValidBytesWithinTheCapacity)
{
    struct Case {
        std::int32_t offset;
        std::uint8_t origin;
        bool accepted;
        std::uint32_t size;
    };
    // Every case starts from capacity 100 and size 40.
    const Case cases[] = {
        {0, 0, true, 0},     {100, 0, true, 100},  {101, 0, false, 40}, {-1, 0, false, 40},
        {10, 1, true, 50},   {-40, 1, true, 0},    {-41, 1, false, 40}, {61, 1, false, 40},
        {0, 2, true, 100},   {-100, 2, true, 0},   {-101, 2, false, 40}, {1, 2, false, 40},
        {0, 3, false, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << int(c.origin));
        COmbrixMemoryBuffer buffer(100);
        ASSERT_TRUE(buffer.Seek(40, COmbrixMemoryBuffer::kSeekBegin));
        EXPECT_EQ(buffer.Seek(c.offset, c.origin), c.accepted);
        EXPECT_EQ(buffer.GetSize(), c.size);
    }
}
