#include "platform/base/OmbrixAddressText.h"

#include <algorithm>

namespace ombrix::platform::base {

std::string WithoutUserInfo(const std::string& address)
{
    const std::size_t scheme = address.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = std::min(address.find_first_of("/?#", hostStart), address.size());
    const std::size_t at = address.find_last_of('@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (at == std::string::npos || at < hostStart || at >= hostEnd) {
        return address;
    }
    return address.substr(0, hostStart) + address.substr(at + 1);
}

}  // namespace ombrix::platform::base
