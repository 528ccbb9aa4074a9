#include "platform/system/OmbrixUuid.h"

#include <cstdio>
#include <cstring>

#include "platform/system/OmbrixRandom.h"

namespace ombrix::platform::system {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

bool operator==(const OmbrixUuid& a, const OmbrixUuid& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

bool UuidCreate(OmbrixUuid& uuid)
{
    unsigned char bytes[16];
    if (!FillRandom(bytes, sizeof(bytes))) {
        return false;
    }
    OmbrixUuid value;
    value.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                  (std::uint32_t{bytes[2]} << 8) | bytes[3];
    value.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    value.Data3 = static_cast<std::uint16_t>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000);
    std::memcpy(value.Data4, bytes + 8, 8);
    value.Data4[0] = static_cast<std::uint8_t>((value.Data4[0] & 0x3F) | 0x80);
    uuid = value;
    return true;
}

bool UuidFromString(const std::string& text, OmbrixUuid& uuid)
{
    if (text.size() != 36) {
        return false;
    }
    std::uint8_t bytes[16];
    std::size_t nByte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return false;
            }
            ++i;
            continue;
        }
        int hi = HexValue(text[i]);
        int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes[nByte++] = static_cast<std::uint8_t>((hi << 4) | lo);
        i += 2;
    }
    OmbrixUuid value;
    value.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                  (std::uint32_t{bytes[2]} << 8) | bytes[3];
    value.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    value.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(value.Data4, bytes + 8, 8);
    uuid = value;
    return true;
}

bool UuidToString(const OmbrixUuid& uuid, std::string& text)
{
    char buffer[37];
    int n = std::snprintf(buffer, sizeof(buffer), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                          static_cast<unsigned>(uuid.Data1), static_cast<unsigned>(uuid.Data2),
                          static_cast<unsigned>(uuid.Data3), uuid.Data4[0], uuid.Data4[1], uuid.Data4[2],
                          uuid.Data4[3], uuid.Data4[4], uuid.Data4[5], uuid.Data4[6], uuid.Data4[7]);
    if (n != 36) {
        return false;
    }
    text.assign(buffer, 36);
    return true;
}

}  // namespace ombrix::platform::system
