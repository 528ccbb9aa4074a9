#include "bridge/CZuvidServiceRetrieveClass.h"

#include "bridge/IStudentBridge.h"
#include "bridge/webservices/COmbrixBaseSettings.h"
#include "platform/logging/OmbrixLog.h"
#include "session/messages/IOmbrixStorage.h"

using ombrix::factory::IOmbrixHelpers;
using ombrix::bridge::webservices::COmbrixBaseSettings;
using ombrix::bridge::webservices::CZuvidServicePost;

using ombrix::messages::IOmbrixStorage;

namespace ombrix::bridge {

namespace {

const ombrix::wstring kActiveClassPath = u"/discovery/studentapi/activeclass";

std::shared_ptr<IOmbrixHelpers> HelpersOf(const std::shared_ptr<IStudentBridge>& spBridge)
{
    return spBridge ? spBridge->GetOmbrixHelpers() : nullptr;
}

}  // namespace

CZuvidServiceRetrieveClass::CZuvidServiceRetrieveClass(ombrix::WindowHandle hWnd,
                                                       const std::shared_ptr<IStudentBridge>& spBridge,
                                                       const std::shared_ptr<COmbrixBaseSettings>& spSettings)
    : CZuvidServicePost(hWnd, HelpersOf(spBridge), spSettings, kActiveClassPath)
{
}

CZuvidServiceRetrieveClass::~CZuvidServiceRetrieveClass()
{
    // No answer may reach this object once it is going.
    CancelRequests();
}

void CZuvidServiceRetrieveClass::SetSubsriber(std::shared_ptr<IActiveClassSubscriber> spSubscriber)
{
    std::lock_guard<std::mutex> lock(m_subscriberLock);
    m_wpSubscriber = spSubscriber;
}

bool CZuvidServiceRetrieveClass::DoPost()
{
    try {
        const std::shared_ptr<COmbrixBaseSettings> spSettings = GetSettings();
        if (!spSettings) {
            OMBRIX_LOG(3, "CZuvidServiceRetrieveClass::DoPost - null settings object");
            return false;
        }
        const Parameters params = {
            {u"token", spSettings->GetAccessToken()},
            {u"client", spSettings->GetAppVersion()},
        };
        return CZuvidServicePost::DoPost(params);
    }
    OMBRIX_CATCH_ALL(return false;)
}

void CZuvidServiceRetrieveClass::HandleResponseError(std::uint32_t, std::uint32_t nResult, std::uint32_t)
{
    try {
        std::shared_ptr<IActiveClassSubscriber> spSubscriber;
        {
            std::lock_guard<std::mutex> lock(m_subscriberLock);
            spSubscriber = m_wpSubscriber.lock();
        }
        if (!spSubscriber) {
            OMBRIX_LOG(2, "CZuvidServiceRetrieveClass::HandleResponseError - subscriber not set");
            return;
        }
        spSubscriber->PollingFinished(std::string(), nResult);
    }
    OMBRIX_CATCH_ALL()
}

void CZuvidServiceRetrieveClass::HandleResponseSuccess(std::shared_ptr<IOmbrixStorage> spResponse)
{
    try {
        std::string strHost;
        if (spResponse && spResponse->HasKey("dataConnectionHost")) {
            spResponse->GetString("dataConnectionHost", strHost);
        }
        std::shared_ptr<IActiveClassSubscriber> spSubscriber;
        {
            std::lock_guard<std::mutex> lock(m_subscriberLock);
            spSubscriber = m_wpSubscriber.lock();
        }
        if (!spSubscriber) {
            OMBRIX_LOG(2, "CZuvidServiceRetrieveClass::HandleResponseSuccess - subscriber not set");
            return;
        }
        spSubscriber->PollingFinished(strHost, 0);
    }
    OMBRIX_CATCH_ALL()
}

}  // namespace ombrix::bridge
