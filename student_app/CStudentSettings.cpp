#include "CStudentSettings.h"

#include <utility>

#include "CStudentRegSettings.h"
#include "HashUtils.h"
#include "OmbrixConnectivity.h"
#include "OmbrixLog.h"
#include "OmbrixStringHelpers.h"
#include "OmbrixUtilsHelpers.h"
#include "WMIHelperDisk.h"

#ifndef OMBRIX_ANALYTICS_TRACKING_ID
#define OMBRIX_ANALYTICS_TRACKING_ID ""
#endif

namespace {

constexpr bool kMachineHive = true;
constexpr bool kUserHive = false;

// The device id: SHA-1 of the fixed disks' serial numbers, in hex.
std::string DeviceId(std::shared_ptr<ombrix::platform::IOmbrixDiskInventory> spInventory)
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
    return ombrix::NarrowString(digest.ToHexString());
}

}  // namespace

CStudentSettings::CStudentSettings() : CStudentSettings(nullptr) {}

CStudentSettings::CStudentSettings(std::shared_ptr<ombrix::platform::IOmbrixDiskInventory> spInventory)
{
    try {
        m_strMachineId = DeviceId(std::move(spInventory));
        m_strUserName = ombrix::GetUserNameW();
        m_strMachineName = ombrix::GetMachineName();
        m_strOSName = ombrix::GetWindowsVersionName();
        m_strOSVersion = ombrix::Utf16ToUtf8(ombrix::GetOSVersion());
        ombrix::wstring strVersion;
        int nBuild = 0;
        ombrix::GetAppVersionAndBuild(strVersion, &nBuild);
        m_strAppVersion = ombrix::Utf16ToUtf8(strVersion);
        m_nAppBuild = static_cast<std::uint32_t>(nBuild);
        const CStudentRegSettings machine(kMachineHive);
        m_strLanguage = ombrix::Utf16ToUtf8(machine.GetLanguage());
        m_strScreenResolution = ombrix::Utf16ToUtf8(ombrix::GetMonitorsResolution());
        m_strDeviceName = "Computer";
        m_bAnalyticsEnabled = machine.AreAnalyticsEnabled();
    }
    OMBRIX_CATCH_ALL()
}

std::string CStudentSettings::GetAppName()
{
    return std::string(kProductName) + "Student";
}

std::string CStudentSettings::GetAnalyticsClientId()
{
    try {
        const CStudentRegSettings user(kUserHive);
        const std::string strStored = ombrix::Utf16ToUtf8(user.GetAnalyticsClientId());
        if (!strStored.empty() && ombrix::IsValidGuid(strStored)) {
            return strStored;
        }
        const std::string strNew = ombrix::CreateGuidString();
        if (strNew.empty() || !ombrix::IsValidGuid(strNew)) {
            OMBRIX_LOG(3, "CStudentSettings::GetAnalyticsClientId - could not generate client id");
            return std::string();
        }
        if (!user.SetAnalyticsClientId(ombrix::Utf8ToUtf16(strNew))) {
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
    return ombrix::platform::IsInternetConnected();
}

std::uint16_t CStudentSettings::GetRejoinTimeout()
{
    return CStudentRegSettings(kMachineHive).GetRejoinTimeout();
}

std::uint16_t CStudentSettings::GetRejoinNoInternetTimeout()
{
    return CStudentRegSettings(kMachineHive).GetRejoinNoInternetTimeout();
}
