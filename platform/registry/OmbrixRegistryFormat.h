#pragma once
// The bytes of a key's values file: an 8-byte mark, then one record per value
// in order, each its name's length and UTF-8 name, its type, its data's length
// and its data, numbers 32-bit little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/OmbrixRegistry.h"

namespace ombrix::platform::registry {

constexpr std::size_t kMaxValueName = 16383;
constexpr std::size_t kMaxValuesFile = 64u << 20;

std::string EncodeValues(const std::vector<Value>& values);
// False for anything that is not a whole, well-formed file within the limits.
bool DecodeValues(const std::uint8_t* bytes, std::size_t size, std::vector<Value>& values);

// ASCII letters compared without case; every other byte exactly.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

}  // namespace ombrix::platform::registry
