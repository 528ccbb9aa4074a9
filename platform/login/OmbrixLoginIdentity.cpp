#include "OmbrixLoginIdentity.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

LoginIdentity CurrentLoginIdentity()
{
    LoginIdentity identity;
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
