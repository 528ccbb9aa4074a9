#include "session/webservices/OmbrixHTTPClientImpl.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "session/messages/COmbrixJsonStorage.h"
#include "session/webservices/OmbrixHTTPSupport.h"
#include "platform/logging/OmbrixLog.h"
#include "common/OmbrixUtilsHelpers.h"

using ombrix::platform::logging::log_severity_debug;
using ombrix::platform::logging::log_severity_error;
using ombrix::platform::logging::log_severity_info;

namespace ombrix::webservices {

using ombrix::messages::COmbrixJsonStorage;

using web::http::http_request;
using web::http::http_response;

namespace {

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

void Notify(const IOmbrixHTTPClient::Callback& callback, std::shared_ptr<IOmbrixHTTPResponse> spResponse)
{
    if (callback) {
        callback(std::move(spResponse));
    }
}

// The last continuation of every request: it hands the response (or the
// failure) to the callback and swallows every exception, a throwing callback
// included, so the request's task never carries a failure that nobody reads.
bool Deliver(const pplx::task<std::shared_ptr<COmbrixResponse>>& previous, const IOmbrixHTTPClient::Callback& callback,
             const pplx::cancellation_token& token)
{
    try {
        std::shared_ptr<COmbrixResponse> spResponse;
        try {
            spResponse = previous.get();
        } catch (const pplx::task_canceled& e) {
            OMBRIX_LOG(log_severity_info,
                       "COmbrixHTTPClientImpl::SentHTTPRequest failed with task cancelled exception " << e.what());
            return false;
        } catch (const web::http::http_exception& e) {
            const std::error_code& code = e.error_code();
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SentHTTPRequest failed with HTTP exception "
                                               << code.category().name() << ":" << code.value() << " " << e.what());
            if (code != std::errc::operation_canceled && !token.is_canceled()) {
                Notify(callback, std::make_shared<COmbrixResponse>(eHTTPResultHttpError));
            }
            return false;
        } catch (const std::exception& e) {
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SentHTTPRequest failed with exception " << e.what());
            if (!token.is_canceled()) {
                Notify(callback, std::make_shared<COmbrixResponse>(eHTTPResultError));
            }
            return false;
        }
        // Cancelled while its body was read: it ends as one cancelled before
        // its response came.
        if (token.is_canceled()) {
            OMBRIX_LOG(log_severity_info, "COmbrixHTTPClientImpl::SentHTTPRequest failed with task cancelled exception");
            return false;
        }
        try {
            Notify(callback, spResponse);
            return true;
        } catch (const std::exception& e) {
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SentHTTPRequest failed with exception " << e.what());
            Notify(callback, std::make_shared<COmbrixResponse>(eHTTPResultError));
        }
    }
    OMBRIX_CATCH_ALL()
    return false;
}

}  // namespace

COmbrixHTTPClientImpl::COmbrixHTTPClientImpl(const ombrix::wstring& strBaseUri, const ombrix::wstring& strProxy,
                                             std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> spGone,
                                             std::chrono::milliseconds timeout)
    : m_spGone(std::move(spGone))
{
    try {
        m_config =
            ombrix::webservices::ClientConfig(web::http::client::web_proxy(web::http::client::web_proxy::disabled), timeout);
        // A proxy text that makes no address ends construction here, before
        // any client is made; the time-out is already in place.
        m_config.set_proxy(ombrix::webservices::ProxyFromText(ombrix::webservices::ToUtf8(strProxy)));
        SetBaseUri(strBaseUri, false);
    }
    OMBRIX_CATCH_ALL()
}

COmbrixHTTPClientImpl::~COmbrixHTTPClientImpl()
{
    try {
        m_pHttpClient.reset();
        m_pTokenSource.reset();
    }
    OMBRIX_CATCH_ALL()
    if (m_spGone) {
        m_spGone->Release();
    }
}

void COmbrixHTTPClientImpl::SetBaseUri(const ombrix::wstring& strBaseUri, bool bCancelPending)
{
    try {
        if (m_pTokenSource && bCancelPending) {
            m_pTokenSource->cancel();
        }
        m_pTokenSource = std::make_unique<pplx::cancellation_token_source>();

        const std::string encoded =
            web::uri::encode_uri(ombrix::webservices::ToUtf8(strBaseUri), web::uri::components::full_uri);
        if (!web::uri::validate(encoded)) {
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SetBaseUri - failed to encode uri");
            return;
        }
        m_pHttpClient.reset();
        try {
            m_pHttpClient = std::make_unique<web::http::client::http_client>(web::uri(encoded), m_config);
        } catch (const std::invalid_argument& e) {
            OMBRIX_LOG(log_severity_error,
                       "COmbrixHTTPClientImpl::SetBaseUri- invalid argument for reset: " << e.what());
        }
    }
    OMBRIX_CATCH_ALL()
}

std::string COmbrixHTTPClientImpl::Get(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                                       bool bWait)
{
    return SendWithQuery(web::http::methods::GET, strPath, params, std::move(callback), bWait);
}

std::string COmbrixHTTPClientImpl::Post(const ombrix::wstring& strPath, const Parameters& params, Callback callback,
                                        std::int32_t nContentKind, bool bWait)
{
    return SendWithBody(web::http::methods::POST, strPath, params, std::move(callback), nContentKind, bWait);
}

