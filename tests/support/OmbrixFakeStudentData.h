#pragma once
// The host's data provider as tests need it: every value settable (also while
// the session runs), every read thread-safe and counted, the internet check
// apart so that a test can follow the rejoin wait step by step, and the
// analytics switch apart so that a test can tell that nothing else was read
// while analytics were off.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "session/contracts/IStudentDataRequest.h"

namespace ombrix::test {

class CFakeStudentData : public ombrix::contracts::IStudentDataRequest {
public:
    struct Values {
        ombrix::wstring strUserName = u"pupil";
        std::string strMachineId = "PUPIL";
        ombrix::wstring strMachineName = u"PC";
        ombrix::wstring strOSName = u"Linux";
        std::string strOSVersion = "6.1";
        std::string strAppVersion = "1.2";
        std::uint32_t nAppBuild = 0x01020304;
        std::uint32_t nAppType = 1;
        std::string strAppName = "Ombrix Student";
        std::string strLanguage = "en";
        std::string strScreenResolution = "1920x1080";
        std::string strDeviceName = "Computer";
        bool bAnalyticsEnabled = false;
        std::string strAnalyticsClientId;
        std::string strAnalyticsTrackingId;
        ombrix::wstring strProxy;
        std::uint16_t nConnectorPort = 60000;
        std::uint16_t nDiscoveryPort = 60001;
        std::uint16_t nThumbnailPort = 60002;
        std::uint16_t nFileTransferPort = 60005;
        ombrix::wstring strNickname;
        int nStartupMode = 3;
        bool bInternetConnected = true;
        std::uint16_t nRejoinTimeout = 5;
        std::uint16_t nRejoinNoInternetTimeout = 30;
    };

    CFakeStudentData() = default;
    explicit CFakeStudentData(Values values) : m_values(std::move(values)) {}

    // Changes values while the session runs.
    template <typename F>
    void Update(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f(m_values);
    }
    int InternetChecks() const { return m_nInternetChecks.load(); }
    // Reads of every value but the analytics switch and the internet check.
    int ValueReads() const { return m_nValueReads.load(); }

    ombrix::wstring GetUserName() override { return Get(&Values::strUserName); }
    std::string GetMachineId() override { return Get(&Values::strMachineId); }
    ombrix::wstring GetMachineName() override { return Get(&Values::strMachineName); }
    ombrix::wstring GetOSName() override { return Get(&Values::strOSName); }
    std::string GetOSVersion() override { return Get(&Values::strOSVersion); }
    std::string GetAppVersion() override { return Get(&Values::strAppVersion); }
    std::uint32_t GetAppBuild() override { return Get(&Values::nAppBuild); }
    std::uint32_t GetAppType() override { return Get(&Values::nAppType); }
    std::string GetAppName() override { return Get(&Values::strAppName); }
    std::string GetLanguage() override { return Get(&Values::strLanguage); }
    std::string GetScreenResolution() override { return Get(&Values::strScreenResolution); }
    std::string GetDeviceName() override { return Get(&Values::strDeviceName); }
    bool AreAnalyticsEnabled() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.bAnalyticsEnabled;
    }
    std::string GetAnalyticsClientId() override { return Get(&Values::strAnalyticsClientId); }
    std::string GetAnalyticsTrackingId() override { return Get(&Values::strAnalyticsTrackingId); }
    ombrix::wstring GetProxy() override { return Get(&Values::strProxy); }
    ombrix::wstring GetAuxiliaryText() override { return {}; }
    std::uint16_t GetConnectorPort() override { return Get(&Values::nConnectorPort); }
    std::uint16_t GetDiscoveryPort() override { return Get(&Values::nDiscoveryPort); }
    std::uint16_t GetThumbnailPort() override { return Get(&Values::nThumbnailPort); }
    std::uint16_t GetFileTransferPort() override { return Get(&Values::nFileTransferPort); }
    ombrix::wstring GetNickname() override { return Get(&Values::strNickname); }
    void SetNickname(const ombrix::wstring& strNickname) override
    {
        Update([&](Values& values) { values.strNickname = strNickname; });
    }
    int GetStartupMode() override { return Get(&Values::nStartupMode); }
    bool IsInternetConnected() override
    {
        ++m_nInternetChecks;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.bInternetConnected;
    }
    std::uint16_t GetRejoinTimeout() override { return Get(&Values::nRejoinTimeout); }
    std::uint16_t GetRejoinNoInternetTimeout() override { return Get(&Values::nRejoinNoInternetTimeout); }

private:
    template <typename T>
    T Get(T Values::*pField)
    {
        ++m_nValueReads;
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values.*pField;
    }

    std::mutex m_mutex;
    Values m_values;
    std::atomic<int> m_nInternetChecks{0};
    std::atomic<int> m_nValueReads{0};
};

}  // namespace ombrix::test
