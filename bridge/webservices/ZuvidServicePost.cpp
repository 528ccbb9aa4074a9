#include "bridge/webservices/CZuvidServicePost.h"

#include <algorithm>
#include <cctype>

#include "bridge/webservices/COmbrixBaseSettings.h"
#include "platform/base/OmbrixAddressText.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/logging/OmbrixLog.h"
#include "session/factory/IOmbrixHelpers.h"
#include "session/webservices/IOmbrixHTTPClient.h"
#include "session/webservices/OmbrixCpprest.h"
#include "session/webservices/OmbrixHTTPResponse.h"

using ombrix::factory::IOmbrixHelpers;

using namespace ombrix::webservices;

using ombrix::messages::IOmbrixStorage;

namespace ombrix::bridge::webservices {

namespace {

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// The services address the requests may go to: https, or plain http that
// never leaves this machine.
bool IsAcceptedAddress(const ombrix::wstring& strAddress)
{
    try {
        const std::string text = ombrix::platform::base::Utf16ToUtf8(strAddress);
        if (text.empty() || !web::uri::validate(text)) {
            return false;
        }
        const web::uri address(text);
        const std::string scheme = LowerCase(address.scheme());
        const std::string host = LowerCase(address.host());
        if (host.empty() || !address.user_info().empty()) {
            return false;
        }
        return scheme == "https" || (scheme == "http" && IsLoopbackHost(host));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

COmbrixBaseSettings::~COmbrixBaseSettings() = default;

ombrix::wstring COmbrixBaseSettings::GetAuthenticationName() const
{
    return {};
}

ombrix::wstring COmbrixBaseSettings::GetAuthenticationEmail() const
{
    return {};
}

ombrix::wstring COmbrixBaseSettings::GetAccessToken() const
{
    return {};
}

CZuvidServicePost::CZuvidServicePost(ombrix::WindowHandle, const std::shared_ptr<IOmbrixHelpers>& spHelpers,
                                     const std::shared_ptr<COmbrixBaseSettings>& spSettings,
                                     const ombrix::wstring& strPath)
    : m_spHelpers(spHelpers), m_spSettings(spSettings), m_strPath(strPath)
{
}

CZuvidServicePost::~CZuvidServicePost()
{
    CancelRequests();
}

std::shared_ptr<COmbrixBaseSettings> CZuvidServicePost::GetSettings() const
{
    return m_spSettings;
}

void CZuvidServicePost::CancelRequests()
{
    try {
        std::shared_ptr<IOmbrixHTTPClient> spClient;
        {
            std::lock_guard<std::mutex> lock(m_clientLock);
            spClient = std::move(m_spClient);
        }
        // The client's end waits for the handlers still running.
        spClient.reset();
    }
    OMBRIX_CATCH_ALL()
}

bool CZuvidServicePost::DoPost(const Parameters& params)
{
    try {
        if (!m_spSettings || !m_spHelpers) {
            OMBRIX_LOG(3, "CZuvidServicePost::DoPost - no settings or helpers");
            HandleResponseError(eHTTPResultError, kResultRequestFailed, 0);
            return false;
        }
        const ombrix::wstring strAddress = m_spSettings->GetServicesAddress();
        if (!IsAcceptedAddress(strAddress)) {
            // Shown without the user name and password it may hold, which
            // are one reason to refuse it.
            OMBRIX_LOG(3, "CZuvidServicePost::DoPost - the services address is refused ["
                              << ombrix::platform::logging::LoggedText(
                                     ombrix::platform::base::WithoutUserInfo(ombrix::platform::base::Utf16ToUtf8(
                                         ombrix::platform::base::ReplaceIllFormedUtf16(strAddress))))
                              << "]: only https, or http to this machine, without user information");
            HandleResponseError(eHTTPResultError, kResultAddressRefused, 0);
            return false;
        }
        const ombrix::wstring strProxy = m_spSettings->GetProxy();
        std::shared_ptr<IOmbrixHTTPClient> spClient;
        std::shared_ptr<IOmbrixHTTPClient> spReplaced;
        {
            std::lock_guard<std::mutex> lock(m_clientLock);
            if (!m_spClient || m_strClientAddress != strAddress || m_strClientProxy != strProxy) {
                spReplaced = std::move(m_spClient);
                m_spClient = m_spHelpers->CreateHTTPClient(strAddress, strProxy);
                m_strClientAddress = strAddress;
                m_strClientProxy = strProxy;
            }
            spClient = m_spClient;
        }
        spReplaced.reset();
        if (!spClient) {
            OMBRIX_LOG(3, "CZuvidServicePost::DoPost - no HTTP client");
            HandleResponseError(eHTTPResultError, kResultRequestFailed, 0);
            return false;
        }
        const std::string strRequestId = spClient->Post(
            m_strPath, params, [this](std::shared_ptr<IOmbrixHTTPResponse> spResponse) { OnResponse(spResponse); },
            IOmbrixHTTPClient::kContentFormEncoded, false);
        if (strRequestId.empty()) {
            OMBRIX_LOG(3, "CZuvidServicePost::DoPost - the request could not be made");
            HandleResponseError(eHTTPResultError, kResultRequestFailed, 0);
            return false;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CZuvidServicePost::OnResponse(const std::shared_ptr<IOmbrixHTTPResponse>& spResponse)
{
    try {
        if (!spResponse) {
            HandleResponseError(eHTTPResultError, kResultRequestFailed, 0);
            return;
        }
        const std::int32_t nKind = spResponse->GetResult();
        const std::uint16_t nStatus = spResponse->GetStatusCode();
        if (nKind == eHTTPResultSuccess) {
            std::shared_ptr<IOmbrixStorage> spDocument;
            if (spResponse->GetJsonBody(spDocument) && spDocument) {
                HandleResponseSuccess(spDocument);
            } else {
                HandleResponseError(static_cast<std::uint32_t>(nKind), kResultMalformedResponse, nStatus);
            }
            return;
        }
        std::uint32_t nResult = kResultRequestFailed;
        if (nKind == eHTTPResultHttpError) {
            nResult = kResultTransportFailed;
        } else if (nKind == eHTTPResultStatusError) {
            nResult = (nStatus == 401 || nStatus == 403) ? kResultUnauthorized
                      : nStatus == 429                   ? kResultTooManyRequests
                                                         : kResultStatusRefused;
        }
        OMBRIX_LOG(2, "CZuvidServicePost::OnResponse - request failed [result " << nResult << ", status " << nStatus
                                                                                 << "]");
        HandleResponseError(static_cast<std::uint32_t>(nKind), nResult, nStatus);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::bridge::webservices
