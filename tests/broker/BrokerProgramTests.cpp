// The broker program as it runs for a session, as root, for user 65534: the
// program and a stand-in tray application are copied into a folder whose name
// is full of shell characters; the stand-in records its user and environment
// at each start, listens on the tray's shutdown channel and signs out when
// the test tells it to. The tray program is found by name among the user's
// processes, so each run of these tests has a PID namespace of its own
// (in_pid_namespace.sh), where it sees only its own, and they take turns (one
// resource lock) within it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pipes/CClientNamedPipe.h"
#include "settings/CStudentRegSettings.h"
#include "platform/webfilter/OmbrixExceptionGroup.h"
#include "platform/base/OmbrixLittleEndian.h"
#include "platform/webfilter/OmbrixNftRuleset.h"
#include "platform/webfilter/OmbrixNftRunner.h"
#include "platform/registry/OmbrixRegistry.h"
#include "platform/localpipe/OmbrixLocalPipe.h"
#include "tests/support/OmbrixLoopbackTcp.h"
#include "tests/broker/OmbrixMachineTrayLock.h"
#include "platform/process/OmbrixProcessList.h"
#include "tests/support/OmbrixRunAs.h"
#include "broker/OmbrixServiceState.h"
#include "tests/support/OmbrixSystemdManager.h"
#include "tests/broker/OmbrixRecordFiles.h"
#include "tests/support/OmbrixTempDir.h"
#include "platform/base/OmbrixWin32Errors.h"
#include "platform/x11/OmbrixX11Connection.h"
#include "tests/support/OmbrixXvfb.h"
#include "pipes/StudentPipeMessage.h"

// Named before X11, whose Always is a macro.
constexpr ombrix::settings::StartupMode kModeAlways = ombrix::settings::StartupMode::Always;

// X11 last: its macros must not meet our headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using ombrix::pipes::CClientNamedPipe;
using ombrix::settings::CStudentRegSettings;

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrix::test::CMachineTrayLock;
using ombrix::test::ConnectToLoopback;
using ombrix::test::ConnectToLoopbackAsNobody;
using ombrix::test::Contains;
using ombrix::test::kNobodyUser;
using ombrix::test::LoopbackListener;
using ombrix::test::ReadLines;
using ombrix::test::WaitFor;
using Clock = std::chrono::steady_clock;

constexpr char kShellFolder[] = "broker dir $(touch made-by-shell) `touch made-by-ticks`; & | 'q' \"dq\" *";
constexpr char kMarker[] = "OMBRIX_TEST_BROKER_ONLY=1";
// How long a wait for what comes at the next tick may take at most, on a
// loaded machine: it bounds a wait, never what the broker is checked for.
constexpr auto kTick = 6500ms;

// The tray programs of user 65534 that this run sees.
std::vector<pid_t> TraysOfTheUser()
{
    std::vector<pid_t> running;
    for (const auto& process : ombrix::platform::process::ListProcesses()) {
        if (process.user == kNobodyUser && fs::path(process.program).filename() == "OmbrixStudent") {
            running.push_back(process.pid);
        }
    }
    return running;
}

// What the broker does, in the order it happens: 't' for each timer tick,
// 's' for each start of the stand-in and 'r' for each read of the service's
// state file. Every tick reads the startup mode afresh, opening the values
// file of the settings key (nothing else reads that key while no request
// comes); every start of the stand-in creates its record; the state file is
// opened only by the broker (its writers make it beside and rename it). One
// inotify queue holds all three, so their order is exact.
class CBrokerEvents {
public:
    ~CBrokerEvents()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool Watch(const fs::path& settingsKey, const fs::path& trayFolder, const fs::path& stateFile)
    {
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_settings = m_fd >= 0 ? ::inotify_add_watch(m_fd, settingsKey.c_str(), IN_OPEN) : -1;
        m_trays = m_fd >= 0 ? ::inotify_add_watch(m_fd, trayFolder.c_str(), IN_CREATE) : -1;
        m_state = m_fd >= 0 ? ::inotify_add_watch(m_fd, stateFile.parent_path().c_str(), IN_OPEN) : -1;
        m_stateName = stateFile.filename().string();
        return m_settings >= 0 && m_trays >= 0 && m_state >= 0;
    }

    // Forgets what happened so far.
    void Clear()
    {
        Drain();
        m_log.clear();
    }

    // Waits (within `limit`) until what happened since Clear() satisfies
    // `pred`; false when it did not.
    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds limit)
    {
        const auto end = Clock::now() + limit;
        Drain();
        while (!pred(m_log)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd fd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) < 0) {
                return false;
            }
            Drain();
        }
        return true;
    }

    bool WaitForTicks(std::size_t count, std::chrono::milliseconds limit)
    {
        return WaitUntil([&](const std::string& log) { return Ticks(log) >= count; }, limit);
    }

    static std::size_t Ticks(const std::string& log) { return std::count(log.begin(), log.end(), 't'); }

    const std::string& Log() const { return m_log; }

