#include "platform/system/OmbrixModuleInfo.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/system/OmbrixVersionBlock.h"

namespace ombrix::platform::system {

const char* const kSystemLibrary = "kernel32.dll";

namespace {

std::size_t CopyPath(const std::string& path, char* buffer, std::size_t size)
{
    std::size_t n = std::min(path.size(), size);
    std::memcpy(buffer, path.data(), n);
    return n;
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b) {
        return true;
    }
    char ra[PATH_MAX];
    char rb[PATH_MAX];
    return ::realpath(a.c_str(), ra) != nullptr && ::realpath(b.c_str(), rb) != nullptr &&
           std::strcmp(ra, rb) == 0;
}

}  // namespace

std::size_t GetModuleFileName(OmbrixModule module, char* buffer, std::size_t size, int& error)
{
    error = 0;
    if (buffer == nullptr || size == 0) {
        error = EINVAL;
        return 0;
    }
    if (module != nullptr) {
        link_map* map = nullptr;
        if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
            error = EINVAL;
            return 0;
        }
        // The program itself has no name in the loader's list.
        if (map->l_name != nullptr && map->l_name[0] != '\0') {
            return CopyPath(map->l_name, buffer, size);
        }
    }
    ssize_t n = ::readlink("/proc/self/exe", buffer, size);
    if (n <= 0) {
        error = n < 0 ? errno : ENOENT;
        return 0;
    }
    return static_cast<std::size_t>(n);
}

int GetProgramPath(std::string& path)
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        int error = 0;
        std::size_t n = GetModuleFileName(nullptr, buffer.data(), buffer.size(), error);
        if (n == 0) {
            return error;
        }
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            return 0;
        }
        if (buffer.size() >= 16 * PATH_MAX) {
            return ENAMETOOLONG;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProductVersion()
{
    return OMBRIX_PRODUCT_VERSION;
}

VersionBlockStatus ReadProductVersion(const std::string& path, std::string& version)
{
    if (::strcasecmp(path.c_str(), kSystemLibrary) == 0) {
        utsname names {};
        if (::uname(&names) != 0) {
            return VersionBlockStatus::eUnreadable;
        }
        version = names.release;
        return VersionBlockStatus::eRead;
    }
    std::string program;
    if (path.empty() || GetProgramPath(program) != 0 || !SameFile(path, program)) {
        return VersionBlockStatus::eNone;
    }
    version = OMBRIX_PRODUCT_VERSION;
    return VersionBlockStatus::eRead;
}

std::string BuildCommit()
{
    return OMBRIX_BUILD_COMMIT;
}

}  // namespace ombrix::platform::system
