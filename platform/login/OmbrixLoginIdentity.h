#pragma once
// Who a process belongs to as a login: the user who logged in and the login
// session, as the kernel's audit records keep them (/proc/<pid>/loginuid and
// sessionid). They survive setuid and sudo, so an elevated helper started in a
// user's session still names that user and session; a process outside any
// login (a service, a container) falls back to its real user and an unknown
// session.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ombrix::platform::login {

constexpr std::uint32_t kUnknownLoginSession = 0xFFFFFFFFu;

struct LoginIdentity {
    uid_t uid = 0;
    std::uint32_t session = kUnknownLoginSession;

    bool operator==(const LoginIdentity& o) const { return uid == o.uid && session == o.session; }
    bool operator!=(const LoginIdentity& o) const { return !(*this == o); }
};

// The identity of the calling process. A program that a broker started for a
// login outside its own (the broker of a system service) is told that login
// in $OMBRIX_LOGIN_IDENTITY ("u<uid>" or "u<uid>-s<session>"); it is taken
// only when it names this process's own real user.
LoginIdentity CurrentLoginIdentity();

// The identity another process names for itself by the same rule: the
// $OMBRIX_LOGIN_IDENTITY it was started with (from /proc/<pid>/environ) when
// that names its real user, else its audit login and session. Nothing when
// the process is gone or any of it cannot be read (reading another user's
// environment takes root).
std::optional<LoginIdentity> LoginIdentityOfProcess(pid_t pid);

// The identity a LoginIdentityText names; false for any other text.
bool ParseLoginIdentityText(const std::string& text, LoginIdentity& identity);

// "u<uid>-s<session>", or "u<uid>" when the session is unknown: a file-name
// component that differs for every login.
std::string LoginIdentityText(const LoginIdentity& identity);

}  // namespace ombrix::platform::login
