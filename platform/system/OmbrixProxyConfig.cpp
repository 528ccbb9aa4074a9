#include "OmbrixProxyConfig.h"

#include <cstdlib>

namespace ombrix::platform {

bool GetProxyConfigForCurrentUser(OmbrixProxyConfig& config)
{
    config = OmbrixProxyConfig();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            config.m_strProxy = value;
            break;
        }
    }
    return true;
}

}  // namespace ombrix::platform
