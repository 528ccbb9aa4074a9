#pragma once
// Acts, from the root broker, on one program of the session's user: finds
// whether it runs, ends it, and starts it as that user with a fresh
// environment of the session's variables. One object serves one operation.
//
// Only the program's file name is compared, so a copy of it from another
// folder counts as running. A process counts only in the session's login:
// the same user in another login session (a second seat, a remote login) has
// a tray of its own. Where the session's login session is not known (no audit
// session, as in a container), any process of the session's user counts.
// The broker itself never changes its ids: the program is started by fork
// and execve (see OmbrixUserProcess.h).
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/IOmbrixBrokerLayers.h"
#include "platform/login/OmbrixLoginIdentity.h"
#include "platform/process/OmbrixUserProcess.h"

namespace ombrix::broker {

class CRunProcess {
public:
    // The session's login, as the programs it starts are told it (user 0:
    // none known, as for the services' session), and the "NAME=value"
    // variables they get.
    void SetSession(const ombrix::platform::login::LoginIdentity& login, std::vector<std::string> variables);
    // Where the program is looked for, ended and started: the machine's
    // processes unless set.
    void SetUserProcesses(std::shared_ptr<IOmbrixUserProcesses> table) { m_spProcesses = std::move(table); }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }
    // Without a trailing slash; the program is folder + "/" + file name.
    void SetFolder(std::string folder) { m_folder = std::move(folder); }
    void SetArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    // End a running instance before starting a new one.
    void SetEndFirst(bool endFirst) { m_endFirst = endFirst; }

    // Looks for a running process of the file name in the session's login;
    // true with the first one's id.
    bool FindProcess(pid_t& processId);
    // Looks for one of the session's user left from another login of theirs
    // that `ended` says is over: the user's next login finds their tray of
    // the last one still running. Never where this session's login is not
    // known (every login is this one's then).
    using LoginEnded = std::function<bool(const ombrix::platform::login::LoginIdentity&)>;
    bool FindProcessOfEndedLogin(const LoginEnded& ended, pid_t& processId);
    // Looks the session's user up (ids, groups, home): the stand-in for the
    // user's token. False at once without a session user.
    bool QueryUserToken();
    // SIGKILL through a pidfd, only for a process of the session's user.
    bool KillProcess(pid_t processId);
    // Makes sure the program runs as the session's user: true at once when it
    // does (unless it is to be ended first), else starts it.
    bool RunAsUser();
    // Starts the program with what QueryUserToken found.
    bool StartProcess();

    // The process started last; -1 before.
    pid_t ProcessId() const { return m_processId; }

private:
    IOmbrixUserProcesses& Processes();
    bool FindFirst(const std::function<bool(pid_t)>& matches, pid_t& processId);

    uid_t m_user = 0;
    std::uint32_t m_loginSession = ombrix::platform::login::kUnknownLoginSession;
    std::shared_ptr<IOmbrixUserProcesses> m_spProcesses;
    std::vector<std::string> m_variables;
    std::optional<ombrix::platform::process::OmbrixUserLaunch> m_launch;  // the "token"
    std::string m_fileName;
    std::string m_folder;
    std::vector<std::string> m_arguments;
    bool m_endFirst = false;
    pid_t m_processId = -1;
};

}  // namespace ombrix::broker
