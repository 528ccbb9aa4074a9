#pragma once
// Turns usage events into measurement-protocol hits and posts them. The
// configuration is parsed, checked and encoded once, at construction; after
// that no member changes, so hits from several threads share the object
// without a lock. Every send chain holds a shared pointer to it, and its
// destructor tells the tracker through the shared release signal.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "session/webservices/OmbrixAppTracker.h"
#include "session/webservices/OmbrixCpprest.h"
#include "session/webservices/OmbrixHTTPSupport.h"
#include "session/webservices/OmbrixReleaseSignal.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::webservices {

// Carries why a hit was refused, or the reason phrase of a status other than
// 200, inside a failed result.
class response_exception : public std::exception {
public:
    explicit response_exception(std::string strMessage) : m_strMessage(std::move(strMessage)) {}
    ~response_exception() override = default;
    const char* what() const noexcept override { return m_strMessage.c_str(); }

private:
    std::string m_strMessage;
};

class CAppTrackerImpl : public std::enable_shared_from_this<CAppTrackerImpl> {
public:
    // The client id of a configuration that names none.
    static constexpr const char* kFixedClientId = "13131313-1313-1313-1313-131313131313";

    // strConfig: a JSON document of flat string values, UTF-8.
    CAppTrackerImpl(const std::string& strConfig, std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> spReleased,
                    std::chrono::milliseconds timeout = ombrix::webservices::kDefaultRequestTimeout,
                    AppTrackerStatusWriter fnStatusLine = WriteStatusToStandardOutput);
    ~CAppTrackerImpl();

    CAppTrackerImpl(const CAppTrackerImpl&) = delete;
    CAppTrackerImpl& operator=(const CAppTrackerImpl&) = delete;

    // Completes with true when the endpoint answered 200, with false when the
    // send failed (logged); fails with a response_exception when the hit was
    // refused before sending. A value of 0 is left out of the hit.
    pplx::task<bool> RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                                    const ombrix::wstring& strLabel, int nValue);

    bool HasClient() const { return m_pHttpClient != nullptr; }

private:
    // Makes the client when the configuration passes its checks.
    void DoConfig(const std::string& strConfig, std::chrono::milliseconds timeout);
    bool ValidateParams_Config(const web::json::value& config);
    bool ValidateParams_Event(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                              const ombrix::wstring& strLabel);
    // The encoded length plus one; 0 when the value cannot be encoded.
    std::uint32_t GetEncodedLength(const std::string& strValue);
    std::uint32_t GetEncodedLength(const ombrix::wstring& strValue);
    pplx::task<bool> SendHttpRequest(const std::string& strBody);

    std::unique_ptr<web::http::client::http_client> m_pHttpClient;  // null when the configuration was refused
    std::string m_strRequestUri;
    std::string m_strQuery;  // the fixed part of every hit
    std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> m_spReleased;
    AppTrackerStatusWriter m_fnStatusLine;  // never empty
};

}  // namespace ombrix::webservices
