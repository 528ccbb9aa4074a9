#pragma once
// The user's proxy settings, in place of the per-user Internet settings: the
// proxy variables of the environment. Nothing here discovers a proxy on its own.
#include <string>

namespace ombrix::platform::system {

struct OmbrixProxyConfig {
    bool m_bAutoDetect = false;
    std::string m_strProxy;  // empty when none is named
};

// https_proxy, then HTTPS_PROXY, http_proxy and HTTP_PROXY: the first that is
// set and not empty, without any user name and password it names. False when
// the settings cannot be read, or that value holds a control character.
bool GetProxyConfigForCurrentUser(OmbrixProxyConfig& config);

}  // namespace ombrix::platform::system
