#include "common/OmbrixBase64.h"

#include <utility>

namespace ombrix::common {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string Base64Encode(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    if (data == nullptr) {
        return text;
    }
    text.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t group = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += kAlphabet[(group >> 6) & 0x3F];
        text += kAlphabet[group & 0x3F];
    }
    const std::size_t left = size - i;
    if (left > 0) {
        std::uint32_t group = std::uint32_t{data[i]} << 16;
        if (left == 2) {
            group |= std::uint32_t{data[i + 1]} << 8;
        }
        text += kAlphabet[(group >> 18) & 0x3F];
        text += kAlphabet[(group >> 12) & 0x3F];
        text += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text += '=';
    }
    return text;
}

bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.size() % 4 != 0) {
        return false;
    }
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::vector<std::uint8_t> decoded;
    decoded.reserve(text.size() / 4 * 3);
    const std::size_t dataChars = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < dataChars; ++i) {
        const int sextet = SextetOf(text[i]);
        if (sextet < 0) {
            return false;
        }
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        if (i % 4 == 3) {
            decoded.push_back(static_cast<std::uint8_t>(group >> 16));
            decoded.push_back(static_cast<std::uint8_t>(group >> 8));
            decoded.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // The last group: two characters carry one byte and four spare bits, three
    // carry two bytes and two spare bits.
    if (padding == 2) {
        if ((group & 0x0F) != 0) {
            return false;
        }
        decoded.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (padding == 1) {
        if ((group & 0x03) != 0) {
            return false;
        }
        decoded.push_back(static_cast<std::uint8_t>(group >> 10));
        decoded.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    bytes = std::move(decoded);
    return true;
}

}  // namespace ombrix::common
