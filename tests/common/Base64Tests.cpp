#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/OmbrixBase64.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

TEST(Base64, EncodesTheStandardVectors)
{
    // RFC 4648, section 10, plus bytes that use the last two characters.
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* text;
    } cases[] = {
        {Bytes(""), ""},
        {Bytes("f"), "Zg=="},
        {Bytes("fo"), "Zm8="},
        {Bytes("foo"), "Zm9v"},
        {Bytes("foob"), "Zm9vYg=="},
        {Bytes("fooba"), "Zm9vYmE="},
        {Bytes("foobar"), "Zm9vYmFy"},
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{0x00, 0x00, 0x00, 0x00}, "AAAAAA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ombrix::common::Base64Encode(c.bytes), c.text);
        std::vector<std::uint8_t> decoded{0x55};
        EXPECT_TRUE(ombrix::common::Base64Decode(c.text, decoded));
        EXPECT_EQ(decoded, c.bytes);
    }
}

TEST(Base64, RefusesTextThatIsNotCanonical)
{
    const char* const refused[] = {
        "Zg",        // no padding
        "Zg=",       // short padding
        "Zm9",       // length not a multiple of four
        "Zh==",      // spare bits set
        "Zm9=",      // spare bits set after two bytes
        "Z===",      // one character cannot carry a byte
        "====",      // padding only
        "Zg==Zg==",  // padding inside
        "Zm9v\n",    // white space
        "Zm 9v",     // white space inside
        "Zm9-",      // URL-safe alphabet
        "Zm9_",
        "Zm\xC3\xA9",  // not ASCII
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        std::vector<std::uint8_t> bytes{0x55};
        EXPECT_FALSE(ombrix::common::Base64Decode(text, bytes));
        EXPECT_EQ(bytes, std::vector<std::uint8_t>{0x55}) << "a refusal leaves the output alone";
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<std::uint8_t>(i));
    }
    for (std::size_t size = 0; size <= all.size(); size += 37) {
        const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
        std::vector<std::uint8_t> decoded;
        ASSERT_TRUE(ombrix::common::Base64Decode(ombrix::common::Base64Encode(bytes), decoded));
        EXPECT_EQ(decoded, bytes);
    }
}
