// The service program with a stand-in broker beside it, against a sessions
// folder and a run-time folder of the test's own: it starts one broker per
// listed graphical session and ends the broker of each session that goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/OmbrixChildProcess.h"
#include "tests/broker/OmbrixRecordFiles.h"
#include "tests/support/OmbrixTempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ombrix::test::Contains;
using ombrix::test::ReadLines;
using ombrix::test::WaitFor;

// A scan comes every 5 seconds, and a broker told to end is killed 5 seconds
// later: bounds of waits, never what is checked.
constexpr auto kScan = 8s;
constexpr auto kKill = 8s;

std::string SessionFile(unsigned user, const char* state)
{
    return "UID=" + std::to_string(user) + "\nUSER=pupil\nSTATE=" + state + "\nTYPE=x11\nCLASS=user\nDISPLAY=:5\n";
}

class ServiceProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_folder);
        fs::create_directories(m_sessions);
        fs::copy_file(OMBRIX_SERVICE_PROGRAM, m_folder / "OmbrixStudentService");
        fs::copy_file(OMBRIX_BROKER_STAND_IN, m_folder / "OmbrixSystemBrokerStudent");
    }

    void TearDown() override
    {
        if (m_service.Pid() > 0) {
            ::kill(m_service.Pid(), SIGKILL);
            m_service.Wait();
        }
        for (const auto& [session, broker] : Brokers()) {
            ::kill(broker, SIGKILL);
        }
    }

    void AddSession(const std::string& id, unsigned user, const char* state = "active")
    {
        std::ofstream(m_sessions / id) << SessionFile(user, state);
    }

    bool StartService(const fs::path& runtime)
    {
        return m_service.Start({(m_folder / "OmbrixStudentService").string()},
                               {"OMBRIX_RUNTIME_DIR=" + runtime.string(),
                                "OMBRIX_LOGIN_SESSIONS_DIR=" + m_sessions.string()},
                               true);
    }

    // The brokers started so far, by the session they were started for.
    std::map<std::string, pid_t> Brokers() const
    {
        std::map<std::string, pid_t> brokers;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("broker-", 0) != 0) {
                continue;
            }
            const auto lines = ReadLines(entry.path());
            const std::string marker = "XDG_SESSION_ID=";
            const auto at = lines.empty() ? std::string::npos : lines.front().find(marker);
            if (at != std::string::npos) {
                const std::string rest = lines.front().substr(at + marker.size());
                brokers[rest.substr(0, rest.find(' '))] = std::stoi(name.substr(7));
            }
        }
        return brokers;
    }

    std::vector<std::string> Record(pid_t broker) const
    {
        return ReadLines(m_folder / ("broker-" + std::to_string(broker) + ".txt"));
    }

    ombrix::test::CTempDir m_dir;
    fs::path m_folder = m_dir.Path() / "service";
    fs::path m_sessions = m_dir.Path() / "sessions";
    fs::path m_runtime = m_dir.Path() / "run";
    ombrix::test::CChildProcess m_service;
};

TEST_F(ServiceProgram, EndsTheBrokerOfEachSessionThatGoesAndKillsOneThatStays)
{
    AddSession("c1", 1001);
    AddSession("c2", 1002);  // its broker stays after SIGTERM
    AddSession("c3", 1003);
    ASSERT_TRUE(StartService(m_runtime));
    ASSERT_TRUE(WaitFor([&] { return Brokers().size() == 3; }, kScan)) << Brokers().size();
    const auto brokers = Brokers();

    fs::remove(m_sessions / "c1");  // logged out and gone
    AddSession("c2", 1002, "closing");  // logged out, processes of it linger
    EXPECT_TRUE(WaitFor([&] { return Contains(Record(brokers.at("c1")), "exit"); }, kScan));
    EXPECT_TRUE(Contains(Record(brokers.at("c1")), "term"));
    ASSERT_TRUE(WaitFor([&] { return Contains(Record(brokers.at("c2")), "term"); }, kScan));
    EXPECT_TRUE(WaitFor([&] { return ::kill(brokers.at("c2"), 0) != 0; }, kKill)) << "the staying broker lives on";
    EXPECT_FALSE(Contains(Record(brokers.at("c2")), "exit"));

    // The session that lasts keeps its one broker, and none is started again
    // for the sessions that went.
    EXPECT_EQ(::kill(brokers.at("c3"), 0), 0);
    EXPECT_FALSE(Contains(Record(brokers.at("c3")), "term"));
    EXPECT_EQ(Brokers(), brokers);

    ASSERT_EQ(::kill(m_service.Pid(), SIGTERM), 0);
    EXPECT_EQ(m_service.Wait(), 0);
    EXPECT_EQ(ReadLines(m_runtime / "OmbrixStudentService.state"), std::vector<std::string>{"stopped"});
    EXPECT_TRUE(Contains(Record(brokers.at("c3")), "exit"));
}

// The state file is written only into a real folder of root's (or the
// service's own user's) that nobody else may write to: the pipes' rule.
struct FolderCase {
    const char* name;
    void (*make)(const fs::path& runtime, const fs::path& elsewhere);
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceRunTimeFolder : public ServiceProgram, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(ServiceRunTimeFolder, IsRefusedWithTheReasonAndNothingIsWritten)
{
    const fs::path elsewhere = m_dir.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    GetParam().make(m_runtime, elsewhere);
    AddSession("c1", 1001);
    ASSERT_TRUE(StartService(m_runtime));
    std::string line;
    ASSERT_TRUE(m_service.ReadLine(line));
    EXPECT_EQ(line.rfind("OmbrixStudentService - can't use " + m_runtime.string() + " as the run-time folder: ", 0),
              0u)
        << line;
    EXPECT_EQ(m_service.Wait(), 1);
    EXPECT_FALSE(fs::exists(m_runtime / "OmbrixStudentService.state")) << "written there, or through the link";
    EXPECT_TRUE(Brokers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceRunTimeFolder,
    ::testing::Values(FolderCase{"PlantedLink",
                                 [](const fs::path& runtime, const fs::path& elsewhere) {
                                     fs::create_directory_symlink(elsewhere, runtime);
                                 }},
                      FolderCase{"WritableByOthers",
                                 [](const fs::path& runtime, const fs::path&) {
                                     fs::create_directories(runtime);
                                     fs::permissions(runtime, fs::perms::all | fs::perms::sticky_bit);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
