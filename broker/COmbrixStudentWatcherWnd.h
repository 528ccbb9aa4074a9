#pragma once
// The broker's main-loop object: it holds the pipe broker, keeps the tray
// application running in the session as the startup mode asks (on a 5-second
// timer of the main thread's queue), lifts every block when the tray
// application is not running, keeps only the allowed programs themselves
// past the web filter, replaces the tray application that signs out and
// opens the web addresses it hands over, as programs of the session's own
// (what the tray application started itself would share its way past the
// web filter). Everything here runs on the main thread; the pipe thread only
// posts the sign-outs and addresses to it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broker/COmbrixStudentPipeBroker.h"
#include "broker/IOmbrixBrokerLayers.h"
#include "platform/threads/OmbrixThreads.h"

namespace ombrix::broker {

// The graphical session a broker serves.
struct OmbrixBrokerSession {
    uid_t user = 0;  // 0: not known
    // "NAME=value": what the programs started for the session get on top of
    // their user's own (DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, ...).
    std::vector<std::string> variables;
    // The login session the programs started for it are told (an audit
    // session id); where it is not known, a tray of the user in any session
    // counts as this session's.
    std::uint32_t loginSession = ombrix::platform::login::kUnknownLoginSession;
};

class COmbrixStudentWatcherWnd : public IOmbrixSignOutSink,
                                 public std::enable_shared_from_this<COmbrixStudentWatcherWnd> {
public:
    static constexpr std::uintptr_t kTimerId = 5;
    static constexpr std::uint32_t kTimerIntervalMs = 5000;
    static constexpr int kSignOutPasses = 10;
    static constexpr std::uint32_t kSignOutPassMs = 500;
    static constexpr char kTrayProgram[] = "OmbrixStudent";
    // The desktop's opener, from the first folder that has it.
    static constexpr const char* kWebOpenerFolders[] = {"/usr/bin", "/bin"};
    static constexpr char kWebOpener[] = "xdg-open";
    // How long a tray left from the user's last login has to confirm it
    // closes, on the main thread.
    static constexpr std::chrono::milliseconds kLeftoverCloseWait{2000};

    // Makes a broker that hands its sign-outs to `signOut`.
    using BrokerFactory =
        std::function<std::shared_ptr<COmbrixStudentPipeBroker>(std::weak_ptr<IOmbrixSignOutSink> signOut)>;

    // `folder`: where the tray application is; made on the main thread,
    // whose queue gets the timer and the sign-outs.
    COmbrixStudentWatcherWnd(std::string folder, OmbrixBrokerSession session, BrokerFactory makeBroker);
    ~COmbrixStudentWatcherWnd() override;

    bool Start();
    void Stop();
    void OnTimer();
    // On the main thread: replaces the tray application `processId` that
    // signed out, waiting up to about 5 seconds for it to end by itself.
    void HandleSignOutApp(pid_t processId);
    // On the main thread: starts the desktop's opener for the address as the
    // session's user.
    void OpenWebAddress(const std::string& address);
    void RunApplication();
    // Tells the tray application of this session's login, where one runs, to
    // close, through the channel the tray listens on, waiting up to `wait`
    // for it to confirm: 0, ESRCH when none runs, or why it could not.
    int CloseApplication(std::chrono::milliseconds wait);
    bool EnsureBroker();
    bool StopBroker();

    // From the pipe thread: posted to the main thread.
    std::uint32_t OnSignOutApp(pid_t process) override;
    std::uint32_t OnOpenWebAddress(const std::string& address) override;

    // Hands one message taken from the main thread's queue to the watcher:
    // true when it was one of its own.
    bool HandleThreadMessage(const ombrix::ThreadMessage& message);

    const OmbrixBrokerSession& Session() const { return m_session; }
    // Where the tray application is found, ended and started: the machine's
    // processes unless set.
    void SetUserProcesses(std::shared_ptr<IOmbrixUserProcesses> processes) { m_spProcesses = std::move(processes); }

private:
    bool InitializeSessionId();
    bool StartTimer();
    // For a program of the session's user in `folder`.
    void PrepareProgram(class CRunProcess& process, const std::string& folder, const std::string& fileName) const;
    // Tells the tray `processId` of the session's user to close: see
    // CloseApplication.
    int CloseTray(pid_t processId, std::chrono::milliseconds wait) const;
    // Where the tray of a login of the user's that is over still runs: tells
    // it to close (ends it where it cannot be told, or was told a tick ago),
    // and true: nothing is to be started beside it, as a second instance
    // would only show the first one's window.
    bool CloseTrayOfEndedLogin(CRunProcess& process);

    const std::string m_folder;
    bool m_timerStarted = false;
    OmbrixBrokerSession m_session;
    bool m_sessionKnown = false;
    bool m_launchedOnce = false;
    // The tray of an ended login told to close at the last tick; 0: none.
    pid_t m_leftoverTold = 0;
    std::shared_ptr<COmbrixStudentPipeBroker> m_spBroker;
    std::shared_ptr<IOmbrixUserProcesses> m_spProcesses;
    const BrokerFactory m_makeBroker;
    const ombrix::ThreadId m_mainThread;
};

}  // namespace ombrix::broker
