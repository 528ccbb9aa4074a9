#include "settings/RegSettingsValues.h"

#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::base::Utf16ToUtf8;

namespace ombrix::settings {

bool NameText(const wchar* name, std::string& text)
{
    if (name == nullptr) {
        return false;
    }
    return Utf16ToUtf8(name, text);
}

std::vector<std::uint8_t> TextBytes(const wchar* text)
{
    std::vector<std::uint8_t> bytes;
    for (const wchar* p = text;; ++p) {
        bytes.push_back(static_cast<std::uint8_t>(*p & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(*p >> 8));
        if (*p == 0) {
            return bytes;
        }
    }
}

wstring TextUpToNul(const std::vector<std::uint8_t>& bytes)
{
    wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<wchar>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        text += unit;
    }
    return text;
}

bool DwordOf(const ombrix::platform::registry::Value& value, std::uint32_t& number)
{
    if (value.type != ombrix::platform::registry::kTypeDword || value.data.size() > 4) {
        return false;
    }
    number = 0;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        number |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
    }
    return true;
}

}  // namespace ombrix::settings
