#include "OmbrixLoginIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace ombrix::platform {

namespace {

constexpr std::uint32_t kUnset = 0xFFFFFFFFu;  // what the kernel shows for "never set"

// The decimal number in a /proc file of this process; kUnset when the file is
// missing (a kernel without audit support) or holds anything else.
std::uint32_t ReadProcNumber(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return kUnset;
    }
    char text[32] = {};
    ssize_t got;
    do {
        got = ::read(fd, text, sizeof text - 1);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0) {
        return kUnset;
    }
    text[got] = '\0';
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || (*end != '\0' && *end != '\n') || value > kUnset) {
        return kUnset;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

bool ParseLoginIdentityText(const std::string& text, LoginIdentity& identity)
{
    // Digits only, without leading zeros, so that one identity has one text.
    const auto number = [](const std::string& digits, std::uint32_t& value) {
        if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0') ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const unsigned long long parsed = std::stoull(digits);
        if (parsed >= kUnset) {
            return false;
        }
        value = static_cast<std::uint32_t>(parsed);
        return true;
    };
    if (text.size() < 2 || text[0] != 'u') {
        return false;
    }
    const auto dash = text.find("-s");
    std::uint32_t uid = 0;
    std::uint32_t session = kUnknownLoginSession;
    if (!number(text.substr(1, dash == std::string::npos ? std::string::npos : dash - 1), uid) ||
        (dash != std::string::npos && !number(text.substr(dash + 2), session))) {
        return false;
    }
    identity.uid = static_cast<uid_t>(uid);
    identity.session = session;
    return true;
}

LoginIdentity CurrentLoginIdentity()
{
    LoginIdentity identity;
    if (const char* told = std::getenv("OMBRIX_LOGIN_IDENTITY"); told != nullptr) {
        if (ParseLoginIdentityText(told, identity) && identity.uid == ::getuid()) {
            return identity;
        }
        identity = LoginIdentity{};
    }
    const std::uint32_t loginUid = ReadProcNumber("/proc/self/loginuid");
    identity.uid = loginUid != kUnset ? static_cast<uid_t>(loginUid) : ::getuid();
    identity.session = loginUid != kUnset ? ReadProcNumber("/proc/self/sessionid") : kUnknownLoginSession;
    return identity;
}

std::string LoginIdentityText(const LoginIdentity& identity)
{
    std::string text = "u" + std::to_string(identity.uid);
    if (identity.session != kUnknownLoginSession) {
        text += "-s" + std::to_string(identity.session);
    }
    return text;
}

}  // namespace ombrix::platform
