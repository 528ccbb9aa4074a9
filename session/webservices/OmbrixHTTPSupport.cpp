#include "session/webservices/OmbrixHTTPSupport.h"

#include <openssl/ssl.h>

#include <stdexcept>

#include "platform/base/OmbrixStringHelpers.h"

namespace ombrix::webservices {

namespace {

// OpenSSL cleans up at exit in the reverse order of start-up. Started before
// the HTTP library's I/O threads, which start on first use, its clean-up comes
// after those threads have ended and let go of their per-thread state.
[[maybe_unused]] const bool kTlsStarted = OPENSSL_init_ssl(0, nullptr) == 1;

}  // namespace

web::http::client::web_proxy ProxyFromText(const std::string& strProxyUtf8)
{
    using web::http::client::web_proxy;
    if (strProxyUtf8.empty()) {
        return web_proxy(web_proxy::disabled);
    }
    if (strProxyUtf8 == "auto") {
        return web_proxy(web_proxy::use_auto_discovery);
    }
    return web_proxy(web::uri("http://" + strProxyUtf8));
}

web::http::client::http_client_config ClientConfig(const web::http::client::web_proxy& proxy,
                                                   std::chrono::milliseconds timeout)
{
    web::http::client::http_client_config config;
    config.set_validate_certificates(true);
    config.set_proxy(proxy);
    config.set_timeout(timeout);
    return config;
}

std::string ToUtf8(const ombrix::wstring& text)
{
    std::string utf8;
    if (!ombrix::platform::base::Utf16ToUtf8(text, utf8)) {
        throw std::range_error("ill-formed UTF-16");
    }
    return utf8;
}

}  // namespace ombrix::webservices
