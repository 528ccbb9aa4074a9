#include <gtest/gtest.h>

#include "tests/messages/MessageTestSupport.h"

using ombrix::messages::COmbrixMessageFactory;

using ombrix_test::Bytes;

// Each seed is one whole message; parsed and written again it gives the same
// bytes. Seeds whose type has no class in this build are skipped.
TEST(FuzzSeeds, EverySeedIsAWholeMessageThatRoundTrips)
{
    const auto files = ombrix_test::FilesIn(OMBRIX_MESSAGES_SEEDS_DIR);
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        const Bytes bytes = ombrix_test::ReadFileBytes(file);
        ASSERT_GE(bytes.size(), 11u);
        if (!COmbrixMessageFactory::Create(bytes[8] | (bytes[9] << 8))) {
            continue;
        }
        EXPECT_EQ(COmbrixMessageFactory::GetMessageSize(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  bytes.size());
        auto message = ombrix_test::Parse(bytes);
        ASSERT_TRUE(message);
        EXPECT_EQ(ombrix_test::Serialized(*message), bytes);
    }
}
