#pragma once
// Addresses as the log and the outside may see them.
#include <string>

namespace ombrix::platform::base {

// The address without the "user:password@" before its host, where it has
// one; anything else as it is. Only the authority (between "://" and the
// path, query or fragment) can hold user information, and its last '@'
// counts, so a password holding one goes whole.
std::string WithoutUserInfo(const std::string& address);

}  // namespace ombrix::platform::base
