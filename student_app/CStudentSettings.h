#pragma once
// What the pupil program tells the session layer about this machine, its user
// and its configuration. Machine, user and version facts are gathered once,
// when the object is made; the settings and the connectivity are read anew at
// every call, so a change the broker makes is seen at once. The machine hive
// holds the settings, the user hive the nickname and the analytics client id.
// It is also what the application base asks of its settings; the two settings
// the user may change from the program (language and logging level) are
// written by the broker, which alone may write the machine hive.
#include <cstdint>
#include <memory>
#include <string>

#include "session/contracts/IStudentDataRequest.h"
#include "platform/system/OmbrixDiskInventory.h"
#include "uikit/OmbrixWinApp.h"

namespace ombrix::student_app {

class CStudentSettings : public ombrix::contracts::IStudentDataRequest, public ombrix::uikit::IOmbrixAppSettings {
public:
    // The product name the analytics report, before "Student", when the
    // branding says nothing (the program without a window has no branding).
    static constexpr const char* kProductName = "Ombrix";
    // The branded product name.
    static constexpr std::uint32_t kProductNameString = 666;

    // The machine's disk inventory gives the device id.
    CStudentSettings();
    // Another inventory, for tests.
    explicit CStudentSettings(std::shared_ptr<ombrix::platform::system::IOmbrixDiskInventory> spInventory);

    ombrix::wstring GetUserName() override { return m_strUserName; }
    // 40 lower-case hexadecimal digits; empty when the machine has no disk
    // serial number to derive it from.
    std::string GetMachineId() override { return m_strMachineId; }
    ombrix::wstring GetMachineName() override { return m_strMachineName; }
    ombrix::wstring GetOSName() override { return m_strOSName; }
    std::string GetOSVersion() override { return m_strOSVersion; }
    std::string GetAppVersion() override { return m_strAppVersion; }
    std::uint32_t GetAppBuild() override { return m_nAppBuild; }
    std::uint32_t GetAppType() override { return 1; }
    std::string GetAppName() override;
    std::string GetLanguage() override { return m_strLanguage; }
    std::string GetScreenResolution() override { return m_strScreenResolution; }
    std::string GetDeviceName() override { return m_strDeviceName; }
    bool AreAnalyticsEnabled() override { return m_bAnalyticsEnabled; }
    // The stored id, or a new one stored first when the stored one is not a
    // GUID; empty when none can be made or kept.
    std::string GetAnalyticsClientId() override;
    std::string GetAnalyticsTrackingId() override;
    // A named proxy, else "auto" when discovery is asked for, else empty.
    ombrix::wstring GetProxy() override;
    ombrix::wstring GetAuxiliaryText() override { return m_strAuxiliaryText; }
    std::uint16_t GetConnectorPort() override;
    std::uint16_t GetDiscoveryPort() override;
    std::uint16_t GetThumbnailPort() override;
    std::uint16_t GetFileTransferPort() override;
    ombrix::wstring GetNickname() override;
    void SetNickname(const ombrix::wstring& strNickname) override;
    int GetStartupMode() override;
    bool IsInternetConnected() override;
    std::uint16_t GetRejoinTimeout() override;
    std::uint16_t GetRejoinNoInternetTimeout() override;

    // What the application base and the web services ask.
    std::string GetAppLanguage() override;
    int GetLoggingLevel() override;
    std::string GetAppFolder() override { return "\\Zuvid\\OmbrixStudent\\"; }
    ombrix::wstring GetConnectorPortText();
    ombrix::wstring GetServicesAddress();
    // Asks the broker; true when it answered 0. A failure is logged.
    bool SetAppLanguage(const ombrix::wstring& strLanguage);
    bool SetLoggingLevel(int nLevel);

private:
    ombrix::wstring m_strUserName;
    std::string m_strMachineId;
    ombrix::wstring m_strMachineName;
    ombrix::wstring m_strOSName;
    std::string m_strOSVersion;
    std::string m_strAppVersion;
    std::uint32_t m_nAppBuild = 0;
    std::string m_strLanguage;
    std::string m_strScreenResolution;
    std::string m_strDeviceName;
    ombrix::wstring m_strAuxiliaryText;
    bool m_bAnalyticsEnabled = true;
};

}  // namespace ombrix::student_app
