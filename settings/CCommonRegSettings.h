#pragma once
// Typed access to a product's settings, each value with its default and its
// check. An object is only a hive choice and a product key: every call opens
// its key, reads or writes one value and closes the key again, so a value
// another process wrote is seen at the next call. Any thread may call any
// operation; nothing is thrown.
#include <cstdint>

#include "platform/logging/IOmbrixLogger.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::settings {

class CCommonRegSettings {
public:
    // machine: the machine hive (written only with administrator rights);
    // otherwise the calling user's hive.
    explicit CCommonRegSettings(bool machine = false);
    virtual ~CCommonRegSettings();

    // "SeverityLevel" under the logger key: 2 unless a number up to 4 is stored.
    ombrix::platform::logging::log_severity_level GetLoggingLevel() const;
    // Writes any number, unchecked.
    bool SetLoggingLevel(ombrix::platform::logging::log_severity_level level) const;

    // "Language": "Fr" for the French language identifier (1036), "En" for
    // every other or none.
    ombrix::wstring GetLanguage() const;
    // "Fr" stores 1036, any other text 1033.
    bool SetLanguage(const ombrix::wchar* language) const;

    // "ServiceAddress", else the address this build was made with.
    ombrix::wstring GetServicesAddress() const;

    // The low 16 bits of the stored number, unchecked (0 gives 0), else the
    // default port.
    unsigned short GetConnectorPort() const;     // 60000
    unsigned short GetDiscoveryPort() const;     // 60001
    unsigned short GetThumbnailPort() const;     // 60002
    unsigned short GetFileTransferPort() const;  // 60005

    // False only when "AnalyticsDisabled" is a number other than 0.
    bool AreAnalyticsEnabled() const;
    ombrix::wstring GetAnalyticsClientId() const;
    bool SetAnalyticsClientId(const ombrix::wstring& clientId) const;

protected:
    // The product key below the hive's root, such as "Software\Zuvid\OmbrixStudent".
    virtual ombrix::wstring GetModuleName() const = 0;
    ombrix::wstring GetSettingsKey() const;
    ombrix::wstring GetLoggerKey() const;

    // The building blocks; key paths are relative to the object's hive.
    // A missing key leaves `value` unchanged; otherwise it is 0 unless a
    // number of at most 4 bytes is stored as a 32-bit value.
    bool GetDWORDValue(const ombrix::wchar* key, const ombrix::wchar* name, std::uint32_t& value) const;
    bool SetDWORDValue(const ombrix::wchar* key, const ombrix::wchar* name, std::uint32_t value) const;
    // Text or unexpanded expandable text that ends with its NUL; the text up
    // to the first NUL.
    bool GetStringValue(const ombrix::wchar* key, const ombrix::wchar* name, ombrix::wstring& value) const;
    // Stored with its NUL; a null text fails without writing.
    bool SetStringValue(const ombrix::wchar* key, const ombrix::wchar* name, const ombrix::wchar* value) const;
    // With a null buffer, only the size is reported; a buffer smaller than
    // the stored bytes fails.
    bool GetBinaryValue(const ombrix::wchar* key, const ombrix::wchar* name, void* buffer, std::uint32_t bufferSize,
                        std::uint32_t* pnBytesRead) const;
    bool SetBinaryValue(const ombrix::wchar* key, const ombrix::wchar* name, const void* data,
                        std::uint32_t size) const;

    // The stored 32-bit number, or `fallback` when there is none.
    std::uint32_t GetDWORDOr(const ombrix::wstring& key, const ombrix::wchar* name, std::uint32_t fallback) const;

    bool m_bMachine;
};

}  // namespace ombrix::settings
