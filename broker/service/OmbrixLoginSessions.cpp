#include "broker/service/OmbrixLoginSessions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/base/OmbrixUniqueFd.h"

using ombrix::platform::base::CUniqueFd;

namespace ombrix::broker::service {

namespace {

constexpr std::size_t kMostFileBytes = 64 * 1024;

bool ParseNumber(const std::string& text, std::uint64_t most, std::uint64_t& value)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::stoull(text);
    return value <= most;
}

// A whole small file, read without following a link; false with errno set
// when it could not be.
bool ReadSmallFile(const std::string& path, std::string& text)
{
    CUniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
        return false;
    }
    text.clear();
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(file.Get(), chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
        if (text.size() > kMostFileBytes) {
            errno = EFBIG;
            return false;
        }
    }
    return got == 0;
}

std::map<std::string, std::string> SessionValues(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Logged out: logind keeps the file while processes of the session linger.
bool IsClosing(const std::map<std::string, std::string>& values)
{
    const auto state = values.find("STATE");
    return state != values.end() && state->second == "closing";
}

bool IsSessionId(const std::string& id)
{
    return !id.empty() && id.size() <= 64 && id[0] != '.' && id.find('/') == std::string::npos;
}

bool IsSafeDisplay(const std::string& display)
{
    return display.size() >= 2 && display.size() <= 16 && display[0] == ':' &&
           display.find_first_not_of("0123456789.", 1) == std::string::npos;
}

// The kernel's login session of a session's leader; unknown when unset or
// unreadable.
std::uint32_t AuditSessionOf(const std::string& leaderText)
{
    std::uint64_t number = 0;
    std::string audit;
    if (!ParseNumber(leaderText, 0x3FFFFFFF, number) ||
        !ReadSmallFile("/proc/" + std::to_string(number) + "/sessionid", audit)) {
        return kUnknownAuditSession;
    }
    while (!audit.empty() && audit.back() == '\n') {
        audit.pop_back();
    }
    return ParseNumber(audit, 0xFFFFFFFEu, number) ? static_cast<std::uint32_t>(number) : kUnknownAuditSession;
}

std::uint32_t AuditSessionOf(pid_t leader)
{
    return AuditSessionOf(std::to_string(leader));
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string LoginSessionsFolder()
{
    if (const char* folder = std::getenv("OMBRIX_LOGIN_SESSIONS_DIR"); folder != nullptr && *folder == '/') {
        return folder;
    }
    return "/run/systemd/sessions";
}

bool ParseLoginSession(const std::string& id, const std::string& text, OmbrixLoginSession& session)
{
    auto values = SessionValues(text);
    std::uint64_t number = 0;
    if (!IsSessionId(id) || !ParseNumber(values["UID"], 0xFFFFFFFEu, number) ||
        number == 0) {
        return false;
    }
    session = OmbrixLoginSession{};
    session.id = id;
    session.user = static_cast<uid_t>(number);
    session.type = values["TYPE"];
    if (session.type != "x11" && session.type != "wayland") {
        return false;
    }
    if (values.count("CLASS") != 0 && values["CLASS"] != "user") {
        return false;  // greeters and the like
    }
    if (IsClosing(values)) {
        return false;
    }
    if (IsSafeDisplay(values["DISPLAY"])) {
        session.display = values["DISPLAY"];
    }
    if (ParseNumber(values["LEADER"], 0x3FFFFFFF, number)) {
        session.leader = static_cast<pid_t>(number);
        session.auditSession = AuditSessionOf(session.leader);
    }
    return true;
}

std::vector<OmbrixLoginSession> ListGraphicalSessions(const std::string& folder)
{
    std::vector<OmbrixLoginSession> sessions;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return sessions;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string text;
        OmbrixLoginSession session;
        if (name.empty() || name[0] == '.' || !ReadSmallFile(folder + "/" + name, text) ||
            !ParseLoginSession(name, text, session)) {
            continue;
        }
        sessions.push_back(session);
    }
    ::closedir(dir);
    return sessions;
}

bool LoginSessionEnded(const std::string& folder, const std::string& id, uid_t user)
{
    if (!IsSessionId(id) || !IsFolder(folder)) {
        return false;
    }
    std::string text;
    if (!ReadSmallFile(folder + "/" + id, text)) {
        return errno == ENOENT;
    }
    auto values = SessionValues(text);
    return IsClosing(values) || values["UID"] != std::to_string(user);
}

bool AuditSessionEnded(const std::string& folder, uid_t user, std::uint32_t auditSession)
{
    if (auditSession == kUnknownAuditSession || !IsFolder(folder)) {
        return false;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool listed = false;
    for (const dirent* entry = ::readdir(dir); entry != nullptr && !listed; entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        std::string text;
        if (!IsSessionId(name) || !ReadSmallFile(folder + "/" + name, text)) {
            continue;
        }
        auto values = SessionValues(text);
        // Where the kernel keeps login sessions, logind names each by its
        // number; the leader's tells it where it does not.
        listed = values["UID"] == std::to_string(user) && !IsClosing(values) &&
                 (name == std::to_string(auditSession) || AuditSessionOf(values["LEADER"]) == auditSession);
    }
    ::closedir(dir);
    return !listed;
}

std::vector<std::string> SessionVariables(const OmbrixLoginSession& session)
{
    static const std::set<std::string> kTaken = {"XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                 "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "LANG",
                                                 "LANGUAGE"};
    std::map<std::string, std::string> found;
    std::string environ;
    // The leader belongs to the user: its environment is the user's words,
    // taken only for these names and handed on as arguments, never a shell.
    if (session.leader > 0 && ReadSmallFile("/proc/" + std::to_string(session.leader) + "/environ", environ)) {
        std::istringstream entries(environ);
        for (std::string entry; std::getline(entries, entry, '\0');) {
            const auto equals = entry.find('=');
            if (equals != std::string::npos && kTaken.count(entry.substr(0, equals)) != 0 &&
                entry.find('\n') == std::string::npos) {
                found[entry.substr(0, equals)] = entry.substr(equals + 1);
            }
        }
    }
    const std::string runtime = "/run/user/" + std::to_string(session.user);
    found["XDG_RUNTIME_DIR"] = runtime;
    found.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
    found["XDG_SESSION_ID"] = session.id;
    found["XDG_SESSION_TYPE"] = session.type;
    if (!session.display.empty()) {
        found["DISPLAY"] = session.display;
    }
    std::vector<std::string> variables;
    for (const auto& [name, value] : found) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

}  // namespace ombrix::broker::service
