// The elevated broker of one graphical session: it serves the broker pipe,
// keeps the session's tray application running as the startup mode asks, and
// when it ends (the service stops, its login session is over, a signal),
// releases every block and tells the tray application to close. It
// waits in one poll on its message queue, the service's state file (inotify)
// and its signals (signalfd). Its exit code is 0 once it runs; a command line
// it does not understand gives 2, and a start that cannot serve the session
// says why on standard error and gives 1.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "broker/COmbrixStudentPipeBroker.h"
#include "broker/COmbrixStudentWatcherWnd.h"
#include "broker/IOmbrixBrokerLayers.h"
#include "broker/OmbrixServiceState.h"
#include "broker/service/OmbrixLoginSessions.h"
#include "common/OmbrixUtilsHelpers.h"
#include "platform/base/OmbrixStringHelpers.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/logging/IOmbrixLogger.h"
#include "platform/logging/OmbrixLog.h"
#include "platform/login/OmbrixLoginIdentity.h"
#include "platform/process/OmbrixUserProcess.h"
#include "platform/system/OmbrixModuleInfo.h"
#include "platform/threads/OmbrixThreads.h"
#include "platform/threads/OmbrixWindowMessages.h"
#include "settings/CStudentRegSettings.h"

using ombrix::broker::COmbrixStudentPipeBroker;
using ombrix::broker::COmbrixStudentWatcherWnd;
using ombrix::broker::IOmbrixSignOutSink;
using ombrix::broker::MakePlatformInputBlock;
using ombrix::broker::MakePlatformWebFilter;
using ombrix::broker::OmbrixBrokerSession;
using ombrix::broker::service::LoginSessionEnded;
using ombrix::broker::service::LoginSessionsFolder;
using ombrix::platform::logging::GetOmbrixLogger;
using ombrix::platform::logging::kOmbrixLogFileSize;
using ombrix::platform::logging::kOmbrixLogMinFreeSpace;
using ombrix::platform::logging::kOmbrixLogTotalSize;
using ombrix::settings::CStudentRegSettings;

extern char** environ;

