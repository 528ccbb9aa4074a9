#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>

#include "MessageTestSupport.h"

using ombrix_test::Bytes;

namespace {

std::vector<std::string> SeedFiles()
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(OMBRIX_MESSAGES_SEEDS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                files.push_back(std::string(OMBRIX_MESSAGES_SEEDS_DIR) + "/" + entry->d_name);
            }
        }
        closedir(dir);
    }
    return files;
}

}  // namespace

// Each seed is one whole message; parsed and written again it gives the same
// bytes. Seeds whose type has no class in this build are skipped.
TEST(FuzzSeeds, EverySeedIsAWholeMessageThatRoundTrips)
{
    const auto files = SeedFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
