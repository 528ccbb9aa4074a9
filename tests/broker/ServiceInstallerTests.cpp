// The service installer as a program, against a unit folder of the test's
// own (systemd itself is told nothing about such a folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "broker/service/OmbrixLoginSessions.h"
#include "tests/support/OmbrixTempDir.h"

using ombrix::broker::service::OmbrixLoginSession;
using ombrix::broker::service::ParseLoginSession;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string output;  // standard error
};

// Runs `program` with exactly `args` as its argument vector (the first is
// its own name; none at all is allowed) and the unit folder set.
Outcome RunInstaller(const fs::path& program, std::vector<std::string> args, const fs::path& unitFolder)
{
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::string unitDir = "OMBRIX_SYSTEMD_UNIT_DIR=" + unitFolder.string();
    std::vector<char*> envp = {unitDir.data()};
    std::vector<std::string> sanitizers;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            sanitizers.push_back(std::string(name) + "=" + value);
        }
    }
    for (auto& variable : sanitizers) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    int errPipe[2];
    EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    Outcome outcome;
    char chunk[512];
    ssize_t got;
    while ((got = ::read(errPipe[0], chunk, sizeof chunk)) > 0) {
        outcome.output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(errPipe[0]);
    int status = 0;
    if (error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char kUsage[] = "OmbrixServiceInstaller - available commands: install | uninstall student | teacher\n";

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    std::string output;
};

class InstallerCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(InstallerCommandLine, EndsWithItsCodeAndLine)
{
    ombrix::test::CTempDir units;
    const CommandCase& c = GetParam();
    const Outcome outcome = RunInstaller(OMBRIX_SERVICE_INSTALLER, c.args, units.Path());
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_TRUE(fs::is_empty(units.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerCommandLine,
    ::testing::Values(
        CommandCase{"NoCommandLine", {}, 255, kUsage},
        CommandCase{"NoWords", {"OmbrixServiceInstaller"}, 254, kUsage},
        CommandCase{"OneWord", {"OmbrixServiceInstaller", "install"}, 254, kUsage},
        CommandCase{"ThreeWords", {"OmbrixServiceInstaller", "install", "student", "now"}, 254, kUsage},
        CommandCase{"UnknownAction", {"OmbrixServiceInstaller", "remove", "student"}, 253, kUsage},
        CommandCase{"UnknownProduct", {"OmbrixServiceInstaller", "install", "pupil"}, 253, kUsage},
        // The teacher's service library is not part of this system.
        CommandCase{"MissingLibrary",
                    {"OmbrixServiceInstaller", "Install", "TEACHER"},
                    252,
                    "OmbrixServiceInstaller - load library failed with code 2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceInstaller, InstallsAndRemovesTheUnitInAnyCase)
{
    ombrix::test::CTempDir units;
    const fs::path unit = units.Path() / "ombrix-student.service";
    const fs::path service = fs::path(OMBRIX_SERVICE_INSTALLER).parent_path() / "OmbrixStudentService";

    Outcome outcome = RunInstaller(OMBRIX_SERVICE_INSTALLER, {"OmbrixServiceInstaller", "INSTALL", "Student"}, units.Path());
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.output, "OmbrixServiceInstaller - InstallService succeeded\n");
    const std::string text = ReadFile(unit);
    EXPECT_NE(text.find("\nExecStart=\"" + service.string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWantedBy=multi-user.target\n"), std::string::npos) << text;

    outcome = RunInstaller(OMBRIX_SERVICE_INSTALLER, {"OmbrixServiceInstaller", "uninstall", "STUDENT"}, units.Path());
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.output, "OmbrixServiceInstaller - UninstallService succeeded\n");
    EXPECT_FALSE(fs::exists(unit));

    // Nothing left to remove.
    outcome = RunInstaller(OMBRIX_SERVICE_INSTALLER, {"OmbrixServiceInstaller", "uninstall", "student"}, units.Path());
    EXPECT_EQ(outcome.code, 251);
    EXPECT_NE(outcome.output.find("OmbrixServiceInstaller - UninstallService failed\n"), std::string::npos);
}

// Copies the installer, a service library and the service program into a
// folder of the given name.
class InstallerInAFolder : public ::testing::Test {
protected:
    void Place(const fs::path& library, const std::string& name = "a dir")
    {
        m_folder = m_dir.Path() / name;
        fs::create_directories(m_folder);
        fs::copy_file(OMBRIX_SERVICE_INSTALLER, m_folder / "OmbrixServiceInstaller");
        fs::copy_file(library, m_folder / "libVaVevovir.so");
        fs::copy_file(fs::path(OMBRIX_SERVICE_INSTALLER).parent_path() / "OmbrixStudentService",
                      m_folder / "OmbrixStudentService");
        fs::create_directories(m_units);
    }

    Outcome Install()
    {
        return RunInstaller(m_folder / "OmbrixServiceInstaller", {"OmbrixServiceInstaller", "install", "student"},
                            m_units);
    }

    fs::path Unit() const { return m_units / "ombrix-student.service"; }

    ombrix::test::CTempDir m_dir;
    fs::path m_folder;
    fs::path m_units = m_dir.Path() / "units";
};

// Spaces, a specifier and a variable: the path is one quoted word, the
// specifier sign doubled, the '$' as it is (systemd replaces variables in
// arguments, never in the program's path).
TEST_F(InstallerInAFolder, WritesTheProgramsPathAsOneQuotedWordThatNamesTheProgram)
{
    Place(fs::path(OMBRIX_SERVICE_INSTALLER).parent_path() / "libVaVevovir.so", "a dir $HOME %i ${X}");
    const Outcome outcome = Install();
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    const std::string expected =
        "\nExecStart=\"" + m_dir.Path().string() + "/a dir $HOME %%i ${X}/OmbrixStudentService\"\n";
    EXPECT_NE(ReadFile(Unit()).find(expected), std::string::npos) << ReadFile(Unit());
}

// What a unit could name only through systemd's quoting and escapes is
// refused before anything is written, with what to do instead.
class InstallerInAFolderNamed : public InstallerInAFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(InstallerInAFolderNamed, IsRefusedUpFront)
{
    Place(fs::path(OMBRIX_SERVICE_INSTALLER).parent_path() / "libVaVevovir.so", GetParam());
    const Outcome outcome = Install();
    EXPECT_EQ(outcome.code, 251);
    EXPECT_NE(outcome.output.find("OmbrixStudentService - a systemd unit cannot name " + m_folder.string() +
                                  "/OmbrixStudentService: install it in a folder without quotes"),
              std::string::npos)
        << outcome.output;
    EXPECT_FALSE(fs::exists(Unit()));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerInAFolderNamed,
                         ::testing::Values("a \"quoted\" dir", "the pupil's dir", "a back\\slash"),
                         [](const auto& info) { return std::to_string(info.index); });

// systemd's own check of the unit, where its analyzer is installed: a service
// program it could not run (here a folder) is no installed service.
TEST_F(InstallerInAFolder, AUnitSystemdRefusesIsNotLeftInstalled)
{
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0 && ::access("/bin/systemd-analyze", X_OK) != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed (package systemd)";
    }
    Place(fs::path(OMBRIX_SERVICE_INSTALLER).parent_path() / "libVaVevovir.so");
    fs::remove(m_folder / "OmbrixStudentService");
    fs::create_directory(m_folder / "OmbrixStudentService");
    const Outcome outcome = Install();
    EXPECT_EQ(outcome.code, 251);
    EXPECT_NE(outcome.output.find("OmbrixStudentService - systemd refuses the unit " + Unit().string()),
              std::string::npos)
        << outcome.output;
    EXPECT_NE(outcome.output.find("OmbrixServiceInstaller - InstallService failed\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Unit()));
}

TEST_F(InstallerInAFolder, AFailingOrMissingExportEndsWith251)
{
    Place(OMBRIX_SERVICE_STAND_IN);
    Outcome outcome = Install();
    EXPECT_EQ(outcome.code, 251);
    EXPECT_EQ(outcome.output, "OmbrixServiceInstaller - InstallService failed\n");
    outcome = RunInstaller(m_folder / "OmbrixServiceInstaller", {"OmbrixServiceInstaller", "uninstall", "student"}, m_units);
    EXPECT_EQ(outcome.code, 251);
    EXPECT_EQ(outcome.output,
              "OmbrixServiceInstaller - failed to retrieve the address of UninstallService function\n");
}

// What logind's session files give the service, read as outside input.
struct SessionCase {
    const char* name;
    std::string text;
    bool graphical;
    uid_t user;
    std::string display;
};

class LoginSessionFile : public ::testing::TestWithParam<SessionCase> {};

TEST_P(LoginSessionFile, IsTakenOnlyForAUsersGraphicalSession)
{
    const SessionCase& c = GetParam();
    OmbrixLoginSession session;
    ASSERT_EQ(ParseLoginSession("3", c.text, session), c.graphical);
    if (c.graphical) {
        EXPECT_EQ(session.user, c.user);
        EXPECT_EQ(session.display, c.display);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSessionFile,
    ::testing::Values(
        SessionCase{"X11", "UID=1000\nUSER=ann\nTYPE=x11\nCLASS=user\nDISPLAY=:0\n", true, 1000, ":0"},
        SessionCase{"Wayland", "UID=1001\nTYPE=wayland\nCLASS=user\n", true, 1001, ""},
        SessionCase{"Console", "UID=1000\nTYPE=tty\nCLASS=user\n", false, 0, ""},
        SessionCase{"Greeter", "UID=120\nTYPE=x11\nCLASS=greeter\nDISPLAY=:0\n", false, 0, ""},
        // Logged out, while processes of the session linger.
        SessionCase{"Closing", "UID=1000\nSTATE=closing\nTYPE=x11\nCLASS=user\n", false, 0, ""},
        SessionCase{"Active", "UID=1000\nSTATE=active\nTYPE=x11\nCLASS=user\n", true, 1000, ""},
        SessionCase{"Root", "UID=0\nTYPE=x11\nDISPLAY=:0\n", false, 0, ""},
        SessionCase{"UidNotANumber", "UID=1000x\nTYPE=x11\n", false, 0, ""},
        SessionCase{"UidTooLarge", "UID=99999999999\nTYPE=x11\n", false, 0, ""},
        // A display that is not a local one is left out rather than passed on.
        SessionCase{"RemoteDisplay", "UID=1000\nTYPE=x11\nDISPLAY=evil.example:0\n", true, 1000, ""},
        SessionCase{"DisplayWithWords", "UID=1000\nTYPE=x11\nDISPLAY=:0 --x\n", true, 1000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
