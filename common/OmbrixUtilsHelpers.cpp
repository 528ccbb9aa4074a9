#include "common/OmbrixUtilsHelpers.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/system/OmbrixAccountInfo.h"
#include "common/OmbrixGuid.h"
#include "platform/logging/OmbrixLog.h"
#include "common/OmbrixNetworkConverter.h"
#include "platform/network/OmbrixNetworkHelpers.h"
#include "platform/system/OmbrixProxyConfig.h"
#include "platform/system/OmbrixOsRelease.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/base/OmbrixSurrogates.h"

using ombrix::platform::base::IsHighSurrogate;
using ombrix::platform::base::NarrowString;
using ombrix::platform::base::ReplaceIllFormedUtf8;
using ombrix::platform::base::TrimSpaces;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::base::Utf8ToUtf16;
using ombrix::platform::base::WidenString;
using ombrix::platform::logging::log_severity_debug;
using ombrix::platform::logging::log_severity_error;
using ombrix::platform::logging::log_severity_info;
using ombrix::platform::network::FormatIPv4Address;
using ombrix::platform::network::IsLocalNetworkAddress;

namespace ombrix::common {

namespace {

constexpr std::size_t kFirstPathBuffer = 260;
constexpr std::size_t kMaxPathBuffer = 0x7FFF;

// atoi's reading (leading blanks, a sign, then digits) without its overflow:
// out-of-range values are clamped.
int LeadingNumber(const std::string& text)
{
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

}  // namespace

std::string CreateGuidString()
{
    try {
        return COmbrixGuid::CreateGuid().ToString();
    }
    OMBRIX_CATCH_ALL(return std::string();)
}

bool IsValidGuid(const std::string& text)
{
    try {
        return !COmbrixGuid(text).IsNull();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool VerifyCode(const std::string& code)
{
    try {
        std::uint32_t address = 0;
        if (!Base36IPDecode(code, address) || address == 0) {
            return false;
        }
        const bool bLocal = IsLocalNetworkAddress(address);
        OMBRIX_LOG(bLocal ? log_severity_debug : log_severity_info,
                   "ombrix::VerifyCode - decoded IP address is " << FormatIPv4Address(address));
        return bLocal;
    }
    OMBRIX_CATCH_ALL(return false;)
}

wstring GetWindowsVersionName()
{
    return FitOSName(ombrix::platform::system::OperatingSystemName());
}

wstring FitOSName(const std::string& name)
{
    // Short enough that its encoded form fits the analytics field too (48
    // ASCII characters percent-encode to at most 144 of its 149 bytes).
    wstring fitted = TrimSpaces(Utf8ToUtf16(ReplaceIllFormedUtf8(name)));
    if (fitted.size() > kMaxOSNameLength) {
        fitted.resize(IsHighSurrogate(fitted[kMaxOSNameLength - 1]) ? kMaxOSNameLength - 1 : kMaxOSNameLength);
        fitted = TrimSpaces(fitted);
    }
    return fitted;
}

wstring GetOSVersion()
{
    wstring version;
    GetModuleVersion(WidenString(ombrix::platform::system::kSystemLibrary), version);
    return version;
}

void GetModuleVersion(const wstring& path, wstring& version)
{
    std::string product;
    switch (ombrix::platform::system::ReadProductVersion(Utf16ToUtf8(path), product)) {
    case ombrix::platform::system::VersionBlockStatus::eNone:
        OMBRIX_LOG(log_severity_error, "ombrix::GetModuleVersion failed to get the version info size");
        return;
    case ombrix::platform::system::VersionBlockStatus::eUnreadable:
        OMBRIX_LOG(log_severity_error, "ombrix::GetModuleVersion failed to get the version info");
        return;
    case ombrix::platform::system::VersionBlockStatus::eRead:
        break;
    }
    wstring text = Utf8ToUtf16(product);
    if (!text.empty()) {
        version = text;
    }
}

void GetAppVersionAndBuild(wstring& version, int* pBuild)
{
    GetThisModuleVersion(version);
    const std::size_t last = version.rfind(u'.');
    if (last == wstring::npos) {
        OMBRIX_LOG(log_severity_error, "ombrix::GetAppVersionAndBuild version string has no revision");
        return;
    }
    const std::size_t previous = version.rfind(u'.', last == 0 ? wstring::npos : last - 1);
    if (last == 0 || previous == wstring::npos) {
        OMBRIX_LOG(log_severity_error, "ombrix::GetAppVersionAndBuild version string has no build number");
        return;
    }
    if (pBuild != nullptr) {
        *pBuild = LeadingNumber(NarrowString(version.substr(previous + 1, last - previous - 1)));
    }
}

wstring GetMonitorsResolution()
{
    wstring text;
    const bool bEnumerated = ombrix::platform::system::EnumDisplayMonitors(
        [&text](ombrix::platform::system::OmbrixMonitor monitor, const ombrix::platform::system::OmbrixRect& rect) {
            return MonitorEnumProc(monitor, nullptr, &rect, &text);
        });
    if (!bEnumerated) {
        text.clear();
        OMBRIX_LOG(log_severity_error, "ombrix::GetMonitorsResolution - EnumDisplayMonitors failed");
    }
    return text;
}

wstring GetUserNameW()
{
    std::string name;
    int error = ombrix::platform::system::GetUserNameEx(ombrix::platform::system::UserNameFormat::eDisplay, name);
    if (error != 0) {
        if (error != ombrix::platform::system::kErrorNameNotMapped) {
            OMBRIX_LOG(log_severity_error, "ombrix::GetUserNameW - NameDisplay failed, error" << error);
        }
        // A fresh answer of its own: nothing of the first query carries over.
        name.clear();
        error = ombrix::platform::system::GetUserNameEx(ombrix::platform::system::UserNameFormat::eSamCompatible, name);
        if (error != 0) {
            OMBRIX_LOG(log_severity_error, "ombrix::GetUserNameW - NameSamCompatible failed, error" << error);
            name.clear();
        }
    }
    wstring wide = Utf8ToUtf16(name);
    const std::size_t slash = wide.rfind(u'\\');
    return slash == wstring::npos ? wide : wide.substr(slash + 1);
}

wstring GetMachineName()
{
    std::string name;
    const int error = ombrix::platform::system::GetHostName(name);
    if (error != 0) {
        OMBRIX_LOG(log_severity_error, "ombrix::GetMachineName - GetComputerName failed, error" << error);
        return wstring();
    }
    return Utf8ToUtf16(name);
}

bool GetModuleFileInfo(ombrix::platform::system::OmbrixModule module, wstring& folder, wstring& fileName)
{
    try {
        std::vector<char> buffer(kFirstPathBuffer);
        int error = 0;
        std::size_t length = ombrix::platform::system::GetModuleFileName(module, buffer.data(), buffer.size(), error);
        while (length == buffer.size() && error == 0) {
            const std::size_t next = buffer.size() * 2;
            if (next > kMaxPathBuffer) {
                OMBRIX_LOG(log_severity_error, "ombrix::GetModuleFileInfo - reached buffer limit");
                return false;
            }
            buffer.assign(next, '\0');
            length = ombrix::platform::system::GetModuleFileName(module, buffer.data(), buffer.size(), error);
        }
        if (length == 0) {
            OMBRIX_LOG(log_severity_error,
                       "ombrix::GetModuleFileInfo - GetModuleFileName failed with error code " << error);
            return false;
        }
        if (length == buffer.size()) {
            OMBRIX_LOG(log_severity_error, "ombrix::GetModuleFileInfo - failed with error code " << error);
            return false;
        }
        const wstring path = Utf8ToUtf16(std::string(buffer.data(), length));
        if (path.empty()) {
            OMBRIX_LOG(log_severity_error, "ombrix::GetModuleFileInfo - failed with error code " << EILSEQ);
            return false;
        }
        const std::size_t slash = path.rfind(u'/');
        if (slash == wstring::npos) {
            fileName = path;
        } else {
            folder = path.substr(0, slash);
            fileName = path.substr(slash + 1);
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void GetThisModuleVersion(ombrix::wstring& version)
{
    std::string path;
    if (ombrix::platform::system::GetProgramPath(path) != 0) {
        OMBRIX_LOG(log_severity_error, "GetThisModuleVersion failed to get the file name");
        return;
    }
    ombrix::common::GetModuleVersion(ombrix::platform::base::Utf8ToUtf16(path), version);
}

bool MonitorEnumProc(ombrix::platform::system::OmbrixMonitor monitor, void* hdc,
                     const ombrix::platform::system::OmbrixRect* pRect, ombrix::wstring* pText)
{
    if (pRect == nullptr || pText == nullptr) {
        OMBRIX_LOG(log_severity_error, "MonitorEnumProc - invalid parameters");
        return false;
    }
    if (!pText->empty()) {
        *pText += u"-";
    }
    const long long width = static_cast<long long>(pRect->right) - pRect->left;
    const long long height = static_cast<long long>(pRect->bottom) - pRect->top;
    *pText += ombrix::platform::base::WidenString(std::to_string(width) + "x" + std::to_string(height));
    return true;
}

void GetProxyInfo(ProxyInfo& info)
{
    info = ProxyInfo();
    ombrix::platform::system::OmbrixProxyConfig config;
    if (!ombrix::platform::system::GetProxyConfigForCurrentUser(config)) {
        OMBRIX_LOG(log_severity_error, "GetProxyInfo - failed to retrieve proxy");
        return;
    }
    if (!config.m_strProxy.empty()) {
        ombrix::wstring proxy = ombrix::platform::base::Utf8ToUtf16(config.m_strProxy);
        if (proxy.empty()) {
            OMBRIX_LOG(log_severity_error, "GetProxyInfo - failed to retrieve proxy");
            return;
        }
        info.m_bHasProxy = true;
        info.m_strProxy = proxy;
    } else if (config.m_bAutoDetect) {
        info.m_bHasProxy = true;
        info.m_bAutoDetect = true;
    }
}

}  // namespace ombrix::common
