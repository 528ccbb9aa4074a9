#pragma once
// Base64 text of bytes (RFC 4648, standard alphabet, '=' padding), with no
// dependency beyond the standard library.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::common {

std::string Base64Encode(const std::uint8_t* data, std::size_t size);
inline std::string Base64Encode(const std::vector<std::uint8_t>& bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

// Accepts only the canonical text Base64Encode writes: a length that is a
// multiple of four, padding only at the end, no white space, and zero bits in
// what the last character carries beyond the data. On false, bytes is
// untouched.
bool Base64Decode(const std::string& text, std::vector<std::uint8_t>& bytes);

}  // namespace ombrix::common