private:
    void Drain()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while (m_fd >= 0 && (got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->wd == m_settings && name == ".values") {
                    m_log += 't';
                } else if (event->wd == m_trays && name.rfind("tray-", 0) == 0) {
                    m_log += 's';
                } else if (event->wd == m_state && name == m_stateName) {
                    m_log += 'r';
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    int m_fd = -1;
    int m_settings = -1;
    int m_trays = -1;
    int m_state = -1;
    std::string m_stateName;
    std::string m_log;
};

class BrokerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ombrix::test::IsRoot()) {
            GTEST_SKIP() << "the broker runs as root and starts programs as another user";
        }
        ASSERT_TRUE(m_machineLock.Acquire()) << CMachineTrayLock::kPath << ": " << std::strerror(errno);
        // One left by a test that ended goes in a moment; one that stays
        // (a run without a PID namespace of its own sees the machine's) would
        // make every start here a no-op, and is named rather than showing up
        // as a tray that never came.
        std::vector<pid_t> strays;
        ASSERT_TRUE(WaitFor([&] { return (strays = TraysOfTheUser()).empty(); }, 10s))
            << "a program named OmbrixStudent already runs as user " << kNobodyUser << ", pid " << strays.front();
        fs::permissions(m_dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        m_folder = m_dir.Path() / kShellFolder;
        fs::create_directories(m_folder);
        // The stand-in writes its records here as user 65534.
        fs::permissions(m_folder, fs::perms::all);
        Install(OMBRIX_BROKER_PROGRAM, "OmbrixSystemBrokerStudent");
        Install(OMBRIX_TRAY_STAND_IN, "OmbrixStudent");
        m_runtime = m_dir.Path() / "run";
        fs::create_directories(m_runtime);
        ombrix::platform::localpipe::SetPipeRuntimeDirectory(m_runtime.string());
        m_userRuntime = m_dir.Path() / "user run";
        fs::create_directories(m_userRuntime);
        ASSERT_EQ(::chown(m_userRuntime.c_str(), kNobodyUser, ombrix::test::kNobodyGroup), 0);
        fs::permissions(m_userRuntime, fs::perms::owner_all);
        m_hive = m_dir.Path() / "hive";
        ::setenv("OMBRIX_MACHINE_HIVE", m_hive.c_str(), 1);
    }

    void TearDown() override
    {
        if (m_broker > 0) {
            ::kill(m_broker, SIGKILL);
            ::waitpid(m_broker, nullptr, 0);
        }
        for (const pid_t tray : RunningTrays()) {
            ::kill(tray, SIGKILL);
        }
        WaitFor([&] { return RunningTrays().empty(); }, 5s);
        ::unsetenv("OMBRIX_MACHINE_HIVE");
        ombrix::platform::localpipe::SetPipeRuntimeDirectory({});
        if (!m_folder.empty()) {
            for (const auto& file : {"made-by-shell", "made-by-ticks"}) {
                EXPECT_FALSE(fs::exists(m_folder / file) || fs::exists(m_dir.Path() / file) || fs::exists(file))
                    << "a shell ran";
            }
        }
    }

    void Install(const fs::path& from, const std::string& name)
    {
        fs::copy_file(from, m_folder / name);
        fs::permissions(m_folder / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    }

    virtual std::vector<std::string> SessionArguments() const { return {"--env", "DISPLAY=:9999"}; }

    void SetStartupMode(ombrix::settings::StartupMode mode)
    {
        ASSERT_TRUE(CStudentRegSettings(true).SetStartupMode(mode));
        if (!m_eventsWatched) {
            const fs::path key = m_hive / "Software" / "Zuvid" / "OmbrixStudent" / "Settings";
            ASSERT_TRUE(fs::exists(key / ".values")) << "the settings key is not where the ticks are counted";
            ASSERT_TRUE(m_events.Watch(key, m_folder, ombrix::broker::ServiceStatePath(m_runtime.string())))
                << std::strerror(errno);
            m_eventsWatched = true;
        }
    }

    void StartBroker(const std::vector<std::string>& extraEnvironment = {})
    {
        const std::string program = (m_folder / "OmbrixSystemBrokerStudent").string();
        std::vector<std::string> args = {program, "--user", std::to_string(kNobodyUser), "--env",
                                         "XDG_RUNTIME_DIR=" + m_userRuntime.string()};
        const auto session = SessionArguments();
        args.insert(args.end(), session.begin(), session.end());
        args.insert(args.end(), {"--env", "NOT_A_SESSION_VARIABLE=1"});
        // The last is refused: only the session's own variables are taken.
        std::vector<std::string> refused = args;
        ASSERT_NE(Spawn(refused, {}), 0);
        args.resize(args.size() - 2);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        env.push_back(kMarker);
        env.push_back("OMBRIX_RUNTIME_DIR=" + m_runtime.string());
        env.push_back("OMBRIX_LOG_DIR=" + (m_dir.Path() / "log").string());
        if (m_recordingFilter) {
            env.push_back("OMBRIX_WEBFILTER=recording");
        }
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        m_broker = SpawnOnly(args, env);
        ASSERT_GT(m_broker, 0);
    }

    // Starts and waits: the exit code.
    int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        const pid_t child = SpawnOnly(args, env);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static pid_t SpawnOnly(std::vector<std::string> args, std::vector<std::string> env)
    {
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
        pid_t child = -1;
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        const int error = ::posix_spawn(&child, argv[0], nullptr, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        return error == 0 ? child : -1;
    }

    // The broker's exit code once it has ended within `limit`.
    std::optional<int> WaitForBroker(std::chrono::milliseconds limit)
    {
        int status = 0;
        std::optional<int> code;
        WaitFor(
            [&] {
                if (::waitpid(m_broker, &status, WNOHANG) == m_broker) {
                    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    m_broker = -1;
                    return true;
                }
                return false;
            },
            limit);
        return code;
    }

    // The stand-in's records: one per start, by process id.
    std::vector<pid_t> Trays() const
    {
        std::vector<pid_t> trays;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("tray-", 0) == 0 && Contains(ReadLines(entry.path()), "started")) {
                trays.push_back(std::stoi(name.substr(5)));
            }
        }
        std::sort(trays.begin(), trays.end());
        return trays;
    }

    std::vector<std::string> Record(pid_t tray) const
    {
        return ReadLines(m_folder / ("tray-" + std::to_string(tray) + ".txt"));
    }

    // The stand-in's copies that run (not zombies).
    std::vector<pid_t> RunningTrays() const
    {
        std::vector<pid_t> running;
        const std::string program = (m_folder / "OmbrixStudent").string();
        for (const auto& process : ombrix::platform::process::ListProcesses()) {
            if (process.program == program) {
                running.push_back(process.pid);
            }
        }
        return running;
    }

    bool Runs(pid_t tray) const
    {
        const auto running = RunningTrays();
        return std::find(running.begin(), running.end(), tray) != running.end();
    }

    // The broker's log so far, for the message of a failure that depends on
    // when it did what.
    std::string BrokerLog() const
    {
        std::string text;
        std::error_code error;
        for (fs::recursive_directory_iterator it(m_dir.Path() / "log", error), end; !error && it != end;
             it.increment(error)) {
            for (const auto& line : ReadLines(it->path())) {
                text += line + "\n";
            }
        }
        return text;
    }

    // Waits for the first tray to start and listen on its channel.
    pid_t FirstTray()
    {
        pid_t tray = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                const auto trays = Trays();
                if (trays.empty() || !Contains(Record(trays.front()), "listening 0")) {
                    return false;
                }
                tray = trays.front();
                return true;
            },
            kTick + 10s))
            << "no tray application started; the broker's log:\n"
            << BrokerLog();
        return tray;
    }

    // A request to the broker's pipe of user 65534, sent from this (root)
    // process: the transport's code and the broker's reply.
    std::pair<std::uint32_t, std::uint32_t> Request(ombrix::pipes::StudentPipeMessage id, std::uint32_t value)
    {
        std::uint8_t payload[4];
        ombrix::platform::base::PutU32(payload, value);
        CClientNamedPipe pipe(ombrix::pipes::kBrokerPipeName, u"u65534");
        std::uint32_t reply = 0xFFFFFFFFu;
        const std::uint32_t transport = pipe.SendMessageW(static_cast<std::uint32_t>(id), 4, payload, reply);
        return {transport, reply};
    }

    // The pipe tool (copied into the folder first) run as the pupil, as any
    // program of the pupil's may be: what it prints.
    std::string PipeToolAsPupil(const std::vector<std::string>& arguments) const
    {
        const std::string tool = (m_folder / "ombrix-pipe").string();
        std::vector<std::string> args = {tool, "--prefix", "u65534"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        const std::string runtime = "OMBRIX_RUNTIME_DIR=" + m_runtime.string();
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return "no pipe";
        }
        const pid_t child = ombrix::test::ForkAsUser(kNobodyUser, ombrix::test::kNobodyGroup, [&] {
            std::vector<char*> argv;
            for (const auto& arg : args) {
                argv.push_back(const_cast<char*>(arg.c_str()));
            }
            argv.push_back(nullptr);
            char* envp[] = {const_cast<char*>(runtime.c_str()), nullptr};
            ::dup2(out[1], STDOUT_FILENO);
            ::execve(tool.c_str(), argv.data(), envp);
            ::_exit(127);
        });
        ::close(out[1]);
        std::string printed;
        char chunk[256];
        for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
            printed.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        ombrix::test::WaitForChild(child);
        while (!printed.empty() && printed.back() == '\n') {
            printed.pop_back();
        }
        return printed;
    }

    // An order to the stand-in, which takes a file as soon as it exists:
    // made under another name and renamed, so that it is never read half
    // written.
    void Order(const std::string& name, const std::string& text) const
    {
        const fs::path part = m_folder / (name + ".part");
        std::ofstream(part) << text;
        fs::rename(part, m_folder / name);
    }

    void StopService()
    {
        ASSERT_TRUE(ombrix::broker::WriteServiceState(ombrix::broker::ServiceStatePath(m_runtime.string()),
                                                      ombrix::broker::ServiceState::Stopped));
    }

    // First: held until everything below has gone.
    CMachineTrayLock m_machineLock;
    ombrix::test::CTempDir m_dir;
    fs::path m_folder;
    fs::path m_runtime;
    fs::path m_userRuntime;
    fs::path m_hive;
    pid_t m_broker = -1;
    bool m_recordingFilter = true;
    CBrokerEvents m_events;
    bool m_eventsWatched = false;
};

