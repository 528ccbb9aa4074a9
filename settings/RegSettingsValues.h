#pragma once
// How the settings classes turn their wide names and texts into the store's
// keys and bytes. Internal to the settings library.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/OmbrixRegistry.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::settings {

inline ombrix::platform::registry::Hive HiveOf(bool machine)
{
    return machine ? ombrix::platform::registry::Hive::eMachine : ombrix::platform::registry::Hive::eUser;
}

// A key path or value name in the store's UTF-8; false for a null pointer or
// text that is not well-formed.
bool NameText(const wchar* name, std::string& text);

// UTF-16LE bytes with the terminating NUL.
std::vector<std::uint8_t> TextBytes(const wchar* text);

// The text up to its first NUL, or up to the end when it has none; an odd
// last byte is dropped.
wstring TextUpToNul(const std::vector<std::uint8_t>& bytes);

// A stored 32-bit number: its type is the 32-bit type and it holds at most 4
// bytes (fewer are widened with zeros).
bool DwordOf(const ombrix::platform::registry::Value& value, std::uint32_t& number);

}  // namespace ombrix::settings
