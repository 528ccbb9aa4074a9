#pragma once
// GUID values in place of the RPC UUID functions: new values come from the
// kernel's random source with the version-4 bits set; text is the 36-character
// 8-4-4-4-12 form and nothing else.
#include <cstdint>
#include <string>

namespace ombrix::platform::system {

// Laid out as the GUIDs the system stores and compares: a 32-bit, two 16-bit
// fields and 8 bytes, each field written most significant digit first in text.
struct OmbrixUuid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};
};

bool operator==(const OmbrixUuid& a, const OmbrixUuid& b);
inline bool operator!=(const OmbrixUuid& a, const OmbrixUuid& b) { return !(a == b); }

// A random (version 4, RFC 4122 variant) value; false when the kernel gives no
// random bytes.
bool UuidCreate(OmbrixUuid& uuid);

// Exactly 36 characters: hex digits of either case with hyphens at positions
// 8, 13, 18 and 23. No braces, no white space, no empty-text shortcut.
bool UuidFromString(const std::string& text, OmbrixUuid& uuid);

// Lower-case 36-character text.
bool UuidToString(const OmbrixUuid& uuid, std::string& text);

}  // namespace ombrix::platform::system
