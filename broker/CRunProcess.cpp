#include "CRunProcess.h"

#include <cstring>

#include "platform/logging/OmbrixLog.h"

void CRunProcess::SetSession(uid_t user, std::vector<std::string> variables)
{
    m_user = user;
    m_variables = std::move(variables);
    m_launch.reset();
}

bool CRunProcess::FindProcess(pid_t& processId)
{
    try {
        // The programs the broker started are its children: an ended one is
        // reaped here rather than left a zombie (zombies never count).
        ombrix::platform::ReapEndedChildren();
        if (m_fileName.empty()) {
            return false;
        }
        const auto found = ombrix::platform::FindProcessByName(
            m_fileName, m_user != 0 ? std::optional<uid_t>(m_user) : std::nullopt);
        if (!found) {
            return false;
        }
        processId = *found;
        return true;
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
    auto launch = ombrix::platform::LaunchForUser(m_user, program, m_variables);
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
    if (!ombrix::platform::KillProcessOfUser(processId, m_user)) {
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
        const auto started = ombrix::platform::StartAsUser(*m_launch, error);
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
