#include "platform/system/OmbrixProxyConfig.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/OmbrixAddressText.h"

using ombrix::platform::base::WithoutUserInfo;

namespace ombrix::platform::system {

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
            // The environment's form may carry "user:password@" before the
            // host; the proxy list this stands in for never does, and callers
            // pass it on as nothing secret.
            config.m_strProxy = WithoutUserInfo(proxy);
            break;
        }
    }
    return true;
}

}  // namespace ombrix::platform::system
