// The student service, run as root by its systemd unit: one broker per
// graphical session. It marks the service running in its state file, starts
// a broker (beside it) for each graphical session that has none, and starts
// it again when it ends while the session lasts. On SIGTERM it marks the
// service stopped, which every broker watches for (they release their blocks
// and tell their tray applications to close), waits for them, and ends.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "broker/OmbrixServiceState.h"
#include "broker/service/OmbrixLoginSessions.h"
#include "platform/base/OmbrixUniqueFd.h"
#include "platform/localpipe/OmbrixLocalPipe.h"

extern char** environ;

namespace {

using namespace ombrix::broker;
using Clock = std::chrono::steady_clock;

constexpr int kScanIntervalMs = 5000;
constexpr auto kBrokerStopWait = std::chrono::seconds(15);
constexpr char kBrokerProgram[] = "OmbrixSystemBrokerStudent";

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
    if (session.auditSession != 0xFFFFFFFFu) {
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

void ReapBrokers(std::map<std::string, pid_t>& brokers)
{
    pid_t ended;
    while ((ended = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        for (auto it = brokers.begin(); it != brokers.end(); ++it) {
            if (it->second == ended) {
                brokers.erase(it);
                break;
            }
        }
    }
}

}  // namespace

int main()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGCHLD);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const ombrix::CUniqueFd signalFd(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signalFd.Valid()) {
        return 1;
    }
    const std::string runtime = ombrix::platform::PipeRuntimeDirectory();
    if (::mkdir(runtime.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "OmbrixStudentService - can't make %s: %s\n", runtime.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string statePath = ServiceStatePath();
    if (!WriteServiceState(statePath, ServiceState::Running)) {
        std::fprintf(stderr, "OmbrixStudentService - can't write %s\n", statePath.c_str());
        return 1;
    }
    const std::string program = OwnFolder() + "/" + kBrokerProgram;
    std::map<std::string, pid_t> brokers;  // by logind session
    bool stopping = false;
    while (!stopping) {
        ReapBrokers(brokers);
        for (const auto& session : ListGraphicalSessions(LoginSessionsFolder())) {
            if (brokers.count(session.id) == 0) {
                const pid_t broker = StartBroker(program, session);
                if (broker > 0) {
                    brokers[session.id] = broker;
                }
            }
        }
        pollfd wait {signalFd.Get(), POLLIN, 0};
        if (::poll(&wait, 1, kScanIntervalMs) > 0) {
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
        ::kill(broker, SIGTERM);
    }
    return 0;
}