TEST_F(BrokerProgram, Mode1ServesRequestsButNeverStartsTheTray)
{
    SetStartupMode(ombrix::settings::StartupMode::Never);
    StartBroker();
    EXPECT_TRUE(WaitFor([&] { return Request(ombrix::pipes::StudentPipeMessage::SetStartupMode, 1).first == 0; }, 5s));
    EXPECT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetStartupMode, 9), std::make_pair(0u, 13u));
    m_events.Clear();
    // Two ticks: at least one whole one since the requests.
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    EXPECT_TRUE(Trays().empty());
    EXPECT_TRUE(RunningTrays().empty());
}

TEST_F(BrokerProgram, Mode2StartsTheTrayOnceAsTheUserWithTheSessionsVariablesOnly)
{
    SetStartupMode(ombrix::settings::StartupMode::Once);
    StartBroker();
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    const auto record = Record(tray);
    EXPECT_TRUE(Contains(record, "uid 65534 65534 65534"));
    EXPECT_TRUE(Contains(record, "streams /dev/null /dev/null /dev/null")) << "the broker's own streams were passed on";
    EXPECT_TRUE(Contains(record, "env XDG_RUNTIME_DIR=" + m_userRuntime.string()));
    EXPECT_TRUE(Contains(record, "env DISPLAY=:9999"));
    EXPECT_TRUE(Contains(record, "env OMBRIX_LOGIN_IDENTITY=u65534"));
    EXPECT_TRUE(Contains(record, "env OMBRIX_RUNTIME_DIR=" + m_runtime.string()));
    EXPECT_FALSE(Contains(record, std::string("env ") + kMarker)) << "the broker's own environment was passed on";
    EXPECT_FALSE(Contains(record, "env NOT_A_SESSION_VARIABLE=1"));

    // Closed by the pupil: it stays closed.
    ASSERT_EQ(::kill(tray, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !Runs(tray); }, 5s));
    m_events.Clear();
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    EXPECT_EQ(Trays(), std::vector<pid_t>{tray});
}

