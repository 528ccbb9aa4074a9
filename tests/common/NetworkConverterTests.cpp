#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/logging/OmbrixLogCapture.h"
#include "common/OmbrixNetworkConverter.h"

using ombrix::platform::logging::log_severity_error;

namespace {

constexpr std::uint32_t Address(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a | (b << 8) | (c << 16) | (std::uint32_t{d} << 24);
}

}  // namespace

TEST(Base36IPDecode, DecodingTable)
{
    struct Case {
        std::string code;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"X02RY9Q8", Address(192, 168, 1, 10)},
        {"x02ry9q8", Address(192, 168, 1, 10)},
        {"902rY9Q8", Address(192, 168, 1, 10)},
        {"A1Z141Z3", 0xFFFFFFFFu},
        {"a1z141z3", 0xFFFFFFFFu},
        {"A1Z141SA", Address(10, 255, 255, 255)},
        {"A00003AK", Address(172, 16, 0, 0)},
        {"00000000", 0},
        {"A0000001", 1},
        {"A000000Z", 35},
        {"A000000z", 35},
        {"A0000010", 36},
        {"A000002RY9Q8", Address(192, 168, 1, 10)},  // leading zeros add nothing
        // Past 32 bits the value wraps: 1Z141Z4 is 2^32.
        {"A1Z141Z4", 0},
        {"A1Z141Z5", 1},
        {"AZZZZZZZZ", static_cast<std::uint32_t>(2821109907455ull)},
        // Characters outside the alphabet still count by the two digit rules.
        {"A000000-", static_cast<std::uint32_t>(-3)},
        {"A000001-", 33},
        {"A000000[", 36},  // '[' is 91: 91 - 55
        {std::string("A000000\xFF", 8), static_cast<std::uint32_t>(-49)},
        {std::string("A000001\x80", 8), static_cast<std::uint32_t>(36 - 128 - 48)},
    };
    for (const Case& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        std::uint32_t value = 12345;
        EXPECT_TRUE(ombrix::common::Base36IPDecode(c.code, value)) << c.code;
        EXPECT_EQ(value, c.value) << c.code;
        EXPECT_TRUE(log.Empty()) << c.code;
    }
}

TEST(Base36IPDecode, FirstCharacterIsIgnored)
{
    std::uint32_t first = 0;
    ASSERT_TRUE(ombrix::common::Base36IPDecode("Q1Z12TNW", first));
    for (char c : std::string("0Zz-\x01\xFF ")) {
        std::uint32_t value = 0;
        EXPECT_TRUE(ombrix::common::Base36IPDecode(std::string(1, c) + "1Z12TNW", value));
        EXPECT_EQ(value, first) << static_cast<int>(c);
    }
}

TEST(Base36IPDecode, CodesShorterThanEightBytesAreRefused)
{
    for (const std::string code : {"", "X", "X02RY9Q", "1234567"}) {
        ombrix::platform::logging::CLogCapture log;
        std::uint32_t value = 777;
        EXPECT_FALSE(ombrix::common::Base36IPDecode(code, value)) << code;
        EXPECT_EQ(value, 0u) << code;
        EXPECT_TRUE(log.Has("ombrix::Base36IPDecode - invalid code parameter", log_severity_error)) << code;
        EXPECT_EQ(log.Records().size(), 1u) << code;
    }
}
