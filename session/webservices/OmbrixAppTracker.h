#pragma once
// The usage-analytics tracker of the session layer. When the data provider has
// analytics on at construction, it reads the analytics values once and makes
// the hit sender; each later event goes to the hit sender only while the
// provider still has analytics on. Without a tracking id (the build's
// default) there is nothing to report to: no hit sender, and every event is
// dropped quietly. Hits are posted in the background and
// their outcome never reaches the caller. Destruction waits until the hit
// sender is gone, that is until the hits in flight have ended.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "session/contracts/IStudentDataRequest.h"
#include "session/webservices/OmbrixHTTPDefaults.h"
#include "session/webservices/OmbrixReleaseSignal.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::webservices {

class CAppTrackerImpl;

// Takes the line that tells the status of an answered hit, line end included.
using AppTrackerStatusWriter = std::function<void(const std::string&)>;
// Where that line goes unless the host says otherwise: standard output.
void WriteStatusToStandardOutput(const std::string& strLine);

struct CAppTrackerSettings {
    CAppTrackerSettings();  // the built-in endpoint, the default time-out, standard output

    std::string strServerUri;  // origin of the measurement-protocol endpoint
    std::chrono::milliseconds timeout;
    // A host whose standard output carries something else sends the line
    // elsewhere.
    AppTrackerStatusWriter fnStatusLine;
};

class CAppTracker {
public:
    explicit CAppTracker(const std::shared_ptr<ombrix::contracts::IStudentDataRequest>& spDataRequest,
                         const CAppTrackerSettings& settings = CAppTrackerSettings());
    virtual ~CAppTracker();

    CAppTracker(const CAppTracker&) = delete;
    CAppTracker& operator=(const CAppTracker&) = delete;

    // True when analytics are off or the hit was handed over; false when there
    // is no hit sender. May be called from any thread, never during
    // destruction.
    bool RecordHitEvent(const ombrix::wstring& strCategory, const ombrix::wstring& strAction,
                        const ombrix::wstring& strLabel, int nValue);
    // The provider's answer; false when the provider is gone.
    bool AreAnalyticsEnabled();

private:
    void InitAnalytics(const CAppTrackerSettings& settings);

    std::shared_ptr<CAppTrackerImpl> m_spImpl;  // written only by the constructor and the destructor
    bool m_bNoTrackingId = false;               // written only by the constructor
    std::shared_ptr<ombrix::webservices::COmbrixReleaseSignal> m_spImplReleased;
    std::weak_ptr<ombrix::contracts::IStudentDataRequest> m_wpDataRequest;
};

}  // namespace ombrix::webservices