TEST_F(BrokerProgram, Mode3StartsTheTrayAgainWithinATickOfItsEnd)
{
    SetStartupMode(kModeAlways);
    StartBroker();
    const pid_t first = FirstTray();
    ASSERT_GT(first, 0);
    // The tick that started it has looked already: the next one is to come.
    m_events.Clear();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(m_events.WaitUntil([](const std::string& log) { return log.find('s') != std::string::npos; },
                                   2 * kTick + 10s))
        << m_events.Log() << "\nthe broker's log:\n" << BrokerLog();
    // Started by the next tick, not the one after it: one tick before the
    // start (none when the kill came between a tick's read of the mode and
    // its look).
    const std::string before = m_events.Log().substr(0, m_events.Log().find('s'));
    EXPECT_LE(CBrokerEvents::Ticks(before), 1u) << m_events.Log() << "\nthe broker's log:\n" << BrokerLog();
    ASSERT_TRUE(WaitFor([&] { return Trays().size() == 2; }, 5s));
    const pid_t second = Trays().back() == first ? Trays().front() : Trays().back();
    EXPECT_TRUE(Contains(Record(second), "uid 65534 65534 65534"));
    // The first one is reaped, not left a zombie of the broker's.
    EXPECT_TRUE(WaitFor([&] { return ::kill(first, 0) != 0; }, kTick + 10s));
}

TEST_F(BrokerProgram, TheStopEventEndsItAndTellsTheTrayToClose)
{
    SetStartupMode(kModeAlways);
    StartBroker();
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    EXPECT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u));
    StopService();
    EXPECT_EQ(WaitForBroker(10s), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Record(tray), "shutdown"); }, 10s)) << "the broker's log:\n"
                                                                                   << BrokerLog();
    EXPECT_TRUE(WaitFor([&] { return !Runs(tray); }, 5s));
}

// A "stopped" an earlier stop of the service left: nothing but a change of
// the state file to "stopped" ends the broker, not what else happens in the
// run-time folder (another session's broker making its pipe).
TEST_F(BrokerProgram, AStoppedLeftFromBeforeEndsItOnlyWhenTheServiceStopsAgain)
{
    SetStartupMode(kModeAlways);
    StopService();
    StartBroker();
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    std::ofstream(m_runtime / "another-sessions-pipe") << "\n";
    StopService();  // written again as it was: no change
    // A whole tick later its loop has seen both.
    m_events.Clear();
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    EXPECT_FALSE(WaitForBroker(0ms).has_value()) << "the broker ended; its log:\n" << BrokerLog();
    EXPECT_TRUE(Runs(tray));

    // The service runs between its start and its stop: the broker has read
    // "running" before "stopped" replaces it. Both written between two of
    // its looks would read as "stopped" again, as it was.
    m_events.Clear();
    ASSERT_TRUE(ombrix::broker::WriteServiceState(ombrix::broker::ServiceStatePath(m_runtime.string()),
                                                  ombrix::broker::ServiceState::Running));
    ASSERT_TRUE(m_events.WaitUntil([](const std::string& log) { return log.find('r') != std::string::npos; },
                                   kTick + 10s))
        << m_events.Log();
    StopService();
    EXPECT_EQ(WaitForBroker(10s), 0);
    EXPECT_TRUE(WaitFor([&] { return Contains(Record(tray), "shutdown"); }, 10s));
}

// As the service ends the broker of a session it no longer lists: the tray
// it kept running would outlive it.
TEST_F(BrokerProgram, SigtermEndsItAndTellsTheTrayToClose)
{
    SetStartupMode(kModeAlways);
    StartBroker();
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    ASSERT_EQ(::kill(m_broker, SIGTERM), 0);
    EXPECT_EQ(WaitForBroker(10s), 0);
    EXPECT_TRUE(Contains(Record(tray), "shutdown")) << "the broker's log:\n" << BrokerLog();
    EXPECT_TRUE(WaitFor([&] { return !Runs(tray); }, 5s));
}

