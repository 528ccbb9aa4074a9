// Whether a login of the kernel's is over, read from a folder of logind's
// session files of the test's own: a tray left from such a login is closed
// by the user's next broker, so a login wrongly taken for over loses a
// second seat its tray, and one wrongly taken for lasting keeps the last
// login's tray in the way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "broker/service/OmbrixLoginSessions.h"
#include "tests/support/OmbrixTempDir.h"

namespace {

namespace fs = std::filesystem;
using ombrix::broker::service::AuditSessionEnded;
using ombrix::broker::service::kUnknownAuditSession;

TEST(AuditSessionEnded, OnlyWhatLogindNoLongerListsAsTheUsersIsOver)
{
    ombrix::test::CTempDir dir;
    const fs::path sessions = dir.Path() / "sessions";
    fs::create_directories(sessions);
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(sessions / name) << text;
    };
    write("12", "UID=1000\nSTATE=active\nTYPE=x11\nCLASS=user\n");
    write("13", "UID=1000\nSTATE=closing\nTYPE=x11\nCLASS=user\n");
    write("14", "UID=1001\nSTATE=active\nTYPE=x11\nCLASS=user\n");
    write("15", "UID=1000\nSTATE=online\nTYPE=tty\nCLASS=user\n");
    // Named by logind's own way: only its leader's login session (this
    // process's) would make it one of the kernel's numbers.
    write("c3", "UID=1000\nSTATE=active\nTYPE=wayland\nLEADER=" + std::to_string(::getpid()) + "\n");

    const struct {
        const char* what;
        std::string folder;
        std::uint32_t login;
        bool ended;
    } cases[] = {
        {"listed", sessions.string(), 12, false},
        {"listed, not graphical", sessions.string(), 15, false},
        {"closing", sessions.string(), 13, true},
        {"another user's", sessions.string(), 14, true},
        {"not listed", sessions.string(), 3999999, true},
        {"unknown login", sessions.string(), kUnknownAuditSession, false},
        {"no logind", (dir.Path() / "none").string(), 99, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuditSessionEnded(c.folder, 1000, c.login), c.ended) << c.what;
    }
}

}  // namespace
