#include <gtest/gtest.h>

#include <string>

#include "platform/system/OmbrixSha1.h"

namespace {

std::string Hex(const std::array<std::uint8_t, 20>& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

}  // namespace

// Lengths around the 55/56/64-byte padding boundaries and a message of many
// blocks fed in uneven pieces.
TEST(Sha1, KnownVectors)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string("\x80\x00\x00\x00\xff", 5), "d5826cfe1c532b6078789fd02bd080635ad1ad11"},
    };
    for (const Case& c : cases) {
        ombrix::platform::system::COmbrixSha1 sha;
        sha.Update(c.input.data(), c.input.size());
        EXPECT_EQ(Hex(sha.Final()), c.digest) << "length " << c.input.size();
    }

    ombrix::platform::system::COmbrixSha1 sha;
    const std::string piece(1001, 'a');
    for (int i = 0; i < 1000; ++i) {
        sha.Update(piece.data(), i % 2 == 0 ? 999 : 1001);
    }
    EXPECT_EQ(Hex(sha.Final()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}
