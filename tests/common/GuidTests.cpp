#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "common/OmbrixGuid.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "common/OmbrixUtilsHelpers.h"

using ombrix::common::COmbrixGuid;
using ombrix::platform::logging::log_severity_error;

namespace {

const char* const kParseFailed = "COmbrixGuid failed to create GUID from string";

}  // namespace

TEST(Guid, TextRoundTripWritesUpperCaseAndKeepsTheValue)
{
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"6F9619FF-8b86-D011-b42d-00C04fc964FF", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000001"},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        COmbrixGuid guid(c.text);
        EXPECT_EQ(guid.ToString(), c.upper) << c.text;
        COmbrixGuid again(guid.ToString());
        EXPECT_TRUE(again == guid) << c.text;
        EXPECT_TRUE(log.Empty()) << c.text;
    }

    COmbrixGuid guid("01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ(guid.GetValue().Data1, 0x01234567u);
    EXPECT_EQ(guid.GetValue().Data2, 0x89ABu);
    EXPECT_EQ(guid.GetValue().Data3, 0xCDEFu);
    const std::uint8_t data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(0, std::memcmp(guid.GetValue().Data4, data4, 8));
}

TEST(Guid, RefusedTextLogsOnceAndIsNotValid)
{
    const char* const cases[] = {
        "",
        "{6f9619ff-8b86-d011-b42d-00c04fc964ff}",
        "6f9619ff-8b86-d011-b42d-00c04fc964f",    // 35 characters
        "6f9619ff-8b86-d011-b42d-00c04fc964ff0",  // 37 characters
        "6f9619ff-8b86-d011-b42d-00c04fc964fg",   // not a hex digit
        "6f9619ff8-b86-d011-b42d-00c04fc964ff",   // hyphen moved
        "6f9619ff-8b86-d011-b42d 00c04fc964ff",   // blank for a hyphen
        " 6f9619ff-8b86-d011-b42d-00c04fc964f",
        "6f9619ff-8b86-d011-b42d-00c04fc964f\n",
        "+f9619ff-8b86-d011-b42d-00c04fc964ff",
    };
    for (const char* text : cases) {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(ombrix::common::IsValidGuid(text)) << text;
        EXPECT_EQ(log.Count(kParseFailed, log_severity_error), 1u) << text;
        EXPECT_EQ(log.Records().size(), 1u) << text;
        EXPECT_TRUE(COmbrixGuid(text).IsNull()) << text;
    }
    // Bytes after an embedded zero still count.
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(ombrix::common::IsValidGuid(std::string("6f9619ff-8b86-d011-b42d-00c04fc964f\0", 36)));
    EXPECT_TRUE(log.Has(kParseFailed, log_severity_error));
}

TEST(Guid, NullGuidTextParsesButIsNotValid)
{
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(ombrix::common::IsValidGuid(COmbrixGuid::kNullGuidText));
    EXPECT_TRUE(ombrix::common::IsValidGuid("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_EQ(COmbrixGuid().ToString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(log.Empty());
}

TEST(Guid, CreatedGuidsAreUpperCaseVersion4AndDistinct)
{
    ombrix::platform::logging::CLogCapture log;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = ombrix::common::CreateGuidString();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t k = 0; k < text.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                ASSERT_EQ(text[k], '-') << text;
            } else {
                ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(text[k])) || (text[k] >= 'A' && text[k] <= 'F'))
                    << text;
            }
        }
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_TRUE(ombrix::common::IsValidGuid(text)) << text;
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
    EXPECT_FALSE(COmbrixGuid::CreateGuid().IsNull());
    EXPECT_TRUE(log.Empty());
}
