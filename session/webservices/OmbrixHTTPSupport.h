#pragma once
// What the HTTP client and the analytics sender share: the proxy taken from
// the settings' text, one client configuration and the text conversions.
#include <chrono>
#include <string>

#include "session/webservices/OmbrixCpprest.h"
#include "session/webservices/OmbrixHTTPDefaults.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::webservices {

// Empty: a direct connection. Exactly "auto": automatic discovery, which does
// not exist on Linux, so the transport connects directly. Anything else names
// a proxy, "host" or "host:port", reached as http://<text>. Throws when the
// text makes no address.
web::http::client::web_proxy ProxyFromText(const std::string& strProxyUtf8);

// The library's defaults, certificate checks on, with this proxy and time-out
// and no credentials.
web::http::client::http_client_config ClientConfig(const web::http::client::web_proxy& proxy,
                                                   std::chrono::milliseconds timeout);

// UTF-16 text of the interfaces to the UTF-8 text the library speaks on Linux;
// throws on ill-formed input, as the library's own conversion does, so that
// the call it was for fails as a whole.
std::string ToUtf8(const ombrix::wstring& text);

}  // namespace ombrix::webservices
