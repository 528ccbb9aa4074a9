#pragma once
// What the host tells the session layer about this machine, its user and its
// settings. The host implements it; the session layer holds it weakly and asks
// for each value when it needs it, from any of its threads, so every slot must
// be safe to call from any thread. The slot order is shared with separately
// built hosts: new slots go at the end only.
#include <cstdint>
#include <string>

#include "platform/base/OmbrixText.h"

namespace ombrix::contracts {

class IBaseDataRequest {
public:
    virtual ~IBaseDataRequest() = default;

    virtual ombrix::wstring GetUserName() = 0;
    // The machine's stable device id, as announces and connect requests carry it.
    virtual std::string GetMachineId() = 0;
    virtual ombrix::wstring GetMachineName() = 0;
    virtual ombrix::wstring GetOSName() = 0;
    virtual std::string GetOSVersion() = 0;
    virtual std::string GetAppVersion() = 0;
    virtual std::uint32_t GetAppBuild() = 0;
    // The pupil application reports 1.
    virtual std::uint32_t GetAppType() = 0;
    virtual std::string GetAppName() = 0;
    virtual std::string GetLanguage() = 0;
    virtual std::string GetScreenResolution() = 0;
    virtual std::string GetDeviceName() = 0;
    virtual bool AreAnalyticsEnabled() = 0;
    virtual std::string GetAnalyticsClientId() = 0;
    virtual std::string GetAnalyticsTrackingId() = 0;
    // Empty for none, "auto" for discovery, else a proxy address.
    virtual ombrix::wstring GetProxy() = 0;
    // Never read by the session layer; kept so that the slots after it stay put.
    virtual ombrix::wstring GetAuxiliaryText() = 0;
    virtual std::uint16_t GetConnectorPort() = 0;
    virtual std::uint16_t GetDiscoveryPort() = 0;
    virtual std::uint16_t GetThumbnailPort() = 0;
    virtual std::uint16_t GetFileTransferPort() = 0;
};

class IStudentDataRequest : public IBaseDataRequest {
public:
    virtual ombrix::wstring GetNickname() = 0;
    virtual void SetNickname(const ombrix::wstring& strNickname) = 0;
    // An ombrix::settings::StartupMode value; only the tray application reads it.
    virtual int GetStartupMode() = 0;
    // Asked anew at every call.
    virtual bool IsInternetConnected() = 0;
    // Seconds a lost classroom is waited for while the internet is reachable.
    virtual std::uint16_t GetRejoinTimeout() = 0;
    // The longest wait for a lost classroom, in seconds.
    virtual std::uint16_t GetRejoinNoInternetTimeout() = 0;
};

}  // namespace ombrix::contracts