namespace {

using ombrix::broker::ServiceState;

const char kUsage[] =
    "usage: OmbrixSystemBrokerStudent [--user UID [--session N]] [--env NAME=VALUE]... [--state-file PATH]\n"
    "       OmbrixSystemBrokerStudent --help | --version\n"
    "\n"
    "Runs as root for one graphical session. Without --user it serves the login\n"
    "it was started in, and its own session variables; a service names the\n"
    "session's user (and login session) and passes the session's variables\n"
    "(DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR, XDG_SESSION_ID, ...) with --env.\n"
    "It ends by itself when systemd-logind no longer lists XDG_SESSION_ID as a\n"
    "session of the user's.\n";

// What the programs started for a session get of its variables; nothing else
// of a broker's environment reaches them.
const std::set<std::string> kSessionVariables = {
    "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "XDG_SESSION_TYPE", "XDG_SESSION_ID", "XDG_SESSION_CLASS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
    "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "TZ"};
// Where the broker's own programs find the pipes and the machine's settings:
// passed on from the broker, so that both sides use the same.
const std::vector<std::string> kSharedLocations = {"OMBRIX_RUNTIME_DIR", "OMBRIX_MACHINE_HIVE",
                                                   "OMBRIX_BROKER_UID"};

constexpr std::chrono::milliseconds kShutdownWait{5000};
// The main thread's timer that looks whether the login session is over; the
// watcher's own is 5.
constexpr std::uintptr_t kSessionTimerId = 6;
constexpr std::uint32_t kSessionTimerMs = 5000;

struct Options {
    std::optional<uid_t> user;
    std::optional<std::uint32_t> session;
    std::vector<std::string> variables;
    std::string stateFile;
};

bool ParseNumber(const char* text, std::uint32_t& value)
{
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || number >= 0xFFFFFFFFull) {
        return false;
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

std::string NameOf(const std::string& variable)
{
    return variable.substr(0, variable.find('='));
}

bool IsSessionVariable(const std::string& variable)
{
    return variable.find('=') != std::string::npos && kSessionVariables.count(NameOf(variable)) != 0;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    // Every option takes a value.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        std::uint32_t number = 0;
        if (option == "--user" && ParseNumber(value, number)) {
            options.user = static_cast<uid_t>(number);
        } else if (option == "--session" && ParseNumber(value, number)) {
            options.session = number;
        } else if (option == "--env" && value != nullptr && IsSessionVariable(value)) {
            options.variables.emplace_back(value);
        } else if (option == "--state-file" && value != nullptr && *value == '/') {
            options.stateFile = value;
        } else {
            return false;
        }
    }
    return !options.session || options.user;
}

std::string VariableValue(const std::vector<std::string>& variables, const std::string& name)
{
    std::string value;
    for (const auto& variable : variables) {
        if (NameOf(variable) == name) {
            value = variable.substr(name.size() + 1);
        }
    }
    return value;
}

std::string LogFolder()
{
    if (const char* dir = std::getenv("OMBRIX_LOG_DIR"); dir != nullptr && *dir == '/') {
        return dir;
    }
    return "/var/log/ombrix/OmbrixSystemBrokerStudent";
}

std::string HomeOf(uid_t user)
{
    const auto launch = ombrix::platform::process::LaunchForUser(user, "/", {});
    return launch ? VariableValue(launch->environment, "HOME") : std::string();
}

// The session this broker serves and what the pipe server is to name.
OmbrixBrokerSession MakeSession(const Options& options,
                                std::optional<ombrix::platform::login::LoginIdentity>& pipeLogin)
{
    OmbrixBrokerSession session;
    if (options.user) {
        session.user = *options.user;
        session.variables = options.variables;
        pipeLogin = ombrix::platform::login::LoginIdentity{
            *options.user, options.session.value_or(ombrix::platform::login::kUnknownLoginSession)};
    } else {
        session.user = ombrix::platform::login::CurrentLoginIdentity().uid;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (IsSessionVariable(*entry)) {
                session.variables.emplace_back(*entry);
            }
        }
    }
    // The programs it starts reach this broker's pipe whatever login the
    // broker itself was started in, and are found in that login by it.
    const ombrix::platform::login::LoginIdentity login =
        pipeLogin ? *pipeLogin : ombrix::platform::login::CurrentLoginIdentity();
    session.loginSession = login.session;
    session.variables.push_back("OMBRIX_LOGIN_IDENTITY=" + ombrix::platform::login::LoginIdentityText(login));
    for (const auto& name : kSharedLocations) {
        if (const char* value = std::getenv(name.c_str()); value != nullptr) {
            session.variables.push_back(name + "=" + value);
        }
    }
    return session;
}

// Watches the state file's folder; an invalid descriptor when it cannot,
// and the broker then waits for its messages and signals alone.
ombrix::platform::base::CUniqueFd WatchStateFile(const std::string& path)
{
    ombrix::platform::base::CUniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const auto slash = path.rfind('/');
    if (!watch.Valid() || slash == std::string::npos) {
        return {};
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (::inotify_add_watch(watch.Get(), folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_DELETE_SELF) < 0) {
        OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - can't watch the service state in " << folder << ": "
                                                                                      << std::strerror(errno));
        return {};
    }
    return watch;
}

// Whether the state file itself was written, created, replaced or changed
// among the folder's events (or may have been, when the queue overflowed):
// anything else there (another session's pipe, a temporary file) says
// nothing about the service.
bool StateFileChanged(int fd, const std::string& fileName)
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            changed = changed || (event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && fileName == event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return changed;
}

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

enum class LoopEnd { Quit, ServiceStopped, SessionEnded, Signal, Failed };

struct LoopWatch {
    int signalFd = -1;
    int stateWatch = -1;
    std::string statePath;
    // The logind session served (XDG_SESSION_ID) and its user; looked at on
    // the session timer.
    std::string loginSession;
    uid_t user = 0;
};

LoopEnd RunLoop(COmbrixStudentWatcherWnd& watcher, const LoopWatch& watch)
{
    // Only a change to "stopped" counts: a "stopped" already there is what an
    // earlier run of the service left, as a stopped service's event no longer
    // exists. Read after the watch began, so that no change falls between.
    ServiceState state = ombrix::broker::ReadServiceState(watch.statePath);
    const std::string stateFile = FileNameOf(watch.statePath);
    while (true) {
        ombrix::ThreadMessage message;
        while (ombrix::PeekMessage(&message, true)) {
            if (message.message == ombrix::kWmQuit) {
                return LoopEnd::Quit;
            }
            if (message.window == 0 && message.message == ombrix::kWmTimer && message.wParam == kSessionTimerId) {
                if (LoginSessionEnded(LoginSessionsFolder(), watch.loginSession, watch.user)) {
                    OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - login session " << watch.loginSession
                                                                               << " is over; ending.");
                    return LoopEnd::SessionEnded;
                }
                continue;
            }
            if (watcher.HandleThreadMessage(message)) {
                continue;
            }
            if (message.window != 0) {
                ombrix::DispatchMessage(message);
            } else if (message.deleter != nullptr) {
                message.deleter(message.lParam);
            }
        }
        pollfd descriptors[2] = {{watch.signalFd, POLLIN, 0}, {watch.stateWatch, POLLIN, 0}};
        const std::size_t count = watch.stateWatch >= 0 ? 2 : 1;
        const int timeout = ombrix::GetQueueTimeoutMs();
        const auto wait = ombrix::WaitForQueueOrDescriptors(
            descriptors, count, timeout < 0 ? ombrix::kInfinite : static_cast<std::uint32_t>(timeout));
        if (wait == ombrix::QueueWait::Failed) {
            OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - the wait failed: " << std::strerror(errno));
            return LoopEnd::Failed;
        }
        if ((descriptors[0].revents & POLLIN) != 0) {
            signalfd_siginfo info {};
            if (::read(watch.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - ending on signal " << info.ssi_signo);
                return LoopEnd::Signal;
            }
        }
        if (count == 2 && (descriptors[1].revents & POLLIN) != 0 && StateFileChanged(watch.stateWatch, stateFile)) {
            const ServiceState now = ombrix::broker::ReadServiceState(watch.statePath);
            if (now == ServiceState::Stopped && state != ServiceState::Stopped) {
                return LoopEnd::ServiceStopped;
            }
            state = now;
        }
    }
}

const char* EndText(LoopEnd end)
{
    switch (end) {
    case LoopEnd::ServiceStopped:
        return "the service stopped";
    case LoopEnd::SessionEnded:
        return "the login session is over";
    case LoopEnd::Signal:
        return "ended by a signal";
    case LoopEnd::Quit:
    case LoopEnd::Failed:
    default:
        return "ending";
    }
}

// Says why the broker cannot start on standard error (and in its log once
// that runs): 1.
int StartFailed(const std::string& why)
{
    std::cerr << "OmbrixSystemBrokerStudent - " << why << "\n";
    OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - " << why);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "OmbrixSystemBrokerStudent " << ombrix::platform::system::ProductVersion() << "\n";
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::cerr << kUsage;
        return 2;
    }
    // It starts programs as the session's user and filters that user's
    // traffic: nothing of that is possible without root, or for root.
    if (::geteuid() != 0) {
        return StartFailed("runs only as root");
    }
    std::optional<ombrix::platform::login::LoginIdentity> pipeLogin;
    const OmbrixBrokerSession session = MakeSession(options, pipeLogin);
    if (session.user == 0) {
        return StartFailed(options.user ? "the session's user is root, for whom nothing is started"
                                        : "started outside any user's login: name the session's user with --user");
    }

