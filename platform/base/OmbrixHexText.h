#pragma once
// Bytes as lower-case hex text and back, for tools and dumps.
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::platform::base {

inline std::string HexText(const std::uint8_t* bytes, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

inline std::string HexText(const std::vector<std::uint8_t>& bytes)
{
    return HexText(bytes.data(), bytes.size());
}

// Appends the bytes of hex text (two digits a byte, either case); false for
// anything else, with `bytes` as it was.
inline bool ParseHexText(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (text.size() % 2 != 0) {
        return false;
    }
    std::vector<std::uint8_t> parsed;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        parsed.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    bytes.insert(bytes.end(), parsed.begin(), parsed.end());
    return true;
}

}  // namespace ombrix::platform::base