// Any program of the pupil reaches the broker's pipe. What lifts the
// teacher's controls or writes the machine's settings is taken from the tray
// application (and root) only: the pipe tool run by the pupil is refused and
// logged, the tray application is served.
TEST_F(BrokerProgram, OnlyTheTrayLiftsWhatTheTeacherImposed)
{
    Install(OMBRIX_PIPE_TOOL, "ombrix-pipe");
    SetStartupMode(kModeAlways);
    StartBroker();
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u)) << "root's";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* printed;
    } cases[] = {
        {"web filter stop", {"6", "--dword", "0"}, "transport 0 reply 5"},
        {"every block released", {"5", "--dword", "2"}, "transport 0 reply 5"},
        {"one block released", {"5", "--dword", "0"}, "transport 0 reply 5"},
        {"startup mode", {"4", "--dword", "1"}, "transport 0 reply 5"},
        {"logging level", {"1", "--dword", "4"}, "transport 0 reply 5"},
        {"language", {"2", "--text", "Fr"}, "transport 0 reply 5"},
        {"a web address to open", {"13", "--hex", "68747470733a2f2f6578616d706c652e6f7267"}, "transport 0 reply 5"},
        {"web filter start, anyone's", {"6", "--dword", "1"}, "transport 0 reply 0"},
        {"a sign-out of another process", {"12", "--dword", std::to_string(tray)}, "transport 0 reply 87"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PipeToolAsPupil(c.arguments), c.printed) << c.name;
    }
    EXPECT_EQ(CStudentRegSettings(true).GetStartupMode(), kModeAlways);
    EXPECT_NE(BrokerLog().find("COmbrixStudentPipeBroker - request 6 refused: process "), std::string::npos)
        << BrokerLog();
    EXPECT_NE(BrokerLog().find("/ombrix-pipe) is not the tray application"), std::string::npos) << BrokerLog();

    Order("request-" + std::to_string(tray), "6 0\n5 2\n4 2\n");
    for (const char* served : {"request 6 0 0 0", "request 5 2 0 0", "request 4 2 0 0"}) {
        EXPECT_TRUE(WaitFor([&] { return Contains(Record(tray), served); }, 10s)) << served;
    }
    EXPECT_EQ(CStudentRegSettings(true).GetStartupMode(), ombrix::settings::StartupMode::Once);
}

// The broker of a logind session (named by XDG_SESSION_ID, as the service
// passes it) ends by itself once logind no longer lists that session as its
// user's, and tells the tray of that login to close.
struct SessionEndCase {
    const char* name;
    const char* file;  // the session's file after the logout; nullptr: gone
};

