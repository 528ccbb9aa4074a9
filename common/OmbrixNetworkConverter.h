#pragma once
// Join codes: one free character, then the teacher's IPv4 address as a
// base-36 number (0-9, A-Z, either case), most significant digit first.
#include <cstdint>
#include <string>

namespace ombrix::common {

// address receives the IPv4 value with the first dotted octet in its
// lowest-order byte; it is 0 on every failure. A code shorter than 8 bytes is
// refused. Decoding refuses no character and wraps modulo 2^32, so callers
// check the address they get (0 included) themselves.
bool Base36IPDecode(const std::string& code, std::uint32_t& address);

}  // namespace ombrix::common
