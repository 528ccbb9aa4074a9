#include "settings/CStudentRegSettings.h"

#include "platform/logging/OmbrixLog.h"
#include "settings/RegSettingsValues.h"

namespace ombrix::settings {

namespace registry = ombrix::platform::registry;

namespace {

constexpr const char* kFilteredPortsKey = "Software\\Zuvid\\OmbrixStudent\\WebFilter\\FilteredPorts";
constexpr const char* kAllowedProcessesKey = "Software\\Zuvid\\OmbrixStudent\\WebFilter\\AllowedProcesses";

// The values of a machine-hive key. A key that is missing or cannot be opened
// is an empty list; one whose values cannot be read is logged as `failure`.
std::vector<registry::Value> MachineValues(const char* key, const char* failure)
{
    std::vector<registry::Value> values;
    const int rc = registry::EnumValues(registry::Hive::eMachine, key, values);
    if (rc != 0) {
        if (rc != registry::kNoKey && rc != registry::kLink && rc != EACCES) {
            OMBRIX_LOG(3, failure);
        }
        values.clear();
    }
    return values;
}

}  // namespace

CStudentRegSettings::CStudentRegSettings(bool machine) : CCommonRegSettings(machine) {}

CStudentRegSettings::~CStudentRegSettings() = default;

ombrix::wstring CStudentRegSettings::GetModuleName() const
{
    return u"Software\\Zuvid\\OmbrixStudent";
}

ombrix::settings::StartupMode CStudentRegSettings::GetStartupMode() const
{
    const std::uint32_t mode = GetDWORDOr(GetSettingsKey(), u"StartupMode", 0);
    const bool known = mode >= static_cast<std::uint32_t>(ombrix::settings::StartupMode::Never) &&
                       mode <= static_cast<std::uint32_t>(ombrix::settings::StartupMode::Always);
    return known ? static_cast<ombrix::settings::StartupMode>(mode) : ombrix::settings::StartupMode::Always;
}

bool CStudentRegSettings::SetStartupMode(ombrix::settings::StartupMode mode) const
{
    return SetDWORDValue(GetSettingsKey().c_str(), u"StartupMode", static_cast<std::uint32_t>(mode));
}

bool CStudentRegSettings::AreNotificationsEnabled() const
{
    return GetDWORDOr(GetSettingsKey(), u"ToastNotifications", 1) != 0;
}

ombrix::wstring CStudentRegSettings::GetNickname() const
{
    ombrix::wstring nickname;
    return GetStringValue(GetSettingsKey().c_str(), u"Nickname", nickname) ? nickname : ombrix::wstring();
}

bool CStudentRegSettings::SetNickname(const ombrix::wstring& nickname)
{
    return SetStringValue(GetSettingsKey().c_str(), u"Nickname", nickname.c_str());
}

unsigned short CStudentRegSettings::GetRejoinTimeout() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"RejoinTimeout", 180));
}

unsigned short CStudentRegSettings::GetRejoinNoInternetTimeout() const
{
    return static_cast<unsigned short>(GetDWORDOr(GetSettingsKey(), u"RejoinNoInternetTimeout", 600));
}

std::list<std::uint32_t> CStudentRegSettings::GetFilteredPorts() const
{
    std::list<std::uint32_t> ports;
    try {
        for (const auto& value :
             MachineValues(kFilteredPortsKey, "CStudentRegSettings::GetFilteredPorts - failed RegQueryInfoKey")) {
            std::uint32_t port = 0;
            if (DwordOf(value, port)) {
                ports.push_back(port);
            }
        }
    }
    OMBRIX_CATCH_ALL(ports.clear();)
    return ports;
}

std::list<ombrix::wstring> CStudentRegSettings::GetAllowedProcesses() const
{
    std::list<ombrix::wstring> processes;
    try {
        for (const auto& value :
             MachineValues(kAllowedProcessesKey, "CStudentRegSettings::GetAllowedProcesses - failed RegQueryInfoKey")) {
            if (value.type == registry::kTypeString) {
                processes.push_back(TextUpToNul(value.data));
            }
        }
    }
    OMBRIX_CATCH_ALL(processes.clear();)
    return processes;
}

}  // namespace ombrix::settings
