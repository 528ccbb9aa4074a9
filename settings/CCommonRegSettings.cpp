#include "settings/CCommonRegSettings.h"

#include <cstring>

#include "platform/base/OmbrixLittleEndian.h"
#include "platform/logging/OmbrixLog.h"
#include "settings/RegSettingsValues.h"

using ombrix::platform::logging::kOmbrixDefaultLogLevel;
using ombrix::platform::logging::log_severity_banner;
using ombrix::platform::logging::log_severity_level;

namespace ombrix::settings {

namespace registry = ombrix::platform::registry;

namespace {

constexpr std::uint32_t kLanguageFrench = 1036;
constexpr std::uint32_t kLanguageEnglish = 1033;

// Reads one value of the hive; false when the key or the value is missing or
// cannot be read. keyMissing tells the two apart.
bool QueryValue(bool machine, const ombrix::wchar* key, const ombrix::wchar* name, registry::Value& value,
                bool* keyMissing = nullptr)
{
    std::string keyText;
    std::string nameText;
    if (!NameText(key, keyText) || !NameText(name, nameText)) {
        return false;
    }
    const int rc = registry::QueryValue(HiveOf(machine), keyText, nameText, value);
    if (keyMissing != nullptr) {
        *keyMissing = rc != 0 && rc != registry::kNoValue;
    }
    return rc == 0;
}

bool StoreValue(bool machine, const ombrix::wchar* key, const ombrix::wchar* name, std::uint32_t type, const void* data,
                std::size_t size)
{
    std::string keyText;
    std::string nameText;
    return NameText(key, keyText) && NameText(name, nameText) &&
           registry::SetValue(HiveOf(machine), keyText, nameText, type, data, size) == 0;
}

}  // namespace

CCommonRegSettings::CCommonRegSettings(bool machine) : m_bMachine(machine) {}

CCommonRegSettings::~CCommonRegSettings() = default;

ombrix::wstring CCommonRegSettings::GetSettingsKey() const
{
    return GetModuleName() + u"\\Settings";
}

ombrix::wstring CCommonRegSettings::GetLoggerKey() const
{
    return GetModuleName() + u"\\Logger";
}

bool CCommonRegSettings::GetDWORDValue(const ombrix::wchar* key, const ombrix::wchar* name, std::uint32_t& value) const
{
    try {
        registry::Value stored;
        bool keyMissing = false;
        const bool found = QueryValue(m_bMachine, key, name, stored, &keyMissing);
        if (keyMissing) {
            return false;
        }
        value = 0;
        return found && DwordOf(stored, value);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CCommonRegSettings::SetDWORDValue(const ombrix::wchar* key, const ombrix::wchar* name, std::uint32_t value) const
{
    try {
        std::uint8_t bytes[4];
        ombrix::platform::base::PutU32(bytes, value);
        return StoreValue(m_bMachine, key, name, registry::kTypeDword, bytes, sizeof bytes);
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CCommonRegSettings::GetStringValue(const ombrix::wchar* key, const ombrix::wchar* name,
                                        ombrix::wstring& value) const
{
    try {
        registry::Value stored;
        if (!QueryValue(m_bMachine, key, name, stored)) {
            return false;
        }
        if (stored.type != registry::kTypeString && stored.type != registry::kTypeExpandString) {
            return false;
        }
        // Whole UTF-16 units ending with the terminating NUL, or no bytes at all.
        const auto& bytes = stored.data;
        const std::size_t size = bytes.size();
        if (size % 2 != 0 || (size > 0 && (bytes[size - 2] != 0 || bytes[size - 1] != 0))) {
            return false;
        }
        value = TextUpToNul(bytes);
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CCommonRegSettings::SetStringValue(const ombrix::wchar* key, const ombrix::wchar* name,
                                        const ombrix::wchar* value) const
{
    try {
        if (value == nullptr) {
            return false;
        }
        const auto bytes = TextBytes(value);
        return StoreValue(m_bMachine, key, name, registry::kTypeString, bytes.data(), bytes.size());
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CCommonRegSettings::GetBinaryValue(const ombrix::wchar* key, const ombrix::wchar* name, void* buffer,
                                        std::uint32_t bufferSize, std::uint32_t* pnBytesRead) const
{
    try {
        registry::Value stored;
        if (!QueryValue(m_bMachine, key, name, stored) || stored.type != registry::kTypeBinary) {
            return false;
        }
        const auto size = static_cast<std::uint32_t>(stored.data.size());
        if (buffer == nullptr) {
            if (pnBytesRead == nullptr) {
                OMBRIX_LOG(2, "CCommonRegSettings::GetBinaryValue - null pnBytesRead parameter");
            } else {
                *pnBytesRead = size;
            }
            return true;
        }
        if (bufferSize < size) {
            return false;
        }
        if (size > 0) {
            std::memcpy(buffer, stored.data.data(), size);
        }
        if (pnBytesRead != nullptr) {
            *pnBytesRead = size;
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CCommonRegSettings::SetBinaryValue(const ombrix::wchar* key, const ombrix::wchar* name, const void* data,
                                        std::uint32_t size) const
{
    try {
        return StoreValue(m_bMachine, key, name, registry::kTypeBinary, data, size);
    }
    OMBRIX_CATCH_ALL(return false;)
}

std::uint32_t CCommonRegSettings::GetDWORDOr(const ombrix::wstring& key, const ombrix::wchar* name,
                                             std::uint32_t fallback) const
{
    std::uint32_t value = 0;
    return GetDWORDValue(key.c_str(), name, value) ? value : fallback;
}

log_severity_level CCommonRegSettings::GetLoggingLevel() const
{
    const std::uint32_t level = GetDWORDOr(GetLoggerKey(), u"SeverityLevel", kOmbrixDefaultLogLevel);
    return static_cast<log_severity_level>(level <= log_severity_banner ? level : kOmbrixDefaultLogLevel);
}

bool CCommonRegSettings::SetLoggingLevel(log_severity_level level) const
{
    return SetDWORDValue(GetLoggerKey().c_str(), u"SeverityLevel", static_cast<std::uint32_t>(level));
}

ombrix::wstring CCommonRegSettings::GetLanguage() const
{
    return GetDWORDOr(GetSettingsKey(), u"Language", kLanguageEnglish) == kLanguageFrench ? u"Fr" : u"En";
}

bool CCommonRegSettings::SetLanguage(const ombrix::wchar* language) const
{
    const bool french = language != nullptr && ombrix::wstring(language) == u"Fr";
    return SetDWORDValue(GetSettingsKey().c_str(), u"Language", french ? kLanguageFrench : kLanguageEnglish);
}

ombrix::wstring CCommonRegSettings::GetServicesAddress() const
{
    ombrix::wstring address;
    if (GetStringValue(GetSettingsKey().c_str(), u"ServiceAddress", address)) {
        return address;
    }
    const char* fallback = OMBRIX_SERVICES_ADDRESS;
    return ombrix::wstring(fallback, fallback + std::strlen(fallback));
}

unsigned short CCommonRegSettings::GetConnectorPort() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"ConnectorPort", 60000));
}

unsigned short CCommonRegSettings::GetDiscoveryPort() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"DiscoveryPort", 60001));
}

unsigned short CCommonRegSettings::GetThumbnailPort() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"ThumbnailPort", 60002));
}

unsigned short CCommonRegSettings::GetFileTransferPort() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"FileTransferPort", 60005));
}

bool CCommonRegSettings::AreAnalyticsEnabled() const
{
    return GetDWORDOr(GetSettingsKey(), u"AnalyticsDisabled", 0) == 0;
}

ombrix::wstring CCommonRegSettings::GetAnalyticsClientId() const
{
    ombrix::wstring id;
    return GetStringValue(GetSettingsKey().c_str(), u"AnalyticsClientId", id) ? id : ombrix::wstring();
}

bool CCommonRegSettings::SetAnalyticsClientId(const ombrix::wstring& clientId) const
{
    return SetStringValue(GetSettingsKey().c_str(), u"AnalyticsClientId", clientId.c_str());
}

}  // namespace ombrix::settings
