#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "OmbrixLogCapture.h"
#include "OmbrixWebAddressOpener.h"

using ombrix::shell::CWebAddressOpener;

namespace {

// Records each start instead of running anything.
struct RecordedSpawns {
    std::vector<std::vector<std::string>> calls;
    ombrix::shell::SpawnFunction Spawn()
    {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return pid_t{0};
        };
    }
};

}  // namespace

TEST(WebAddressOpener, OpensHttpAndHttpsWithExactlyTheirTextAndRefusesTheRest)
{
    struct Case {
        const char* address;
        bool opened;
    } cases[] = {
        {"https://example.org/lesson?a=1&b=$(id)#top", true},
        {"http://example.org", true},
        {"HTTPS://Example.org:8443/x", true},
        {"https://[::1]:8080/", true},
        {"https://user@example.org/", true},
        {"file:///etc/passwd", false},
        {"/home/ann/notes.txt", false},
        {"javascript:alert(1)", false},
        {"smb://server/share", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:80/", false},
        {"https://example.org:/", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--help", false},
        {"-https://example.org", false},
        {"", false},
        {"https://ex;ample.org", false},
    };
    for (const auto& c : cases) {
        RecordedSpawns spawns;
        ombrix::CLogCapture log;
        CWebAddressOpener opener(spawns.Spawn());
        EXPECT_EQ(opener.Open(std::string(c.address)), c.opened) << c.address;
        if (c.opened) {
            ASSERT_EQ(spawns.calls.size(), 1u) << c.address;
            EXPECT_EQ(spawns.calls[0], (std::vector<std::string>{"xdg-open", c.address}));
        } else {
            EXPECT_TRUE(spawns.calls.empty()) << c.address;
            EXPECT_TRUE(log.Has(
                "CWebAddressOpener::Open - refused an address that is not an http or https address", 2))
                << c.address;
        }
    }
}

TEST(WebAddressOpener, WideAddressesAreOpenedAsUtf8AndAFailedStartIsReported)
{
    RecordedSpawns spawns;
    CWebAddressOpener opener(spawns.Spawn());
    EXPECT_TRUE(opener.Open(ombrix::wstring(u"https://example.org/caf\u00e9")));
    ASSERT_EQ(spawns.calls.size(), 1u);
    EXPECT_EQ(spawns.calls[0][1], "https://example.org/caf\xC3\xA9");

    ombrix::CLogCapture log;
    CWebAddressOpener failing([](const std::vector<std::string>&) {
        errno = ENOENT;
        return pid_t{-1};
    });
    EXPECT_FALSE(failing.Open(std::string("https://example.org")));
    EXPECT_TRUE(log.Has("CWebAddressOpener::Open - failed to start xdg-open : 2", 3));
}

// The real start: a program found in PATH gets the address as one argument,
// and the child is collected, not left behind.
TEST(WebAddressOpener, SpawnsWithAnArgumentVectorAndNoShell)
{
    const pid_t pid = ombrix::shell::SpawnProgram({"true", "https://example.org/;touch /tmp/x"});
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    errno = 0;
    EXPECT_EQ(ombrix::shell::SpawnProgram({"ombrix-no-such-program-here"}), -1);
    EXPECT_EQ(errno, ENOENT);
}
