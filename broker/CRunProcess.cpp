#include "broker/CRunProcess.h"

#include <cstring>

#include "platform/logging/OmbrixLog.h"

namespace ombrix::broker {

void CRunProcess::SetSession(const ombrix::platform::login::LoginIdentity& login, std::vector<std::string> variables)
{
    m_user = login.uid;
    m_loginSession = login.session;
    m_variables = std::move(variables);
    m_launch.reset();
}

IOmbrixUserProcesses& CRunProcess::Processes()
{
    if (!m_spProcesses) {
        m_spProcesses = MakePlatformUserProcesses();
    }
    return *m_spProcesses;
}

bool CRunProcess::FindProcess(pid_t& processId)
{
    const ombrix::platform::login::LoginIdentity login{m_user, m_loginSession};
    const bool anyLogin = m_user == 0 || m_loginSession == ombrix::platform::login::kUnknownLoginSession;
    // Compared as the program names its own login, so that the tray this
    // broker started (told its login) and one the user started in the session
    // (its audit session) both count.
    return FindFirst(
        [&](pid_t pid) {
            if (anyLogin) {
                return true;
            }
            const auto identity = Processes().LoginOf(pid);
            return identity && *identity == login;
        },
        processId);
}

bool CRunProcess::FindProcessOfEndedLogin(const LoginEnded& ended, pid_t& processId)
{
    if (m_user == 0 || m_loginSession == ombrix::platform::login::kUnknownLoginSession) {
        return false;
    }
    return FindFirst(
        [&](pid_t pid) {
            const auto identity = Processes().LoginOf(pid);
            return identity && identity->uid == m_user && identity->session != m_loginSession && ended(*identity);
        },
        processId);
}

bool CRunProcess::FindFirst(const std::function<bool(pid_t)>& matches, pid_t& processId)
{
    try {
        if (m_fileName.empty()) {
            return false;
        }
        for (const auto& process : Processes().List()) {
            if ((m_user != 0 && process.user != m_user) ||
                !ombrix::platform::process::IsProgramNamed(process.program, m_fileName) || !matches(process.pid)) {
                continue;
            }
            processId = process.pid;
            return true;
        }
        return false;
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRunProcess::QueryUserToken()
{
    // Nothing is ever started as root: a broker without a session user has
    // no one to start programs for.
    if (m_user == 0) {
        return false;
    }
    const std::string program = m_folder.empty() ? m_fileName : m_folder + "/" + m_fileName;
    auto launch = ombrix::platform::process::LaunchForUser(m_user, program, m_variables);
    if (!launch) {
        OMBRIX_LOG(3, "CRunProcess::QueryUserToken - the session user " << m_user << " is not known");
        return false;
    }
    launch->arguments = m_arguments;
    m_launch = std::move(launch);
    return true;
}

bool CRunProcess::KillProcess(pid_t processId)
{
    if (!Processes().Kill(processId, m_user)) {
        OMBRIX_LOG(3, "CRunProcess::KillProcess - KillProcess function call failed with " << errno);
        return false;
    }
    return true;
}

bool CRunProcess::RunAsUser()
{
    try {
        pid_t running = 0;
        if (FindProcess(running) && running != 0) {
            if (!m_endFirst) {
                return true;
            }
            KillProcess(running);
        }
        if (!QueryUserToken()) {
            OMBRIX_LOG(3, "CRunProcess::RunAsUser - QueryUserToken function call failed");
            return false;
        }
        return StartProcess();
    }
    OMBRIX_CATCH_ALL(return false;)
}

bool CRunProcess::StartProcess()
{
    try {
        if (m_fileName.empty() || !m_launch) {
            return false;
        }
        int error = 0;
        const auto started = Processes().Start(*m_launch, error);
        if (!started) {
            OMBRIX_LOG(3, "CRunProcess::StartProcess - could not start " << m_launch->program << ": "
                                                                         << std::strerror(error));
            return false;
        }
        m_processId = *started;
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

}  // namespace ombrix::broker