std::string COmbrixHTTPClientImpl::SendWithQuery(const web::http::method& method, const ombrix::wstring& strPath,
                                                 const Parameters& params, Callback callback, bool bWait)
{
    try {
        http_request request(method);
        SetupRequestUri(strPath, params, request);
        return Issue(std::move(request), std::move(callback), bWait);
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string COmbrixHTTPClientImpl::SendWithBody(const web::http::method& method, const ombrix::wstring& strPath,
                                                const Parameters& params, Callback callback, std::int32_t nContentKind,
                                                bool bWait)
{
    try {
        http_request request(method);
        std::string body;
        if (nContentKind == IOmbrixHTTPClient::kContentFormEncoded) {
            request.headers().set_content_type("application/x-www-form-urlencoded");
            body = JoinParameters(params);
        }
        request.set_body(std::move(body));
        SetupRequestUri(strPath, Parameters(), request);
        return Issue(std::move(request), std::move(callback), bWait);
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string COmbrixHTTPClientImpl::Issue(http_request request, Callback callback, bool bWait)
{
    std::string requestId;
    pplx::task<bool> done = SentHTTPRequest(std::move(request), requestId, std::move(callback));
    if (bWait) {
        done.wait();
    }
    return requestId;
}

void COmbrixHTTPClientImpl::CancelRequests()
{
    try {
        if (m_pTokenSource) {
            m_pTokenSource->cancel();
        }
    }
    OMBRIX_CATCH_ALL()
}

pplx::task<bool> COmbrixHTTPClientImpl::SentHTTPRequest(http_request request, std::string& strRequestId,
                                                        Callback callback)
{
    try {
        auto self = shared_from_this();
        const pplx::cancellation_token token =
            m_pTokenSource ? m_pTokenSource->get_token() : pplx::cancellation_token::none();
        strRequestId = ombrix::common::CreateGuidString();
        if (!m_pHttpClient) {
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SentHTTPRequest - null http_client");
            return pplx::task_from_result(false);
        }
        const std::string requestId = strRequestId;
        // The first continuation takes the token, so a request cancelled before
        // its response is typed never reaches the callback; the second takes
        // none and so always runs, which observes every failure.
        return m_pHttpClient->request(request, token)
            .then(
                [self, token, requestId](http_response response) {
                    if (token.is_canceled()) {
                        pplx::cancel_current_task();
                    }
                    auto spResponse = std::make_shared<COmbrixResponse>(eHTTPResultNone);
                    spResponse->SetRequestId(requestId);
                    spResponse->SetStatusCode(response.status_code());
                    if (response.status_code() >= 200 && response.status_code() <= 299) {
                        spResponse->SetResult(eHTTPResultSuccess);
                    } else {
                        spResponse->SetResult(eHTTPResultStatusError);
                        OMBRIX_LOG(log_severity_debug,
                                   "COmbrixHTTPClientImpl::SentHTTPRequest - " << response.reason_phrase());
                    }
                    return SetResponseBody(response, spResponse);
                },
                token)
            .then([self, callback, token](pplx::task<std::shared_ptr<COmbrixResponse>> previous) {
                return Deliver(previous, callback, token);
            });
    }
    OMBRIX_CATCH_ALL(return pplx::task_from_result(false);)
}

void COmbrixHTTPClientImpl::SetupRequestUri(const ombrix::wstring& strPath, const Parameters& params,
                                            http_request& request)
{
    try {
        std::string target = web::uri::encode_uri(ombrix::webservices::ToUtf8(strPath), web::uri::components::full_uri);
        const std::string query = JoinParameters(params);
        if (!query.empty()) {
            target += "?" + query;
        }
        if (target.empty()) {
            return;
        }
        if (!web::uri::validate(target)) {
            OMBRIX_LOG(log_severity_error, "COmbrixHTTPClientImpl::SetupRequestUri - failed to encode uri");
            return;
        }
        request.set_request_uri(web::uri(target));
    }
    OMBRIX_CATCH_ALL()
}

std::string COmbrixHTTPClientImpl::JoinParameters(const Parameters& params)
{
    try {
        std::string joined;
        for (const auto& param : params) {
            if (!joined.empty()) {
                joined += '&';
            }
            joined += web::uri::encode_data_string(ombrix::webservices::ToUtf8(param.first));
            joined += '=';
            joined += web::uri::encode_data_string(ombrix::webservices::ToUtf8(param.second));
        }
        return joined;
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

pplx::task<std::shared_ptr<COmbrixResponse>> COmbrixHTTPClientImpl::SetResponseBody(
    http_response& response, const std::shared_ptr<COmbrixResponse>& spResponse)
{
    // Every step continues the body's own task: a continuation that waited on
    // a body would hold one of the library's threads, which also read the
    // bodies, and enough stalled bodies would leave none to read with.
    const std::string contentType = LowerCase(response.headers().content_type());
    if (Contains(contentType, "text/html")) {
        return response.extract_utf16string().then([spResponse](ombrix::wstring text) {
            spResponse->SetTextBody(std::make_shared<ombrix::wstring>(std::move(text)));
            return spResponse;
        });
    }
    if (Contains(contentType, "image/png") || Contains(contentType, "image/vnd.microsoft.icon")) {
        return response.extract_vector().then([spResponse](std::vector<unsigned char> bytes) {
            spResponse->SetBinaryBody(std::make_shared<std::vector<unsigned char>>(std::move(bytes)));
            return spResponse;
        });
    }
    if (Contains(contentType, "application/json")) {
        return response.extract_utf8string().then([spResponse](const std::string& text) {
            auto spStorage = std::make_shared<COmbrixJsonStorage>();
            spStorage->LoadFromString(text);
            spResponse->SetJsonBody(spStorage);
            return spResponse;
        });
    }
    // Nothing is read from this body, but the request is done only once all
    // of it has arrived: a body cut short is a failure, and no work of the
    // library's on this response outlives the callback.
    return response.content_ready().then([spResponse](const http_response&) { return spResponse; });
}

}  // namespace ombrix::webservices
