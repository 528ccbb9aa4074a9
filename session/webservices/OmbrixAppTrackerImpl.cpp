#include "session/webservices/OmbrixAppTrackerImpl.h"

#include <cstdio>

#include "platform/logging/OmbrixLog.h"

using ombrix::platform::logging::log_severity_error;

namespace ombrix::webservices {

using web::http::http_request;
using web::http::http_response;

namespace {

std::string Encoded(const std::string& strUtf8)
{
    return web::uri::encode_data_string(strUtf8);
}

std::string Encoded(const ombrix::wstring& strValue)
{
    return Encoded(ombrix::webservices::ToUtf8(strValue));
}

std::string StatusLine(unsigned status)
{
    return "Server returned status code " + std::to_string(status) + ".\n";
}

template <class T>
pplx::task<T> Refused(const char* text)
{
    return pplx::task_from_exception<T>(response_exception(text));
}

// The configuration keys with their tests, in the order they are checked.
struct ConfigLimit {
    const char* key;
    bool bNotEmpty;             // only non-empty is asked
    std::uint32_t nMaxEncoded;  // otherwise: at most this many encoded characters
};

constexpr ConfigLimit kConfigLimits[] = {
    {"serverUri", true, 0},     {"requestUri", true, 0},         {"trackingId", true, 0}, {"appName", false, 99},
    {"appVer", false, 99},      {"userLanguage", false, 19},     {"osName", false, 149},  {"osVersion", false, 149},
    {"deviceName", false, 149}, {"screenResolution", false, 19},
};

// The keys written only when present, with their keys on the wire.
constexpr std::pair<const char*, const char*> kOptionalPairs[] = {
    {"appVer", "av="},     {"userLanguage", "ul="}, {"osName", "cd1="},
    {"osVersion", "cd2="}, {"deviceName", "cd3="},  {"screenResolution", "sr="},
};

}  // namespace

// Kept on standard output, not in the log, as the operators expect it there.
void WriteStatusToStandardOutput(const std::string& strLine)
{
    std::fputs(strLine.c_str(), stdout);
    std::fflush(stdout);
}

CAppTrackerImpl::CAppTrackerImpl(const std::string& strConfig, std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> spReleased,
                                 std::chrono::milliseconds timeout, AppTrackerStatusWriter fnStatusLine)
    : m_spReleased(std::move(spReleased)),
      m_fnStatusLine(fnStatusLine ? std::move(fnStatusLine) : AppTrackerStatusWriter(WriteStatusToStandardOutput))
{
    DoConfig(strConfig, timeout);
}

CAppTrackerImpl::~CAppTrackerImpl()
{
    try {
        m_pHttpClient.reset();
    }
    OMBRIX_CATCH_ALL()
    if (m_spReleased) {
        m_spReleased->Release();
    }
}

void CAppTrackerImpl::DoConfig(const std::string& strConfig, std::chrono::milliseconds timeout)
{
    try {
        const web::json::value config = web::json::value::parse(strConfig);
        if (!ValidateParams_Config(config)) {
            return;
        }
        m_strRequestUri = config.at("requestUri").as_string();

        std::string query = "v=" + Encoded(config.at("protocolVersion").as_string());
        query += "&tid=" + Encoded(config.at("trackingId").as_string());
        if (config.has_field("clientId")) {
            query += "&cid=" + Encoded(config.at("clientId").as_string());
        } else {
            query += "&cid=" + Encoded(std::string(kFixedClientId));
            OMBRIX_LOG(log_severity_error, "CAppTrackerImpl::DoConfig - There is not client ID key");
        }
        query += "&an=" + Encoded(config.at("appName").as_string());
        for (const auto& pair : kOptionalPairs) {
            if (config.has_field(pair.first)) {
                query += std::string("&") + pair.second + Encoded(config.at(pair.first).as_string());
            }
        }
        m_strQuery = query;

        web::http::client::web_proxy proxy(web::http::client::web_proxy::disabled);
        if (config.has_field("proxy")) {
            proxy = ombrix::webservices::ProxyFromText(config.at("proxy").as_string());
        }
        m_pHttpClient = std::make_unique<web::http::client::http_client>(web::uri(config.at("serverUri").as_string()),
                                                                         ombrix::webservices::ClientConfig(proxy, timeout));
    }
    OMBRIX_CATCH_ALL()
}

bool CAppTrackerImpl::ValidateParams_Config(const web::json::value& config)
{
    try {
        bool bValid = true;
        for (const auto& limit : kConfigLimits) {
            bool bPasses = config.has_field(limit.key);
            if (bPasses) {
                const std::string& value = config.at(limit.key).as_string();
                bPasses = limit.bNotEmpty ? !value.empty() : GetEncodedLength(value) - 1 <= limit.nMaxEncoded;
            }
            if (!bPasses) {
                OMBRIX_LOG(log_severity_error, "AppTrackerImpl::ValidateParams_Config failed for field " << limit.key);
                bValid = false;
            }
        }
        return bValid;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CAppTrackerImpl::ValidateParams_Event(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                                           const ombrix::wstring& strLabel)
{
    try {
        const std::uint32_t category = GetEncodedLength(strCategory);
        const std::uint32_t action = GetEncodedLength(strAction);
        return category >= 1 && category <= 150 && action >= 1 && action <= 500 && GetEncodedLength(strLabel) <= 500;
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::uint32_t CAppTrackerImpl::GetEncodedLength(const std::string& strValue)
{
    try {
        return static_cast<std::uint32_t>(Encoded(strValue).size() + 1);
    }
    OMBRIX_CATCH_ALL(return 0;)
}

std::uint32_t CAppTrackerImpl::GetEncodedLength(const ombrix::wstring& strValue)
{
    try {
        return GetEncodedLength(ombrix::webservices::ToUtf8(strValue));
    }
    OMBRIX_CATCH_ALL(return 0;)
}

pplx::task<bool> CAppTrackerImpl::RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                                                 const ombrix::wstring& strLabel, int nValue)
{
    try {
        if (!m_pHttpClient) {
            return Refused<bool>("AppTrackerImpl::RecordHitEvent invalid http client");
        }
        if (!ValidateParams_Event(strCategory, strAction, strLabel)) {
            return Refused<bool>("AppTrackerImpl::RecordHitEvent invalid params");
        }
        std::string hit = m_strQuery + "&t=event";
        hit += "&ec=" + Encoded(strCategory);
        hit += "&ea=" + Encoded(strAction);
        if (!strLabel.empty()) {
            hit += "&el=" + Encoded(strLabel);
        }
        if (nValue != 0) {
            hit += "&ev=" + std::to_string(static_cast<std::uint32_t>(nValue));
        }
        return SendHttpRequest(hit);
    }
    OMBRIX_CATCH_ALL(return Refused<bool>("AppTrackerImpl::RecordHitEvent exception thrown");)
}

pplx::task<bool> CAppTrackerImpl::SendHttpRequest(const std::string& strBody)
{
    try {
        auto self = shared_from_this();
        return pplx::create_task([self, strBody] {
                   http_request request(web::http::methods::POST);
                   request.set_request_uri(web::uri(self->m_strRequestUri));
                   request.set_body(strBody, "text/plain; charset=utf-8");
                   return self->m_pHttpClient->request(request);
               })
            .then([self](http_response response) {
                self->m_fnStatusLine(StatusLine(response.status_code()));
                // The whole answer, so that no work of the library's on it
                // outlives the hit; continued from, never waited for, as a
                // wait would hold one of the threads that read the bodies.
                return response.content_ready();
            })
            .then([self](http_response response) {
                if (response.status_code() != web::http::status_codes::OK) {
                    throw response_exception(response.reason_phrase());
                }
                return true;
            })
            // Takes every outcome, so the task handed back never carries a
            // failure.
            .then([self](pplx::task<bool> checked) {
                try {
                    try {
                        return checked.get();
                    } catch (const web::http::http_exception& e) {
                        OMBRIX_LOG(log_severity_error,
                                   "AppTrackerImpl::SendHttpRequest failed with HTTP exception " << e.what());
                    } catch (const std::exception& e) {
                        OMBRIX_LOG(log_severity_error,
                                   "AppTrackerImpl::SendHttpRequest failed with exception " << e.what());
                    }
                }
                OMBRIX_CATCH_ALL()
                return false;
            });
    }
    OMBRIX_CATCH_ALL(return Refused<bool>("AppTrackerImpl::SendHttpRequest exception thrown");)
}

}  // namespace ombrix::webservices
