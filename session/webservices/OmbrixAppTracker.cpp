#include "session/webservices/OmbrixAppTracker.h"

#include "session/messages/COmbrixJsonStorage.h"
#include "session/webservices/OmbrixAppTrackerImpl.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::contracts::IStudentDataRequest;
using ombrix::platform::logging::log_severity_debug;
using ombrix::platform::logging::log_severity_error;

namespace ombrix::webservices {

using ombrix::messages::COmbrixJsonStorage;

namespace {

constexpr std::size_t kMaxScreenResolution = 19;

// The caller never reads a hit's result; reading it here keeps a refused hit,
// whose result already carries its failure, from ending the process.
void ObserveQuietly(const pplx::task<bool>& hit)
{
    const auto take = [](const pplx::task<bool>& done) {
        try {
            done.get();
        } catch (...) {
            // A refused or failed hit is lost by design.
        }
    };
    if (hit.is_done()) {
        take(hit);
    } else {
        hit.then([take](pplx::task<bool> done) { take(done); });
    }
}

}  // namespace

CAppTrackerSettings::CAppTrackerSettings()
    : strServerUri(OMBRIX_ANALYTICS_SERVER_URI),
      timeout(ombrix::webservices::kDefaultRequestTimeout),
      fnStatusLine(WriteStatusToStandardOutput)
{
}

CAppTracker::CAppTracker(const std::shared_ptr<IStudentDataRequest>& spDataRequest, const CAppTrackerSettings& settings)
    : m_spImplReleased(std::make_shared<ombrix::webservices::COmbrixReleaseSignal>()), m_wpDataRequest(spDataRequest)
{
    try {
        InitAnalytics(settings);
    }
    OMBRIX_CATCH_ALL()
}

CAppTracker::~CAppTracker()
{
    try {
        if (m_spImpl) {
            m_spImpl.reset();
            m_spImplReleased->Wait();
        }
    }
    OMBRIX_CATCH_ALL()
}

bool CAppTracker::AreAnalyticsEnabled()
{
    try {
        const auto spDataRequest = m_wpDataRequest.lock();
        if (!spDataRequest) {
            OMBRIX_LOG(log_severity_error, "CAppTracker::AreAnalyticsEnabled - invalid data request");
            return false;
        }
        return spDataRequest->AreAnalyticsEnabled();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CAppTracker::RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                                 const ombrix::wstring& strLabel, int nValue)
{
    try {
        if (m_bNoTrackingId || !AreAnalyticsEnabled()) {
            return true;
        }
        if (!m_spImpl) {
            OMBRIX_LOG(log_severity_error, "CAppTracker::RecordHitEvent - null tracker impl");
            return false;
        }
        ObserveQuietly(m_spImpl->RecordHitEvent(strCategory, strAction, strLabel, nValue));
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CAppTracker::InitAnalytics(const CAppTrackerSettings& settings)
{
    try {
        if (!AreAnalyticsEnabled()) {
            return;
        }
        const auto spData = m_wpDataRequest.lock();
        if (!spData) {
            OMBRIX_LOG(log_severity_error, "AppTracker::InitAnalytics - invalid data request");
            return;
        }
        const std::string appVersion = spData->GetAppVersion();
        const std::string appName = spData->GetAppName();
        const std::string language = spData->GetLanguage();
        const std::string clientId = spData->GetAnalyticsClientId();
        // The document is UTF-8 throughout: the name is transcoded, not cut to
        // bytes, so it reaches the endpoint encoded once.
        const std::string osName = ombrix::platform::base::Utf16ToUtf8(spData->GetOSName());
        const std::string osVersion = spData->GetOSVersion();
        const std::string deviceName = spData->GetDeviceName();
        std::string screenResolution = spData->GetScreenResolution();
        if (screenResolution.size() > kMaxScreenResolution) {
            screenResolution.resize(kMaxScreenResolution);
        }
        const std::string trackingId = spData->GetAnalyticsTrackingId();
        if (trackingId.empty()) {
            // The build sets no analytics property unless asked: nothing to
            // report to, which is the usual case and no fault.
            m_bNoTrackingId = true;
            OMBRIX_LOG(log_severity_debug,
                       "CAppTracker::InitAnalytics - no tracking id is set: no usage hits are sent");
            return;
        }
        const ombrix::wstring proxy = spData->GetProxy();

        COmbrixJsonStorage document;
        bool bBuilt = document.SetString("serverUri", settings.strServerUri);
        bBuilt = document.SetString("requestUri", "/collect") && bBuilt;
        bBuilt = document.SetString("protocolVersion", "1") && bBuilt;
        bBuilt = document.SetString("trackingId", trackingId) && bBuilt;
        if (!clientId.empty()) {
            bBuilt = document.SetString("clientId", clientId) && bBuilt;
        }
        bBuilt = document.SetString("appName", appName) && bBuilt;
        bBuilt = document.SetString("appVer", appVersion) && bBuilt;
        bBuilt = document.SetString("userLanguage", language) && bBuilt;
        bBuilt = document.SetString("osName", osName) && bBuilt;
        bBuilt = document.SetString("osVersion", osVersion) && bBuilt;
        bBuilt = document.SetString("deviceName", deviceName) && bBuilt;
        bBuilt = document.SetString("screenResolution", screenResolution) && bBuilt;
        if (!proxy.empty()) {
            bBuilt = document.SetWString("proxy", proxy) && bBuilt;
        }
        std::string text;
        bBuilt = document.SaveToString(text) && bBuilt;

        if (!bBuilt) {
            OMBRIX_LOG(log_severity_error, "CTeacherManager::InitGoogleAnalytics - failed to create JSON");
            return;
        }
        m_spImpl = std::make_shared<CAppTrackerImpl>(text, m_spImplReleased, settings.timeout, settings.fnStatusLine);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::webservices
