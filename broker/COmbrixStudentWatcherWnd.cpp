#include "broker/COmbrixStudentWatcherWnd.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "appmessages/OmbrixAppMessages.h"
#include "broker/CRunProcess.h"
#include "broker/service/OmbrixLoginSessions.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/trayshutdown/OmbrixTrayShutdown.h"
#include "settings/CStudentRegSettings.h"

namespace ombrix::broker {

using ombrix::appmessages::WM_OPEN_WEB_ADDRESS;
using ombrix::appmessages::WM_SIGN_OUT_APP;
using ombrix::broker::service::AuditSessionEnded;
using ombrix::broker::service::LoginSessionsFolder;
using ombrix::settings::CStudentRegSettings;

COmbrixStudentWatcherWnd::COmbrixStudentWatcherWnd(std::string folder, OmbrixBrokerSession session,
                                                   BrokerFactory makeBroker)
    : m_folder(std::move(folder)),
      m_session(std::move(session)),
      m_makeBroker(std::move(makeBroker)),
      m_mainThread(ombrix::GetCurrentOmbrixThreadId())
{
}

COmbrixStudentWatcherWnd::~COmbrixStudentWatcherWnd()
{
    Stop();
}

bool COmbrixStudentWatcherWnd::Start()
{
    try {
        if (!InitializeSessionId() || !StartTimer()) {
            return false;
        }
        if (!EnsureBroker()) {
            OMBRIX_LOG(1, "COmbrixStudentWatcherWnd::Start - restarting pipe broker in " << kTimerIntervalMs
                                                                                          << " milliseconds.");
        }
        return true;
    }
    OMBRIX_CATCH_ALL(return false;)
}

void COmbrixStudentWatcherWnd::Stop()
{
    try {
        if (m_timerStarted) {
            ombrix::KillThreadTimer(kTimerId);
            m_timerStarted = false;
        }
        StopBroker();
        m_sessionKnown = false;
    }
    OMBRIX_CATCH_ALL()
}

bool COmbrixStudentWatcherWnd::InitializeSessionId()
{
    if (m_sessionKnown) {
        return true;
    }
    // Root is the services' own user: there is no pupil to start anything for.
    if (m_session.user == 0) {
        OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::InitializeSessionId - can't get session id for current process.");
        return false;
    }
    m_sessionKnown = true;
    return true;
}

bool COmbrixStudentWatcherWnd::StartTimer()
{
    if (m_timerStarted) {
        return true;
    }
    if (ombrix::SetThreadTimer(kTimerId, kTimerIntervalMs) != kTimerId) {
        OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::StartTimer - SetTimer failed with error code " << errno);
        return false;
    }
    m_timerStarted = true;
    return true;
}

bool COmbrixStudentWatcherWnd::EnsureBroker()
{
    if (m_spBroker) {
        return true;
    }
    auto spBroker = m_makeBroker ? m_makeBroker(weak_from_this()) : nullptr;
    if (!spBroker || !spBroker->Start()) {
        return false;
    }
    m_spBroker = std::move(spBroker);
    return true;
}

bool COmbrixStudentWatcherWnd::StopBroker()
{
    if (!m_spBroker) {
        return true;
    }
    const bool stopped = m_spBroker->Stop();
    m_spBroker.reset();
    return stopped;
}

void COmbrixStudentWatcherWnd::OnTimer()
{
    try {
        if (!EnsureBroker()) {
            OMBRIX_LOG(1, "COmbrixStudentWatcherWnd::OnTimer - restarting pipe broker in " << kTimerIntervalMs
                                                                                            << " milliseconds.");
            return;
        }
        RunApplication();
        if (m_spBroker) {
            m_spBroker->KeepOnlyAllowedPrograms();
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentWatcherWnd::PrepareProgram(CRunProcess& process, const std::string& folder,
                                              const std::string& fileName) const
{
    process.SetSession({m_session.user, m_session.loginSession}, m_session.variables);
    process.SetFolder(folder);
    process.SetFileName(fileName);
    if (m_spProcesses) {
        process.SetUserProcesses(m_spProcesses);
    }
}

void COmbrixStudentWatcherWnd::RunApplication()
{
    try {
        const ombrix::settings::StartupMode mode = CStudentRegSettings(true).GetStartupMode();
        CRunProcess process;
        PrepareProgram(process, m_folder, kTrayProgram);
        pid_t running = 0;
        // No input block or web filter outlives the tray application.
        if (!process.FindProcess(running) && m_spBroker) {
            m_spBroker->StopBlocking();
        }
        if (mode == ombrix::settings::StartupMode::Always || (mode == ombrix::settings::StartupMode::Once && !m_launchedOnce)) {
            if (running == 0 && CloseTrayOfEndedLogin(process)) {
                return;
            }
            if (process.RunAsUser()) {
                m_launchedOnce = true;
            } else {
                OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::RunApplication - can't run " << kTrayProgram
                                                                                     << " application.");
            }
        }
    }
    OMBRIX_CATCH_ALL()
}

int COmbrixStudentWatcherWnd::CloseApplication(std::chrono::milliseconds wait)
{
    CRunProcess process;
    PrepareProgram(process, m_folder, kTrayProgram);
    pid_t running = 0;
    return process.FindProcess(running) && running != 0 ? CloseTray(running, wait) : ESRCH;
}

int COmbrixStudentWatcherWnd::CloseTray(pid_t processId, std::chrono::milliseconds wait) const
{
    std::string runtime;
    for (const auto& variable : m_session.variables) {
        if (variable.rfind("XDG_RUNTIME_DIR=", 0) == 0) {
            runtime = variable.substr(std::strlen("XDG_RUNTIME_DIR="));
        }
    }
    return ombrix::platform::trayshutdown::SendTrayShutdown(
        ombrix::platform::trayshutdown::TrayShutdownPath(runtime, m_session.user), m_session.user, wait, processId);
}

bool COmbrixStudentWatcherWnd::CloseTrayOfEndedLogin(CRunProcess& process)
{
    const std::string sessions = LoginSessionsFolder();
    pid_t leftover = 0;
    if (!process.FindProcessOfEndedLogin(
            [&](const ombrix::platform::login::LoginIdentity& login) {
                return AuditSessionEnded(sessions, login.uid, login.session);
            },
            leftover)) {
        m_leftoverTold = 0;
        return false;
    }
    // Told a tick ago and still there, or deaf to the channel: it is ended,
    // as a tray that stays after signing out is, so the session is not left
    // without one for good.
    const int error = leftover == m_leftoverTold ? ETIMEDOUT : CloseTray(leftover, kLeftoverCloseWait);
    if (error != 0) {
        process.KillProcess(leftover);
        m_leftoverTold = 0;
    } else {
        m_leftoverTold = leftover;
    }
    OMBRIX_LOG(error == 0 ? 2 : 3, "COmbrixStudentWatcherWnd::RunApplication - " << kTrayProgram << " " << leftover
                      << " of an ended login still runs; "
                      << (error == 0 ? std::string("told it to close")
                                     : std::string("ended it, as it could not be told: ") + std::strerror(error)));
    return true;
}

void COmbrixStudentWatcherWnd::HandleSignOutApp(pid_t processId)
{
    try {
        CRunProcess process;
        PrepareProgram(process, m_folder, kTrayProgram);
        for (int pass = 0; pass < kSignOutPasses; ++pass) {
            pid_t running = 0;
            const bool found = process.FindProcess(running) && running != 0;
            if (!found) {
                if (process.RunAsUser()) {
                    return;
                }
            } else if (running != processId) {
                return;  // a new instance has started already
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kSignOutPassMs));
        }
        process.SetEndFirst(true);
        if (!process.RunAsUser()) {
            OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::OnSignOutApp - can't run " << kTrayProgram << " application.");
        }
    }
    OMBRIX_CATCH_ALL()
}

void COmbrixStudentWatcherWnd::OpenWebAddress(const std::string& address)
{
    try {
        for (const char* folder : kWebOpenerFolders) {
            if (::access((std::string(folder) + "/" + kWebOpener).c_str(), X_OK) != 0) {
                continue;
            }
            CRunProcess process;
            PrepareProgram(process, folder, kWebOpener);
            process.SetArguments({address});
            if (!process.QueryUserToken() || !process.StartProcess()) {
                OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::OpenWebAddress - can't run " << kWebOpener);
            }
            return;
        }
        OMBRIX_LOG(3, "COmbrixStudentWatcherWnd::OpenWebAddress - no " << kWebOpener << " to open a web address");
    }
    OMBRIX_CATCH_ALL()
}

std::uint32_t COmbrixStudentWatcherWnd::OnOpenWebAddress(const std::string& address)
{
    return ombrix::PostThreadMessage(m_mainThread, WM_OPEN_WEB_ADDRESS, 0,
                                     reinterpret_cast<ombrix::LParam>(new std::string(address)),
                                     ombrix::DeletePayload<std::string>)
               ? ombrix::win32::kErrorSuccess
               : ombrix::win32::kErrorInvalidThreadId;
}

std::uint32_t COmbrixStudentWatcherWnd::OnSignOutApp(pid_t process)
{
    return ombrix::PostThreadMessage(m_mainThread, WM_SIGN_OUT_APP, static_cast<ombrix::WParam>(process), 0)
               ? ombrix::win32::kErrorSuccess
               : ombrix::win32::kErrorInvalidThreadId;
}

bool COmbrixStudentWatcherWnd::HandleThreadMessage(const ombrix::ThreadMessage& message)
{
    if (message.window != 0) {
        return false;
    }
    if (message.message == ombrix::kWmTimer && message.wParam == kTimerId) {
        OnTimer();
        return true;
    }
    if (message.message == WM_SIGN_OUT_APP) {
        HandleSignOutApp(static_cast<pid_t>(message.wParam));
        return true;
    }
    if (message.message == WM_OPEN_WEB_ADDRESS) {
        const auto address = ombrix::TakePayload<std::string>(message.lParam);
        if (address) {
            OpenWebAddress(*address);
        }
        return true;
    }
    return false;
}

}  // namespace ombrix::broker
