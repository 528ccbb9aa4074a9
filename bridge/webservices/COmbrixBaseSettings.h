#pragma once
// The settings the web-services binding asks for. The application implements
// the first nine slots; the signed-in user's name, e-mail and access token
// belong to the binding (empty while nobody is signed in, and sign-in is not
// available on this system). The slot order is fixed.
#include "platform/base/OmbrixText.h"
#include "platform/logging/IOmbrixLogger.h"

namespace ombrix::bridge::webservices {

class COmbrixBaseSettings {
public:
    COmbrixBaseSettings() = default;
    virtual ~COmbrixBaseSettings();

    virtual ombrix::wstring GetAppLanguage() const = 0;
    virtual void SetAppLanguage(const ombrix::wstring& strLanguage) = 0;
    virtual ombrix::platform::logging::log_severity_level GetLoggingLevel() const = 0;
    virtual void SetLoggingLevel(ombrix::platform::logging::log_severity_level level) = 0;
    virtual ombrix::wstring GetAppFolder() const = 0;
    virtual ombrix::wstring GetConnectorPortText() const = 0;
    // The origin of the product's cloud services: https, or http on a
    // loopback address only.
    virtual ombrix::wstring GetServicesAddress() const = 0;
    // Empty for none, "auto" for discovery, else "host:port".
    virtual ombrix::wstring GetProxy() const = 0;
    virtual ombrix::wstring GetAppVersion() const = 0;

    virtual ombrix::wstring GetAuthenticationName() const;
    virtual ombrix::wstring GetAuthenticationEmail() const;
    // A secret: never logged, shown or stored by the binding.
    virtual ombrix::wstring GetAccessToken() const;
};

}  // namespace ombrix::bridge::webservices
