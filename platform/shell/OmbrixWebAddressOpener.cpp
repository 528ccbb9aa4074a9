#include "platform/shell/OmbrixWebAddressOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/logging/OmbrixLog.h"
#include "platform/base/OmbrixStringHelpers.h"

using ombrix::platform::base::IsHiddenControl;
using ombrix::platform::base::NextUtf8CodePoint;
using ombrix::platform::base::Utf16ToUtf8;
using ombrix::platform::logging::LoggedText;

extern char** environ;

namespace ombrix::platform::shell {

namespace {

constexpr const char* kOpener = "xdg-open";

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return std::tolower(static_cast<unsigned char>(t)) == p; });
}

bool IsHostCharacter(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
}

// host, [v6 address] or either with :port, after an optional user@.
bool IsAuthority(const std::string& authority)
{
    const std::size_t at = authority.rfind('@');
    const std::string hostPort = at == std::string::npos ? authority : authority.substr(at + 1);
    std::string host = hostPort;
    std::string port;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const std::size_t close = hostPort.find(']');
        if (close == std::string::npos || close == 1) {
            return false;
        }
        host = hostPort.substr(1, close - 1);
        if (!std::all_of(host.begin(), host.end(),
                         [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; })) {
            return false;
        }
        const std::string rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
        port = rest.empty() ? "" : rest.substr(1);
        if (!rest.empty() && port.empty()) {
            return false;
        }
    } else {
        const std::size_t colon = hostPort.find(':');
        if (colon != std::string::npos) {
            host = hostPort.substr(0, colon);
            port = hostPort.substr(colon + 1);
            if (port.empty()) {
                return false;
            }
        }
        // A host that starts like an option is never handed on.
        if (host.empty() || host[0] == '-' || !std::all_of(host.begin(), host.end(), IsHostCharacter)) {
            return false;
        }
    }
    return port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           (port.empty() || std::stoul(port) <= 65535);
}

}  // namespace

bool IsWebAddress(const std::string& address)
{
    if (address.empty() || address.size() > kMaxWebAddressLength) {
        return false;
    }
    // Nothing a browser's address bar could not show as it is: no white
    // space, no control character, nothing that turns the text around or
    // breaks its line (a host or path that reads as another), no bytes that
    // are not UTF-8.
    for (std::size_t at = 0; at < address.size();) {
        const long code = NextUtf8CodePoint(address, at, address.size());
        if (code < 0 || code <= 0x20 || code == 0x7F || IsHiddenControl(code)) {
            return false;
        }
    }
    std::size_t rest = 0;
    if (StartsWithNoCase(address, "http://")) {
        rest = 7;
    } else if (StartsWithNoCase(address, "https://")) {
        rest = 8;
    } else {
        return false;
    }
    const std::size_t end = address.find_first_of("/?#", rest);
    return IsAuthority(address.substr(rest, end == std::string::npos ? std::string::npos : end - rest));
}

pid_t SpawnProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

CWebAddressOpener::CWebAddressOpener(SpawnFunction spawn, OpenerClock clock)
    : m_spawn(std::move(spawn)), m_clock(std::move(clock))
{
}

CWebAddressOpener::~CWebAddressOpener()
{
    ReapEnded();
}

bool CWebAddressOpener::Open(const wstring& address)
{
    std::string text;
    if (!Utf16ToUtf8(address, text)) {
        OMBRIX_LOG(2, "CWebAddressOpener::Open - refused an address that is not valid text");
        return false;
    }
    return Open(text);
}

bool CWebAddressOpener::Open(const std::string& address)
{
    ReapEnded();
    if (!IsWebAddress(address)) {
        OMBRIX_LOG(2, "CWebAddressOpener::Open - refused an address that is not an http or https address");
        return false;
    }
    if (!TakeOpen()) {
        OMBRIX_LOG(2, "CWebAddressOpener::Open - more than " << kMaxOpensPerSecond
                                                             << " addresses within a second, dropped: "
                                                             << LoggedText(address));
        return false;
    }
    const pid_t pid = m_spawn({kOpener, address});
    if (pid < 0) {
        OMBRIX_LOG(3, "CWebAddressOpener::Open - failed to start " << kOpener << " : " << errno);
        return false;
    }
    if (pid > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_children.push_back(pid);
    }
    return true;
}

bool CWebAddressOpener::TakeOpen()
{
    const auto now = m_clock();
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_recentOpens.empty() && now - m_recentOpens.front() >= std::chrono::seconds(1)) {
        m_recentOpens.pop_front();
    }
    if (m_recentOpens.size() >= kMaxOpensPerSecond) {
        return false;
    }
    m_recentOpens.push_back(now);
    return true;
}

void CWebAddressOpener::ReapEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_children.erase(std::remove_if(m_children.begin(), m_children.end(),
                                    [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                     m_children.end());
}

}  // namespace ombrix::platform::shell
