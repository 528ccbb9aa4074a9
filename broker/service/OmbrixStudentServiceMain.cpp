// The student service, run as root by its systemd unit: one broker per
// graphical session. It marks the service running in its state file, and at
// each scan of the sessions starts a broker (beside it) for each graphical
// session that has none, starts it again when it ended while the session
// lasts, and ends the broker of a session that is no longer listed. On SIGTERM
// it marks the service stopped, which every broker watches for (they release
// their blocks and tell their tray applications to close), waits for them,
// and ends.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broker/OmbrixServiceState.h"
#include "broker/service/OmbrixLoginSessions.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "platform/system/OmbrixModuleInfo.h"

using ombrix::broker::ServiceState;
using ombrix::broker::ServiceStatePath;
using ombrix::broker::WriteServiceState;
using ombrix::broker::service::kUnknownAuditSession;
using ombrix::broker::service::ListGraphicalSessions;
using ombrix::broker::service::LoginSessionsFolder;
using ombrix::broker::service::OmbrixLoginSession;
using ombrix::broker::service::SessionVariables;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kScanInterval = std::chrono::seconds(5);
constexpr auto kBrokerStopWait = std::chrono::seconds(15);
// How long the broker of an ended session has to end after SIGTERM before it
// is killed.
constexpr auto kBrokerEndWait = std::chrono::seconds(5);
constexpr char kBrokerProgram[] = "OmbrixSystemBrokerStudent";

const char kUsage[] =
    "usage: OmbrixStudentService [--help | --version]\n"
    "\n"
    "The student service, run as root by its systemd unit (ombrix-student.service):\n"
    "one broker (OmbrixSystemBrokerStudent, from its own folder) for each graphical\n"
    "session that systemd-logind lists, ended when its session is no longer listed.\n"
    "It takes no other arguments.\n";

struct Broker {
    pid_t pid = -1;
    // Set once its session is gone and it was told to end.
    std::optional<Clock::time_point> killAt;
};

std::string OwnFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t got = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, got > 0 ? static_cast<std::size_t>(got) : 0);
    return exe.substr(0, exe.rfind('/'));
}

// What a broker needs of the service's own environment: where the pipes,
// settings and logs are (set for tests), and the sanitizers' options.
std::vector<std::string> BrokerEnvironment()
{
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("OMBRIX_", 0) == 0 || variable.rfind("ASAN_OPTIONS=", 0) == 0 ||
            variable.rfind("UBSAN_OPTIONS=", 0) == 0 || variable.rfind("LSAN_OPTIONS=", 0) == 0) {
            env.push_back(variable);
        }
    }
    return env;
}

pid_t StartBroker(const std::string& program, const OmbrixLoginSession& session)
{
    std::vector<std::string> args = {program, "--user", std::to_string(session.user)};
    if (session.auditSession != kUnknownAuditSession) {
        args.insert(args.end(), {"--session", std::to_string(session.auditSession)});
    }
    for (const auto& variable : SessionVariables(session)) {
        args.insert(args.end(), {"--env", variable});
    }
    std::vector<std::string> env = BrokerEnvironment();
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : env) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "OmbrixStudentService - can't start a broker for session %s: %s\n",
                     session.id.c_str(), std::strerror(error));
        return -1;
    }
    std::fprintf(stderr, "OmbrixStudentService - broker %d serves session %s of user %u\n", child,
                 session.id.c_str(), static_cast<unsigned>(session.user));
    return child;
}