    // Signals are read as data, before any thread starts, so every thread
    // inherits the mask; the programs it starts get their defaults back.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const ombrix::platform::base::CUniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd.Valid()) {
        return StartFailed(std::string("can't read signals: ") + std::strerror(errno));
    }
    ::signal(SIGPIPE, SIG_IGN);

    GetOmbrixLogger()->Init(CStudentRegSettings(true).GetLoggingLevel(), LogFolder(), kOmbrixLogFileSize,
                            kOmbrixLogTotalSize, kOmbrixLogMinFreeSpace);

    ombrix::wstring folder16;
    ombrix::wstring fileName16;
    ombrix::common::GetModuleFileInfo(folder16, fileName16);
    const std::string folder = ombrix::platform::base::Utf16ToUtf8(folder16);

    const std::string display = VariableValue(session.variables, "DISPLAY");
    std::string xauthority = VariableValue(session.variables, "XAUTHORITY");
    if (xauthority.empty()) {
        const std::string home = HomeOf(session.user);
        xauthority = home.empty() ? std::string() : home + "/.Xauthority";
    }
    OMBRIX_LOG(4, "OmbrixSystemBrokerStudent - serving user " << session.user << " on display '" << display
                                                              << "'.");

    const uid_t user = session.user;
    auto spWatcher = std::make_shared<COmbrixStudentWatcherWnd>(
        folder, session, [display, xauthority, user, pipeLogin](std::weak_ptr<IOmbrixSignOutSink> signOut) {
            COmbrixStudentPipeBroker::Parts parts;
            parts.inputBlock = MakePlatformInputBlock(display, xauthority, user);
            parts.makeWebFilter = [] { return MakePlatformWebFilter(); };
            parts.signOut = std::move(signOut);
            parts.session = pipeLogin;
            return std::make_shared<COmbrixStudentPipeBroker>(std::move(parts));
        });

    if (!spWatcher->Start()) {
        spWatcher.reset();
        const int code = StartFailed("can't serve the session of user " + std::to_string(session.user));
        GetOmbrixLogger()->Shutdown();
        return code;
    }
    LoopWatch watch;
    watch.signalFd = signalFd.Get();
    watch.statePath = options.stateFile.empty() ? ombrix::broker::ServiceStatePath() : options.stateFile;
    const ombrix::platform::base::CUniqueFd stateWatch = WatchStateFile(watch.statePath);
    watch.stateWatch = stateWatch.Get();
    watch.loginSession = VariableValue(session.variables, "XDG_SESSION_ID");
    watch.user = session.user;
    if (!watch.loginSession.empty() && ombrix::SetThreadTimer(kSessionTimerId, kSessionTimerMs) != kSessionTimerId) {
        OMBRIX_LOG(3, "OmbrixSystemBrokerStudent - can't look at login session " << watch.loginSession);
    }
    const LoopEnd end = RunLoop(*spWatcher, watch);
    // Closes the pipe before releasing every block and the filter.
    spWatcher->Stop();
    // However the broker ends (the service stopped, the login is over, the
    // service ended it for a session it no longer lists), the tray it kept
    // running would run on without a broker, and the user's next login would
    // find it there.
    const int error = spWatcher->CloseApplication(kShutdownWait);
    OMBRIX_LOG(error == 0 || error == ESRCH ? 1 : 3,
               "OmbrixSystemBrokerStudent - " << EndText(end) << "; telling the tray application to close: "
                                              << (error == 0 ? "done" : std::strerror(error)));
    spWatcher.reset();
    GetOmbrixLogger()->Shutdown();
    return 0;
}