void PrintTo(const SessionEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokerOfALoginSession : public BrokerProgram, public ::testing::WithParamInterface<SessionEndCase> {
protected:
    std::vector<std::string> SessionArguments() const override
    {
        return {"--env", "DISPLAY=:9999", "--env", "XDG_SESSION_ID=c7"};
    }

    void WriteSession(const char* text) { std::ofstream(m_sessions / "c7") << text; }

    fs::path m_sessions = m_dir.Path() / "sessions";
};

TEST_P(BrokerOfALoginSession, EndsItselfAndItsTrayOnceTheSessionIsOver)
{
    fs::create_directories(m_sessions);
    WriteSession("UID=65534\nSTATE=active\nTYPE=x11\nCLASS=user\n");
    SetStartupMode(kModeAlways);
    StartBroker({"OMBRIX_LOGIN_SESSIONS_DIR=" + m_sessions.string()});
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    m_events.Clear();
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    ASSERT_FALSE(WaitForBroker(0ms).has_value()) << "ended while its session lasts; its log:\n" << BrokerLog();

    if (GetParam().file == nullptr) {
        fs::remove(m_sessions / "c7");
    } else {
        WriteSession(GetParam().file);
    }
    EXPECT_EQ(WaitForBroker(kTick + 10s), 0) << BrokerLog();
    EXPECT_TRUE(Contains(Record(tray), "shutdown")) << BrokerLog();
    EXPECT_TRUE(WaitFor([&] { return !Runs(tray); }, 5s));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerOfALoginSession,
    ::testing::Values(SessionEndCase{"Gone", nullptr},
                      SessionEndCase{"Closing", "UID=65534\nSTATE=closing\nTYPE=x11\nCLASS=user\n"},
                      SessionEndCase{"AnotherUsers", "UID=1000\nSTATE=active\nTYPE=x11\nCLASS=user\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where systemd is the init (a stand-in of its manager on a private bus), the
// tray is started in a scope of its own in the user's slice, moved there
// before it runs: a stop of the service does not end it.
class BrokerWithSystemd : public BrokerProgram {
protected:
    void SetUp() override
    {
        BrokerProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (const std::string missing = ombrix::test::CSystemdManager::Missing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        ASSERT_TRUE(m_manager.Start(OMBRIX_SYSTEMD_STAND_IN, "done")) << "the stand-in manager did not start";
    }

    ombrix::test::CSystemdManager m_manager;
};

TEST_F(BrokerWithSystemd, StartsTheTrayInAScopeOfTheUsersSlice)
{
    SetStartupMode(kModeAlways);
    StartBroker({"OMBRIX_SYSTEMD_BUS=" + m_manager.Address()});
    const pid_t tray = FirstTray();
    ASSERT_GT(tray, 0);
    std::string call;
    ASSERT_TRUE(m_manager.NextCall(call));
    EXPECT_EQ(call, "call ombrix-OmbrixStudent-" + std::to_string(tray) +
                        ".scope fail slice=user-65534.slice collect=inactive-or-failed pids=" + std::to_string(tray) +
                        " exe=" + (m_folder / "OmbrixSystemBrokerStudent").string());
}

// The broker of one login session, with a tray of the same user already
// running in another login: where that login lasts (a second seat, a remote
// login) or nothing says whether it does, that tray does not count and the
// broker's own is started beside it. Where it is over (the user logged out
// and in again before the last tray closed), it is told to close first, and
// the broker's own starts once it has gone: not a second instance every
// tick, each showing the first one's window.
struct OtherLoginCase {
    const char* name;
    const char* sessionsFolder;  // under the test's folder; nullptr: none
    bool otherLoginListed;
    bool otherTrayListens;  // on the shutdown channel
    const char* otherTrayEnds;  // "shutdown": told to close; "killed"; nullptr: runs on
};

void PrintTo(const OtherLoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokerInASession : public BrokerProgram, public ::testing::WithParamInterface<OtherLoginCase> {
protected:
    static constexpr std::uint32_t kSession = 4000;
    static constexpr std::uint32_t kOtherSession = 4001;

    void TearDown() override
    {
        BrokerProgram::TearDown();
        if (m_otherTray > 0) {
            ::kill(m_otherTray, SIGKILL);
            ::waitpid(m_otherTray, nullptr, 0);
        }
    }

    std::vector<std::string> SessionArguments() const override
    {
        return {"--session", std::to_string(kSession), "--env", "DISPLAY=:9999"};
    }

    // The stand-in as the user, told it runs in the other login session.
    void StartOtherSessionsTray()
    {
        std::string program = (m_folder / "OmbrixStudent").string();
        std::string told = "OMBRIX_LOGIN_IDENTITY=u" + std::to_string(kNobodyUser) + "-s" +
                           std::to_string(kOtherSession);
        // Where it cannot make its channel's folder, it does not listen.
        std::string runtime =
            "XDG_RUNTIME_DIR=" + (GetParam().otherTrayListens ? m_userRuntime : m_dir.Path() / "no such").string();
        char* argv[] = {program.data(), nullptr};
        char* envp[] = {told.data(), runtime.data(), nullptr};
        m_otherTray = ombrix::test::ForkAsUser(kNobodyUser, ombrix::test::kNobodyGroup, [&] {
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        });
        ASSERT_GT(m_otherTray, 0);
        const auto listened = [&] {
            const auto record = Record(m_otherTray);
            return std::any_of(record.begin(), record.end(),
                               [](const std::string& line) { return line.rfind("listening ", 0) == 0; });
        };
        ASSERT_TRUE(WaitFor(listened, 10s));
        ASSERT_EQ(Contains(Record(m_otherTray), "listening 0"), GetParam().otherTrayListens);
    }

    pid_t m_otherTray = -1;
};

TEST_P(BrokerInASession, StartsItsOwnTrayOnlyOnceTheTrayOfAnEndedLoginHasGone)
{
    const OtherLoginCase& c = GetParam();
    const fs::path sessions = m_dir.Path() / (c.sessionsFolder != nullptr ? c.sessionsFolder : "no sessions");
    if (c.sessionsFolder != nullptr) {
        fs::create_directories(sessions);
        // The broker's own login, and the other one where it lasts, named as
        // logind names a login the kernel numbers.
        std::ofstream(sessions / std::to_string(kSession)) << "UID=65534\nSTATE=active\nTYPE=x11\nCLASS=user\n";
        if (c.otherLoginListed) {
            std::ofstream(sessions / std::to_string(kOtherSession))
                << "UID=65534\nSTATE=active\nTYPE=x11\nCLASS=user\n";
        }
    }
    SetStartupMode(kModeAlways);
    StartOtherSessionsTray();
    StartBroker({"OMBRIX_LOGIN_SESSIONS_DIR=" + sessions.string()});
    ASSERT_TRUE(WaitFor([&] { return Trays().size() == 2; }, 3 * kTick + 10s)) << "the broker's log:\n"
                                                                                << BrokerLog();
    const pid_t own = Trays().front() == m_otherTray ? Trays().back() : Trays().front();
    EXPECT_TRUE(Contains(Record(own), "env OMBRIX_LOGIN_IDENTITY=u65534-s4000"));
    // Ended before the broker's own was started, not after.
    const bool otherEnded = WaitFor([&] { return !Runs(m_otherTray); }, 0ms);
    EXPECT_EQ(otherEnded, c.otherTrayEnds != nullptr) << "the broker's log:\n" << BrokerLog();
    const auto ends = [&](const char* how) {
        return c.otherTrayEnds != nullptr && std::strcmp(c.otherTrayEnds, how) == 0;
    };
    EXPECT_EQ(Contains(Record(m_otherTray), "shutdown"), ends("shutdown"));
    if (ends("killed") && otherEnded) {
        int status = 0;
        EXPECT_EQ(::waitpid(m_otherTray, &status, 0), m_otherTray);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        m_otherTray = -1;
    }
    // Its own one is found in its session at every tick: none more is started.
    m_events.Clear();
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    EXPECT_EQ(Trays().size(), 2u);
    EXPECT_TRUE(Runs(own));
    EXPECT_EQ(Runs(m_otherTray), c.otherTrayEnds == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokerInASession,
                         ::testing::Values(OtherLoginCase{"OtherLoginLasts", "sessions", true, true, nullptr},
                                           OtherLoginCase{"OtherLoginIsOver", "sessions", false, true, "shutdown"},
                                           OtherLoginCase{"OtherLoginIsOverItsTrayDeaf", "sessions", false, false,
                                                          "killed"},
                                           OtherLoginCase{"NoLogind", nullptr, false, true, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the tray ends by itself after signing out, and how many instances
// are started then: one new one, the old one killed only when it stays. (How
// many passes the broker gives it first is counted in the watcher's tests.)
struct SignOutCase {
    const char* name;
    bool obeys;
};

void PrintTo(const SignOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokerSignOut : public BrokerProgram, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(BrokerSignOut, StartsOneNewInstance)
{
    const SignOutCase& c = GetParam();
    // Mode 2: the timer starts nothing after the first, so every new
    // instance comes from the sign-out.
    SetStartupMode(ombrix::settings::StartupMode::Once);
    if (c.obeys) {
        std::ofstream(m_folder / "obey-signout") << "\n";
    }
    StartBroker();
    const pid_t old = FirstTray();
    ASSERT_GT(old, 0);
    std::ofstream(m_folder / ("signout-" + std::to_string(old))) << "\n";
    ASSERT_TRUE(WaitFor([&] { return Trays().size() == 2; }, 12s));
    EXPECT_TRUE(Contains(Record(old), "signout 0 0"));
    EXPECT_TRUE(WaitFor([&] { return !Runs(old); }, 10s));
    // Ended by itself, or by the broker only when it stayed.
    EXPECT_EQ(Contains(Record(old), "exit"), c.obeys);
    // Nothing more: a whole tick later still one new one, running.
    m_events.Clear();
    ASSERT_TRUE(m_events.WaitForTicks(2, 2 * kTick)) << m_events.Log();
    EXPECT_EQ(Trays().size(), 2u);
    EXPECT_EQ(RunningTrays().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokerSignOut,
                         ::testing::Values(SignOutCase{"ExitingTray", true}, SignOutCase{"TrayThatStays", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the real web filter, in the network namespace of the ctest test ----

class BrokerWebFilter : public BrokerProgram {
protected:
    void SetUp() override
    {
        if (std::getenv("OMBRIX_LINK_NAMESPACE") == nullptr) {
            GTEST_SKIP() << "runs only in the network namespace of the ctest test BrokerWebFilterInANetworkNamespace";
        }
        BrokerProgram::SetUp();
        if (IsSkipped()) {
            return;
        }
        std::string message;
        ombrix::platform::webfilter::COmbrixNftCommand nft;
        if (nft.Apply(ombrix::platform::webfilter::BuildRemoveRuleset(kNobodyUser), message) != 0) {
            GTEST_SKIP() << "nftables cannot make a table here: " << message;
        }
        ASSERT_NE(m_blocked.port, 0);
        std::uint8_t port[4];
        ombrix::platform::base::PutU32(port, m_blocked.port);
        ASSERT_EQ(0,
                  ombrix::platform::registry::SetValue(ombrix::platform::registry::Hive::eMachine,
                                                       "Software\\Zuvid\\OmbrixStudent\\WebFilter\\FilteredPorts", "p",
                                                       ombrix::platform::registry::kTypeDword, port, sizeof port));
        m_recordingFilter = false;
    }

    // With the tray running: the broker lifts every block while it is not.
    void StartWithTray()
    {
        SetStartupMode(kModeAlways);
        StartBroker();
        ASSERT_GT(FirstTray(), 0);
    }

    LoopbackListener m_blocked;
};

TEST_F(BrokerWebFilter, HoldsOnlyForTheSessionUserUntilUnblockedOrStopped)
{
    StartWithTray();
    ASSERT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u));
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED);
    EXPECT_EQ(ConnectToLoopback(m_blocked.port), 0) << "root is not the session user";
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 0), std::make_pair(0u, 0u));
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);

    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u));
    StopService();
    EXPECT_EQ(WaitForBroker(10s), 0);
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0) << "the stopped broker left its filter";
}

TEST_F(BrokerWebFilter, AKilledBrokersTableIsRemovedAtTheNextStart)
{
    StartWithTray();
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u));
    ASSERT_EQ(::kill(m_broker, SIGKILL), 0);
    ASSERT_TRUE(WaitForBroker(5s).has_value());
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED) << "the rules outlive the broker";
    StartBroker();
    ASSERT_TRUE(WaitFor([&] { return Request(ombrix::pipes::StudentPipeMessage::SetStartupMode, 3).first == 0; }, 5s));
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
}

// The tray application is an allowed program: while filtering, it keeps its
// traffic, but a program it starts (the desktop's opener, a browser) is
// moved out of its way past the filter at the broker's next tick.
TEST_F(BrokerWebFilter, AProgramTheTrayStartsIsRefusedFromTheNextTickWhileTheTrayIsNot)
{
    Install(OMBRIX_CONNECT_PROBE, "OmbrixConnectProbe");
    StartWithTray();
    const pid_t tray = Trays().front();
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1), std::make_pair(0u, 0u));
    const std::string group = ombrix::platform::webfilter::ExceptionGroupName(kNobodyUser);
    if (!ombrix::platform::webfilter::IsInExceptionGroup(tray, group)) {
        GTEST_SKIP() << "no writable cgroup v2 group here: allowed programs are not enforced";
    }
    const fs::path go = m_folder / "go";
    const fs::path result = m_folder / "result";
    Order("spawn-" + std::to_string(tray),
          std::to_string(m_blocked.port) + "\n" + go.string() + "\n" + result.string() + "\n");
    pid_t probe = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& line : Record(tray)) {
                if (line.rfind("spawned ", 0) == 0) {
                    probe = std::stoi(line.substr(8));
                }
            }
            const auto process = probe > 0 ? ombrix::platform::process::ReadProcess(probe) : std::nullopt;
            return process && process->program == (m_folder / "OmbrixConnectProbe").string();
        },
        10s));
    EXPECT_TRUE(WaitFor([&] { return !ombrix::platform::webfilter::IsInExceptionGroup(probe, group); }, kTick + 10s))
        << "the tray's child is still let through; the broker's log:\n"
        << BrokerLog();
    EXPECT_TRUE(ombrix::platform::webfilter::IsInExceptionGroup(tray, group));
    std::ofstream(go) << "\n";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(result); }, 10s));
    EXPECT_EQ(ReadLines(result), std::vector<std::string>{std::to_string(ECONNREFUSED)});
    Order("connect-" + std::to_string(tray), std::to_string(m_blocked.port) + "\n");
    EXPECT_TRUE(WaitFor([&] { return Contains(Record(tray), "connect 0"); }, 10s)) << "the tray was refused";
}

