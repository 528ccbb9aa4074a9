#include "platform/webfilter/OmbrixNftRuleset.h"

#include <sstream>

namespace ombrix::platform::webfilter {

namespace {

constexpr uid_t kNoUser = static_cast<uid_t>(-1);

std::string PortSet(const std::set<std::uint16_t>& ports)
{
    std::string text = "{ ";
    bool first = true;
    for (const std::uint16_t port : ports) {
        if (!first) {
            text += ", ";
        }
        text += std::to_string(port);
        first = false;
    }
    return text + " }";
}

}  // namespace

std::string WebFilterTableName(uid_t user)
{
    return "ombrix_webfilter_" + std::to_string(user);
}

bool IsPlainCgroupPath(const std::string& path)
{
    if (path.empty() || path.front() == '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        for (const char c : part) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '_' || c == '-' || c == '.';
            if (!plain) {
                return false;
            }
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return true;
}

std::string BuildRemoveRuleset(uid_t user)
{
    // Adding first makes the delete succeed when no table exists, on every
    // nftables version; both run as one transaction.
    const std::string table = WebFilterTableName(user);
    return "add table inet " + table + "\ndelete table inet " + table + "\n";
}

std::optional<std::string> BuildBlockRuleset(uid_t user, const std::set<std::uint16_t>& ports,
                                             const std::optional<OmbrixNftCgroup>& exceptions)
{
    if (user == kNoUser || (exceptions && (!IsPlainCgroupPath(exceptions->path) || exceptions->level == 0))) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << BuildRemoveRuleset(user);
    text << "table inet " << WebFilterTableName(user) << " {\n";
    text << "\tchain output {\n";
    text << "\t\ttype filter hook output priority 0; policy accept;\n";
    if (!ports.empty()) {
        if (exceptions) {
            text << "\t\tsocket cgroupv2 level " << exceptions->level << " \"" << exceptions->path << "\" accept\n";
        }
        // A reset ends a TCP connect at once with "connection refused".
        text << "\t\tmeta skuid " << user << " tcp dport " << PortSet(ports) << " reject with tcp reset\n";
        text << "\t\tmeta skuid " << user << " udp dport " << PortSet(ports) << " reject\n";
    }
    text << "\t}\n}\n";
    return text.str();
}

}  // namespace ombrix::platform::webfilter
