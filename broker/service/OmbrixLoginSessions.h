#pragma once
// The graphical sessions of the machine, as systemd-logind lists them in its
// run-time folder (one file of KEY=VALUE lines per session). Each is read as
// outside input: only the keys used here, numbers as numbers.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::broker::service {

constexpr std::uint32_t kUnknownAuditSession = 0xFFFFFFFFu;

struct OmbrixLoginSession {
    std::string id;       // logind's name of the session
    uid_t user = 0;
    std::string type;     // "x11" or "wayland"
    std::string display;  // ":N" for x11
    pid_t leader = 0;
    std::uint32_t auditSession = kUnknownAuditSession;  // the leader's login session
};

// $OMBRIX_LOGIN_SESSIONS_DIR (tests), else /run/systemd/sessions.
std::string LoginSessionsFolder();

// The sessions of real users (not root) with a graphical type; a session
// whose user logged out (logind's "closing") is no longer one.
std::vector<OmbrixLoginSession> ListGraphicalSessions(const std::string& folder);

// One session file's text; false unless it names a graphical session of a
// user other than root.
bool ParseLoginSession(const std::string& id, const std::string& text, OmbrixLoginSession& session);

// Whether the session `id` of `user` in `folder` is over: its file is gone,
// it is closing, or it is another user's. Nothing is known to be over where
// the folder itself is missing (no logind) or `id` is not a session's name.
bool LoginSessionEnded(const std::string& folder, const std::string& id, uid_t user);

// Whether the kernel's login session `auditSession` of `user` is over: no
// session logind lists (of any type) is that login of that user's, by its
// name or by its leader's login session, other than one closing. Nothing is
// known to be over where the folder is missing or the login is unknown.
bool AuditSessionEnded(const std::string& folder, uid_t user, std::uint32_t auditSession);

// "NAME=value" of the session's variables that a broker passes on, read from
// the leader's environment where it has them, with the user's run-time folder
// and session bus otherwise.
std::vector<std::string> SessionVariables(const OmbrixLoginSession& session);

}  // namespace ombrix::broker::service
