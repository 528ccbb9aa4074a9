#pragma once
// A data provider for the analytics tests: fixed answers that a test sets
// before the tracker is made, an analytics switch it may flip at any time, and
// a count of the reads of the analytics values.
#include <atomic>
#include <mutex>
#include <string>

#include "IStudentDataRequest.h"

namespace webtest {

class CFakeStudentData : public IStudentDataRequest {
public:
    ombrix::wstring GetUserName() override { return u"pupil"; }
    std::string GetMachineId() override { return "MACHINE-ID"; }
    ombrix::wstring GetMachineName() override { return u"pc-01"; }
    ombrix::wstring GetOSName() override { return Read(m_strOSName); }
    std::string GetOSVersion() override { return Read(m_strOSVersion); }
    std::string GetAppVersion() override { return Read(m_strAppVersion); }
    std::uint32_t GetAppBuild() override { return 3; }
    std::uint32_t GetAppType() override { return 1; }
    std::string GetAppName() override { return Read(m_strAppName); }
    std::string GetLanguage() override { return Read(m_strLanguage); }
    std::string GetScreenResolution() override { return Read(m_strScreenResolution); }
    std::string GetDeviceName() override { return Read(m_strDeviceName); }
    bool AreAnalyticsEnabled() override { return m_bAnalytics.load(); }
    std::string GetAnalyticsClientId() override { return Read(m_strClientId); }
    std::string GetAnalyticsTrackingId() override { return Read(m_strTrackingId); }
    ombrix::wstring GetProxy() override { return Read(m_strProxy); }
    ombrix::wstring GetAuxiliaryText() override { return u""; }
    std::uint16_t GetConnectorPort() override { return 60000; }
    std::uint16_t GetDiscoveryPort() override { return 60001; }
    std::uint16_t GetThumbnailPort() override { return 60002; }
    std::uint16_t GetFileTransferPort() override { return 60003; }
    ombrix::wstring GetNickname() override { return u"nick"; }
    void SetNickname(const ombrix::wstring&) override {}
    int GetStartupMode() override { return 3; }
    bool IsInternetConnected() override { return true; }
    std::uint16_t GetRejoinTimeout() override { return 60; }
    std::uint16_t GetRejoinNoInternetTimeout() override { return 600; }

    // Reads of the analytics values (all but the switch).
    int ValueReads() const { return m_nValueReads.load(); }

    std::atomic<bool> m_bAnalytics{true};
    ombrix::wstring m_strOSName = u"Linux";
    std::string m_strOSVersion = "6.1.0";
    std::string m_strAppVersion = "1.2.3";
    std::string m_strAppName = "OmbrixStudent";
    std::string m_strLanguage = "En";
    std::string m_strScreenResolution = "1920x1080";
    std::string m_strDeviceName = "Computer";
    std::string m_strClientId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    std::string m_strTrackingId = "UA-000000-1";
    ombrix::wstring m_strProxy;

private:
    template <class T>
    T Read(const T& value)
    {
        ++m_nValueReads;
        return value;
    }

    std::atomic<int> m_nValueReads{0};
};

}  // namespace webtest
