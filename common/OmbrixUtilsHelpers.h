#pragma once
// Free helpers of the tray application and the broker: GUID text, the join-code
// check, and facts about the system, the user and the running program.
#include <cstddef>
#include <string>

#include "platform/system/OmbrixModuleInfo.h"
#include "platform/system/OmbrixMonitorList.h"
#include "platform/base/OmbrixText.h"

namespace ombrix::common {

// Upper-case text of a new GUID; the null-GUID text when none could be made.
std::string CreateGuidString();
// True when text parses to a GUID other than the null GUID.
bool IsValidGuid(const std::string& text);

// True when the join code decodes to an address of the local network (the
// rule of ombrix::IsLocalNetworkAddress).
bool VerifyCode(const std::string& code);

// The operating system's name where the Windows edition went: the
// distribution's name and version from os-release (as
// platform::OperatingSystemName gives it), made fit by FitOSName.
wstring GetWindowsVersionName();
// A name as the field carries it: UTF-16 (ill-formed UTF-8 repaired), at most
// kMaxOSNameLength units without splitting a pair, no white space at either
// end.
constexpr std::size_t kMaxOSNameLength = 48;
wstring FitOSName(const std::string& name);
// The product version of the operating system's core library.
wstring GetOSVersion();
// Sets version to the file's product version; leaves it untouched otherwise.
void GetModuleVersion(const wstring& path, wstring& version);
// version: the running program's product version (a.b.c.d); *pBuild: its
// third component, left untouched when the version has fewer than two dots.
void GetAppVersionAndBuild(wstring& version, int* pBuild);
// "<width>x<height>" per monitor, joined with "-"; empty when the monitors are
// unknown.
wstring GetMonitorsResolution();
// The user's full name, else the account name; may be empty.
wstring GetUserNameW();
// The machine's host name, or empty.
wstring GetMachineName();
// Splits a module's path (null: the running program) at its last separator
// into folder and file name.
bool GetModuleFileInfo(ombrix::platform::system::OmbrixModule module, wstring& folder, wstring& fileName);
inline bool GetModuleFileInfo(wstring& folder, wstring& fileName)
{
    return GetModuleFileInfo(nullptr, folder, fileName);
}

struct ProxyInfo {
    bool m_bHasProxy = false;    // a proxy is named, or detection is asked for
    bool m_bAutoDetect = false;  // detection is asked for and no proxy is named
    ombrix::wstring m_strProxy;  // empty unless a proxy is named
};

// Sets version to the running program's product version.
void GetThisModuleVersion(ombrix::wstring& version);
// Appends one monitor's size to pText; false (stop) on missing arguments.
bool MonitorEnumProc(ombrix::platform::system::OmbrixMonitor monitor, void* hdc,
                     const ombrix::platform::system::OmbrixRect* pRect, ombrix::wstring* pText);
void GetProxyInfo(ProxyInfo& info);

}  // namespace ombrix::common
