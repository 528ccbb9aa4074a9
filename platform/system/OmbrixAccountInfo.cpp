#include "platform/system/OmbrixAccountInfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace ombrix::platform::system {

namespace {

// Password entries are small; a database that needs more than this is not one
// to wait on.
constexpr std::size_t kMaxEntryBuffer = 1024 * 1024;

int LookUpRealUser(std::string& login, std::string& gecos)
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 1024;
    for (;;) {
        std::vector<char> buffer(size);
        passwd entry {};
        passwd* result = nullptr;
        int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && size < kMaxEntryBuffer) {
            size *= 2;
            continue;
        }
        if (rc != 0) {
            return rc;
        }
        if (result == nullptr) {
            return ENOENT;
        }
        login = entry.pw_name != nullptr ? entry.pw_name : "";
        gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
        return 0;
    }
}

}  // namespace

std::string DisplayNameFromGecos(const std::string& gecos)
{
    return gecos.substr(0, gecos.find(','));
}

int GetUserNameEx(UserNameFormat format, std::string& name)
{
    std::string login;
    std::string gecos;
    int rc = LookUpRealUser(login, gecos);
    if (rc != 0) {
        return rc;
    }
    std::string found = format == UserNameFormat::eDisplay ? DisplayNameFromGecos(gecos) : login;
    if (found.empty()) {
        return kErrorNameNotMapped;
    }
    name = found;
    return 0;
}

int GetHostName(std::string& name)
{
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0) {
        return errno;
    }
    name = buffer;
    return 0;
}

}  // namespace ombrix::platform::system
