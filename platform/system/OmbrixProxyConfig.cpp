#include "OmbrixProxyConfig.h"

#include <algorithm>
#include <cstdlib>

namespace ombrix::platform {

namespace {

// A control character has no place in a proxy address; a value holding one is
// not taken as a proxy.
bool IsPrintable(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto unit = static_cast<unsigned char>(c);
        return unit < 0x20 || unit == 0x7F;
    });
}

// The environment's form may carry "user:password@" before the host; the proxy
// list this stands in for never does, and callers pass it on as nothing secret.
// User information lies only in the authority, between "://" and the path (or
// query or fragment); an '@' further on belongs to the path. The last '@' of
// the authority counts, so a password holding one is dropped whole.
std::string WithoutUserInfo(const std::string& proxy)
{
    const std::size_t scheme = proxy.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = std::min(proxy.find_first_of("/?#", hostStart), proxy.size());
    const std::size_t at = proxy.find_last_of('@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (at == std::string::npos || at < hostStart || at >= hostEnd) {
        return proxy;
    }
    return proxy.substr(0, hostStart) + proxy.substr(at + 1);
}

}  // namespace

bool GetProxyConfigForCurrentUser(OmbrixProxyConfig& config)
{
    config = OmbrixProxyConfig();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            const std::string proxy = value;
            if (!IsPrintable(proxy)) {
                return false;
            }
            config.m_strProxy = WithoutUserInfo(proxy);
            break;
        }
    }
    return true;
}

}  // namespace ombrix::platform