TEST_F(BrokerWebFilter, IsLiftedAtTheNextTickWhenNoTrayRuns)
{
    SetStartupMode(ombrix::settings::StartupMode::Never);
    StartBroker();
    ASSERT_TRUE(WaitFor([&] { return Request(ombrix::pipes::StudentPipeMessage::SetWebFilterMode, 1).first == 0; }, 5s));
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED);
    EXPECT_TRUE(WaitFor([&] { return ConnectToLoopbackAsNobody(m_blocked.port) == 0; }, kTick + 10s));
}


// ---- input blocking on a private display of the session user's ----

constexpr std::uint16_t kFamilyLocal = 256;
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";

std::string Counted(const std::string& text)
{
    return std::string(1, static_cast<char>(text.size() >> 8)) + static_cast<char>(text.size() & 0xFF) + text;
}

// One Xauthority entry for every local display.
std::string LocalEntry(const std::string& data)
{
    return std::string(1, static_cast<char>(kFamilyLocal >> 8)) + static_cast<char>(kFamilyLocal & 0xFF) +
           Counted("lab-07") + Counted("") + Counted(kCookieName) + Counted(data);
}

// Another client of the display: a focused window that records key presses.
class CKeyWatcher {
public:
    CKeyWatcher(const std::string& display, const ombrix::platform::x11::OmbrixX11Cookie& cookie)
        : m_spConnection(ombrix::platform::x11::COmbrixX11Connection::Open(display, cookie))
    {
        if (!m_spConnection) {
            return;
        }
        Display* d = m_spConnection->Get();
        m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(d, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(d, m_window);
        XEvent event;
        while (NextEvent(event, 5s) && event.type != MapNotify) {
        }
        XSetInputFocus(d, m_window, RevertToParent, CurrentTime);
        XSync(d, False);
    }

    bool Ready() const { return m_spConnection != nullptr && m_window != 0; }
    unsigned KeyCode(KeySym symbol) const { return XKeysymToKeycode(m_spConnection->Get(), symbol); }

    void Type(KeySym symbol)
    {
        Display* d = m_spConnection->Get();
        XTestFakeKeyEvent(d, KeyCode(symbol), True, CurrentTime);
        XTestFakeKeyEvent(d, KeyCode(symbol), False, CurrentTime);
        XSync(d, False);
    }

    // The next key press within `limit`; 0 when none came.
    unsigned NextKeyPress(std::chrono::milliseconds limit)
    {
        XEvent event;
        while (NextEvent(event, limit)) {
            if (event.type == KeyPress) {
                return event.xkey.keycode;
            }
        }
        return 0;
    }

    bool KeyboardIsFree()
    {
        Display* d = m_spConnection->Get();
        if (XGrabKeyboard(d, m_window, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) {
            return false;
        }
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return true;
    }

private:
    bool NextEvent(XEvent& event, std::chrono::milliseconds limit)
    {
        Display* d = m_spConnection->Get();
        const auto end = Clock::now() + limit;
        while (XPending(d) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            pollfd fd {ConnectionNumber(d), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
        }
        XNextEvent(d, &event);
        return true;
    }

    std::unique_ptr<ombrix::platform::x11::COmbrixX11Connection> m_spConnection;
    Window m_window = 0;
};

class BrokerInputBlock : public BrokerProgram {
protected:
    void SetUp() override
    {
        BrokerProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The session user's own cookie file, as the broker insists.
        m_auth = m_userRuntime / "Xauthority";
        std::ofstream(m_auth, std::ios::binary) << LocalEntry(m_cookie.data);
        ASSERT_EQ(::chown(m_auth.c_str(), kNobodyUser, ombrix::test::kNobodyGroup), 0);
        OMBRIX_START_XVFB(m_spServer, {"-auth", m_auth.string(), "-screen", "0", "640x480x24"});
        SetStartupMode(kModeAlways);
        m_display = m_spServer->Display();
        StartBroker();
        // Blocks are lifted while no tray application runs.
        ASSERT_GT(FirstTray(), 0);
        m_spWatcher = std::make_unique<CKeyWatcher>(m_display, m_cookie);
        ASSERT_TRUE(m_spWatcher->Ready());
    }

    std::vector<std::string> SessionArguments() const override
    {
        return {"--env", "DISPLAY=" + m_display, "--env", "XAUTHORITY=" + m_auth.string()};
    }

    fs::path m_auth;
    ombrix::platform::x11::OmbrixX11Cookie m_cookie{kCookieName, "0123456789abcdef"};
    std::unique_ptr<ombrix::test::CXvfb> m_spServer;
    std::string m_display;
    std::unique_ptr<CKeyWatcher> m_spWatcher;
};

TEST_F(BrokerInputBlock, AnotherClientGetsNoKeyWhileBlockedAndNoGrabOutlivesTheBroker)
{
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetInputBlockMode, 1), std::make_pair(0u, 0u));
    EXPECT_FALSE(m_spWatcher->KeyboardIsFree());
    m_spWatcher->Type(XK_a);
    EXPECT_EQ(m_spWatcher->NextKeyPress(500ms), 0u) << "a key reached another client while blocked";
    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetInputBlockMode, 0), std::make_pair(0u, 0u));
    m_spWatcher->Type(XK_c);
    EXPECT_EQ(m_spWatcher->NextKeyPress(5s), m_spWatcher->KeyCode(XK_c));

    ASSERT_EQ(Request(ombrix::pipes::StudentPipeMessage::SetInputBlockMode, 1), std::make_pair(0u, 0u));
    EXPECT_FALSE(m_spWatcher->KeyboardIsFree());
    ASSERT_EQ(::kill(m_broker, SIGKILL), 0);
    ASSERT_TRUE(WaitForBroker(5s).has_value());
    EXPECT_TRUE(WaitFor([&] { return m_spWatcher->KeyboardIsFree(); }, 5s)) << "a grab outlived the broker";
}

}  // namespace
