#pragma once
// The user's names and the machine's name, in place of the security library's
// user-name query and the computer-name call: the password database and the
// host name.
#include <string>

namespace ombrix::platform::system {

enum class UserNameFormat {
    eSamCompatible = 2,  // the account (login) name
    eDisplay = 3,        // the full name from the password database
};

// The account has no name of the asked form (an empty full name). Kept apart
// from errno values because callers treat it as an expected answer.
constexpr int kErrorNameNotMapped = 1332;

// Names of the process's real user; 0, kErrorNameNotMapped or an errno value.
int GetUserNameEx(UserNameFormat format, std::string& name);

// The full name of a password-database comment field: its text before the
// first comma.
std::string DisplayNameFromGecos(const std::string& gecos);

// 0 or an errno value.
int GetHostName(std::string& name);

}  // namespace ombrix::platform::system
