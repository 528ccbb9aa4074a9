#include "student_app/CStudentSettings.h"

#include <mutex>
#include <utility>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "settings/CStudentRegSettings.h"
#include "common/HashUtils.h"
#include "platform/network/OmbrixConnectivity.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/resources/OmbrixResourceChain.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "common/OmbrixUtilsHelpers.h"
#include "pipes/StudentPipeMessage.h"
#include "common/WMIHelperDisk.h"

using ombrix::common::CHashResult;
using ombrix::common::CHashUtils;
using ombrix::common::CWMIHelperDisk;
using ombrix::common::GetProxyInfo;
using ombrix::common::ProxyInfo;
using ombrix::pipes::CClientNamedPipe;
using ombrix::settings::CStudentRegSettings;
using ombrix::uikit::COmbrixWinApp;

namespace ombrix::student_app {

#ifndef OMBRIX_ANALYTICS_TRACKING_ID
#define OMBRIX_ANALYTICS_TRACKING_ID ""
#endif

namespace {

constexpr bool kMachineHive = true;
constexpr bool kUserHive = false;

// Two callers that both find no valid client id must not each make and keep
// one of their own: the second would report an id the store no longer holds.
std::mutex g_clientIdLock;

// One broker request over a pipe made for it; the caller names itself in the
// failure line.
bool SendToBroker(ombrix::pipes::StudentPipeMessage id, const std::vector<std::uint8_t>& payload, const char* pszCaller)
{
    CClientNamedPipe pipe(ombrix::pipes::kBrokerPipeName, nullptr, ombrix::pipes::kBufferSize,
                          ombrix::pipes::kBufferSize);
    std::uint32_t nReply = 0;
    const std::uint32_t nError = pipe.SendMessageW(static_cast<std::uint32_t>(id),
                                                   static_cast<std::uint32_t>(payload.size()), payload.data(), nReply);
    if (nError != 0 || nReply != 0) {
        OMBRIX_LOG(3, pszCaller << " - send pipe message failed with error " << nError
                                << " [remote error code = " << nReply << " ]");
        return false;
    }
    return true;
}

// The device id: SHA-1 of the fixed disks' serial numbers, in hex.
std::string DeviceId(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spInventory)
{
    ombrix::wstring serials;
    {
        auto pDisk =
            spInventory ? std::make_unique<CWMIHelperDisk>(std::move(spInventory)) : std::make_unique<CWMIHelperDisk>();
        pDisk->Initialize();
        if (!pDisk->GetSerialNumber(serials) || serials.empty()) {
            return std::string();
        }
    }
    CHashUtils hash;
    CHashResult digest;
    if (!hash.HashString(serials, digest)) {
        return std::string();
    }
    return ombrix::platform::base::NarrowString(digest.ToHexString());
}

}  // namespace

CStudentSettings::CStudentSettings() : CStudentSettings(nullptr) {}

CStudentSettings::CStudentSettings(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spInventory)
{
    try {
        m_strMachineId = DeviceId(std::move(spInventory));
        m_strUserName = ombrix::common::GetUserNameW();
        m_strMachineName = ombrix::common::GetMachineName();
        m_strOSName = ombrix::common::GetWindowsVersionName();
        m_strOSVersion = ombrix::platform::base::Utf16ToUtf8(ombrix::common::GetOSVersion());
        ombrix::wstring strVersion;
        int nBuild = 0;
        ombrix::common::GetAppVersionAndBuild(strVersion, &nBuild);
        m_strAppVersion = ombrix::platform::base::Utf16ToUtf8(strVersion);
        m_nAppBuild = static_cast<std::uint32_t>(nBuild);
        const CStudentRegSettings machine(kMachineHive);
        m_strLanguage = ombrix::platform::base::Utf16ToUtf8(machine.GetLanguage());
        m_strScreenResolution = ombrix::platform::base::Utf16ToUtf8(ombrix::common::GetMonitorsResolution());
        m_strDeviceName = "Computer";
        m_bAnalyticsEnabled = machine.AreAnalyticsEnabled();
    }
    OMBRIX_CATCH_ALL()
}

std::string CStudentSettings::GetAppName()
{
    ombrix::wstring strProduct;
    if (const COmbrixWinApp* pApp = COmbrixWinApp::GetApp()) {
        strProduct = pApp->LoadBrandedString(kProductNameString);
    } else {
        // Without a window there is no branding: the program's own name.
        ombrix::platform::resources::CResourceChain::Process().LoadString(kProductNameString, strProduct);
    }
    return (strProduct.empty() ? std::string(kProductName) : ombrix::platform::base::Utf16ToUtf8(strProduct)) +
           "Student";
}

std::string CStudentSettings::GetAnalyticsClientId()
{
    try {
        const std::lock_guard<std::mutex> lock(g_clientIdLock);
        const CStudentRegSettings user(kUserHive);
        const std::string strStored = ombrix::platform::base::Utf16ToUtf8(user.GetAnalyticsClientId());
        if (!strStored.empty() && ombrix::common::IsValidGuid(strStored)) {
            return strStored;
        }
        const std::string strNew = ombrix::common::CreateGuidString();
        if (strNew.empty() || !ombrix::common::IsValidGuid(strNew)) {
            OMBRIX_LOG(3, "CStudentSettings::GetAnalyticsClientId - could not generate client id");
            return std::string();
        }
        if (!user.SetAnalyticsClientId(ombrix::platform::base::Utf8ToUtf16(strNew))) {
            OMBRIX_LOG(3, "CStudentSettings::GetAnalyticsClientId - could not save client id");
            return std::string();
        }
        return strNew;
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

std::string CStudentSettings::GetAnalyticsTrackingId()
{
    return OMBRIX_ANALYTICS_TRACKING_ID;
}

ombrix::wstring CStudentSettings::GetProxy()
{
    try {
        ProxyInfo info;
        GetProxyInfo(info);
        if (!info.m_strProxy.empty()) {
            return info.m_strProxy;
        }
        return info.m_bAutoDetect ? u"auto" : ombrix::wstring();
    }
    OMBRIX_CATCH_ALL(return ombrix::wstring();)
}

std::uint16_t CStudentSettings::GetConnectorPort()
{
    return CStudentRegSettings(kMachineHive).GetConnectorPort();
}

std::uint16_t CStudentSettings::GetDiscoveryPort()
{
    return CStudentRegSettings(kMachineHive).GetDiscoveryPort();
}

std::uint16_t CStudentSettings::GetThumbnailPort()
{
    return CStudentRegSettings(kMachineHive).GetThumbnailPort();
}

std::uint16_t CStudentSettings::GetFileTransferPort()
{
    return CStudentRegSettings(kMachineHive).GetFileTransferPort();
}

ombrix::wstring CStudentSettings::GetNickname()
{
    return CStudentRegSettings(kUserHive).GetNickname();
}

void CStudentSettings::SetNickname(const ombrix::wstring& strNickname)
{
    try {
        if (!CStudentRegSettings(kUserHive).SetNickname(strNickname)) {
            OMBRIX_LOG(3, "CStudentSettings::SetNickname failed to save nickname");
        }
    }
    OMBRIX_CATCH_ALL()
}

int CStudentSettings::GetStartupMode()
{
    return static_cast<int>(CStudentRegSettings(kMachineHive).GetStartupMode());
}

bool CStudentSettings::IsInternetConnected()
{
    return ombrix::platform::network::IsInternetConnected();
}

std::uint16_t CStudentSettings::GetRejoinTimeout()
{
    return CStudentRegSettings(kMachineHive).GetRejoinTimeout();
}

std::uint16_t CStudentSettings::GetRejoinNoInternetTimeout()
{
    return CStudentRegSettings(kMachineHive).GetRejoinNoInternetTimeout();
}

std::string CStudentSettings::GetAppLanguage()
{
    return ombrix::platform::base::Utf16ToUtf8(CStudentRegSettings(kMachineHive).GetLanguage());
}

int CStudentSettings::GetLoggingLevel()
{
    return static_cast<int>(CStudentRegSettings(kMachineHive).GetLoggingLevel());
}

ombrix::wstring CStudentSettings::GetConnectorPortText()
{
    return ombrix::platform::base::Utf8ToUtf16(std::to_string(GetConnectorPort()));
}

ombrix::wstring CStudentSettings::GetServicesAddress()
{
    return CStudentRegSettings(kMachineHive).GetServicesAddress();
}

bool CStudentSettings::SetAppLanguage(const ombrix::wstring& strLanguage)
{
    std::vector<std::uint8_t> payload;
    payload.reserve((strLanguage.size() + 1) * 2);
    for (const char16_t ch : strLanguage + u'\0') {
        payload.push_back(static_cast<std::uint8_t>(ch));
        payload.push_back(static_cast<std::uint8_t>(ch >> 8));
    }
    return SendToBroker(ombrix::pipes::StudentPipeMessage::SetLanguage, payload, "CStudentSettings::SetAppLanguage");
}

bool CStudentSettings::SetLoggingLevel(int nLevel)
{
    const auto nValue = static_cast<std::uint32_t>(nLevel);
    const std::vector<std::uint8_t> payload = {
        static_cast<std::uint8_t>(nValue), static_cast<std::uint8_t>(nValue >> 8),
        static_cast<std::uint8_t>(nValue >> 16), static_cast<std::uint8_t>(nValue >> 24)};
    return SendToBroker(ombrix::pipes::StudentPipeMessage::SetLoggingLevel, payload, "CStudentSettings::SetLoggingLevel");
}

}  // namespace ombrix::student_app
