#pragma once
// The HTTP client's work on cpprestsdk. Every request's continuations hold a
// shared pointer to it, so it lives until the last request has reported; its
// destructor then tells the facade through the shared release signal.
#include <chrono>
#include <memory>
#include <string>

#include "session/webservices/IOmbrixHTTPClient.h"
#include "session/webservices/OmbrixCpprest.h"
#include "session/webservices/OmbrixHTTPResponse.h"
#include "session/webservices/OmbrixReleaseSignal.h"

namespace ombrix::webservices {

class COmbrixHTTPClientImpl : public std::enable_shared_from_this<COmbrixHTTPClientImpl> {
public:
    using Parameters = IOmbrixHTTPClient::Parameters;
    using Callback = IOmbrixHTTPClient::Callback;

    COmbrixHTTPClientImpl(const ombrix::wstring& strBaseUri, const ombrix::wstring& strProxy,
                          std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> spGone, std::chrono::milliseconds timeout);
    virtual ~COmbrixHTTPClientImpl();

    COmbrixHTTPClientImpl(const COmbrixHTTPClientImpl&) = delete;
    COmbrixHTTPClientImpl& operator=(const COmbrixHTTPClientImpl&) = delete;

    void SetBaseUri(const ombrix::wstring& strBaseUri, bool bCancelPending);
    std::string Get(const ombrix::wstring& strPath, const Parameters& params, Callback callback, bool bWait);
    std::string Post(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                     std::int32_t nContentKind, bool bWait);
    // Requests still waiting for their response end without reaching their
    // callbacks.
    void CancelRequests();

    // Sends a prepared request; strRequestId gets a new id even when nothing
    // can be sent. The task never fails: its value is true when the callback
    // got the response.
    pplx::task<bool> SentHTTPRequest(web::http::http_request request, std::string& strRequestId, Callback callback);
    // The path, with "?" and the parameters when there are any, relative to the
    // base address; the base address itself when both are empty.
    void SetupRequestUri(const ombrix::wstring& strPath, const Parameters& params, web::http::http_request& request);
    // key=value pairs in key order joined by "&", each key and each value
    // percent-encoded on its own, so "&", "=", "+" and "%" inside them arrive
    // as sent.
    static std::string JoinParameters(const Parameters& params);
    // Types the body by the Content-Type: HTML as text, PNG and icons as bytes,
    // JSON as a document; anything else leaves no body.
    static pplx::task<std::shared_ptr<COmbrixResponse>> SetResponseBody(
        web::http::http_response& response, const std::shared_ptr<COmbrixResponse>& spResponse);

private:
    std::string SendWithQuery(const web::http::method& method, const ombrix::wstring& strPath, const Parameters& params,
                              Callback callback, bool bWait);
    std::string SendWithBody(const web::http::method& method, const ombrix::wstring& strPath, const Parameters& params,
                             Callback callback, std::int32_t nContentKind, bool bWait);
    std::string Issue(web::http::http_request request, Callback callback, bool bWait);

    std::unique_ptr<web::http::client::http_client> m_pHttpClient;  // null until a base address is accepted
    web::http::client::http_client_config m_config;
    std::unique_ptr<pplx::cancellation_token_source> m_pTokenSource;
    std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> m_spGone;
};

}  // namespace ombrix::webservices