void ReapBrokers(std::map<std::string, Broker>& brokers)
{
    pid_t ended;
    while ((ended = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        for (auto it = brokers.begin(); it != brokers.end(); ++it) {
            if (it->second.pid == ended) {
                brokers.erase(it);
                break;
            }
        }
    }
}

// Starts a broker for each listed session without one, and tells the broker
// of each session no longer listed to end: a broker outliving its login would
// keep starting its tray for a login that is gone.
void Scan(const std::string& program, std::map<std::string, Broker>& brokers, Clock::time_point now)
{
    std::set<std::string> listed;
    for (const auto& session : ListGraphicalSessions(LoginSessionsFolder())) {
        listed.insert(session.id);
        if (brokers.count(session.id) == 0) {
            const pid_t broker = StartBroker(program, session);
            if (broker > 0) {
                brokers[session.id].pid = broker;
            }
        }
    }
    for (auto& [id, broker] : brokers) {
        if (listed.count(id) == 0 && !broker.killAt) {
            std::fprintf(stderr, "OmbrixStudentService - session %s ended; ending its broker %d\n", id.c_str(),
                         broker.pid);
            ::kill(broker.pid, SIGTERM);
            broker.killAt = now + kBrokerEndWait;
        }
    }
}

// Kills each broker told to end that is still there after its wait; the
// next time one is due (the next scan when none is).
Clock::time_point KillOverdueBrokers(std::map<std::string, Broker>& brokers, Clock::time_point now,
                                     Clock::time_point nextScan)
{
    Clock::time_point next = nextScan;
    for (auto& [id, broker] : brokers) {
        if (!broker.killAt) {
            continue;
        }
        if (*broker.killAt <= now) {
            std::fprintf(stderr, "OmbrixStudentService - broker %d of ended session %s did not end; killing it\n",
                         broker.pid, id.c_str());
            ::kill(broker.pid, SIGKILL);
            broker.killAt = Clock::time_point::max();
        } else {
            next = std::min(next, *broker.killAt);
        }
    }
    return next;
}

int Usage(FILE* to, int code)
{
    std::fputs(kUsage, to);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        return Usage(stdout, 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("OmbrixStudentService %s\n", ombrix::platform::system::ProductVersion().c_str());
        return 0;
    }
    if (argc > 1) {
        return Usage(stderr, 2);
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const ombrix::platform::base::CUniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd.Valid()) {
        std::fprintf(stderr, "OmbrixStudentService - can't read signals: %s\n", std::strerror(errno));
        return 1;
    }
    // Where the state file goes: checked as the brokers' pipes' folder is, so
    // that a link or a folder others may write to is never written through.
    const std::string runtime = ombrix::platform::localpipe::PipeRuntimeDirectory();
    if (const int error = ombrix::platform::localpipe::PreparePipeFolder(runtime); error != 0) {
        std::fprintf(stderr, "OmbrixStudentService - can't use %s as the run-time folder: %s\n", runtime.c_str(),
                     std::strerror(error));
        return 1;
    }
    const std::string statePath = ServiceStatePath();
    if (!WriteServiceState(statePath, ServiceState::Running)) {
        std::fprintf(stderr, "OmbrixStudentService - can't write %s: %s\n", statePath.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string program = OwnFolder() + "/" + kBrokerProgram;
    std::map<std::string, Broker> brokers;  // by logind session
    bool stopping = false;
    auto nextScan = Clock::now();
    while (!stopping) {
        ReapBrokers(brokers);
        auto now = Clock::now();
        if (now >= nextScan) {
            Scan(program, brokers, now);
            nextScan = now + kScanInterval;
        }
        const auto due = KillOverdueBrokers(brokers, now, nextScan);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd signal {signalFd.Get(), POLLIN, 0};
        if (::poll(&signal, 1, static_cast<int>(std::clamp<long long>(wait, 0, INT_MAX))) > 0) {
            signalfd_siginfo info {};
            while (::read(signalFd.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT) {
                    stopping = true;
                }
            }
        }
    }
    WriteServiceState(statePath, ServiceState::Stopped);
    const auto end = Clock::now() + kBrokerStopWait;
    while (!brokers.empty() && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ReapBrokers(brokers);
    }
    for (const auto& [id, broker] : brokers) {
        ::kill(broker.pid, SIGTERM);
    }
    return 0;
}
