/*
 * Checks which web addresses the opener hands to xdg-open, how it reports refusals and failed
 * starts, and how many it lets through in a second. The opener gets its spawn function, and where
 * needed its clock, from the test, so most tests only record the argument lists and start no
 * program. One test calls the real spawn function with a harmless program. Log lines are captured
 * alongside, because a refused or dropped address has to leave a message as well as return false.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>

#include <string>
#include <vector>

#include "platform/logging/OmbrixLogCapture.h"
#include "platform/shell/OmbrixWebAddressOpener.h"

using ombrix::platform::shell::CWebAddressOpener;

namespace {

// Records each start instead of running anything.
struct RecordedSpawns {
    // One argument list per start, in the order of the calls.
    std::vector<std::vector<std::string>> calls;
    ombrix::platform::shell::SpawnFunction Spawn()
    {
        // The lambda holds a pointer to this object, so the object must stay in place and outlive
        // the opener that uses the function. The returned 0 counts as a successful start; only -1
        // is used as a failure in these tests.
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return pid_t{0};
        };
    }
};

}  // namespace

TEST(WebAddressOpener, OpensHttpAndHttpsWithExactlyTheirTextAndRefusesTheRest)
{
    // The scheme matches in any letter case, the host must not be empty, and a colon after it
    // needs a port of at most 65535. The part before @ is passed over when the host is checked, so
    // "user@-x.example" is refused for its leading dash while "a-b.example" passes. Some literals
    // are split, as in "\x9B" "2J", because a hex escape takes in all hex digits that follow it
    // and would swallow the 2.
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
        // Characters that show nothing but make the host or path read as
        // another, and bytes that are not UTF-8.
        {"https://caf\xC3\xA9.example/\xE2\x82\xAC", true},
        {"https://example.org/\xE2\x80\xAEgpj.exe", false},
        {"https://exa\xE2\x80\x8Fmple.org/", false},
        {"https://\xD8\x9C" "example.org/", false},
        {"https://example.org/\xE2\x81\xA6x", false},
        {"https://example.org/\xC2\x85next", false},
        {"https://example.org/\xC2\x9B" "2J", false},
        {"https://example.org/a\xE2\x80\xA8" "b", false},
        {"https://example.org/a\xE2\x80\xA9" "b", false},
        {"https://example.org/\xFF", false},
        // Ports a browser can reach, and hosts that do not read as options.
        {"https://example.org:65535/", true},
        {"https://example.org:65536/", false},
        {"https://example.org:99999/", false},
        {"https://-oProxyCommand=x/", false},
        {"https://user@-x.example/", false},
        {"https://a-b.example/", true},
    };
    for (const auto& c : cases) {
        RecordedSpawns spawns;
        ombrix::platform::logging::CLogCapture log;
        // A new opener for each row, so accepted addresses do not add up to the limit per second
        // and later rows are judged by their text alone.
        CWebAddressOpener opener(spawns.Spawn());
        EXPECT_EQ(opener.Open(std::string(c.address)), c.opened) << c.address;
        if (c.opened) {
            // Must hold before calls[0] is read. The address is then compared as written, capitals
            // and "$(id)" included, since nothing may be rewritten or expanded.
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
    // The single UTF-16 unit 00E9 becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(spawns.calls[0][1], "https://example.org/caf\xC3\xA9");

    ombrix::platform::logging::CLogCapture log;
    // Imitates a failed start: -1 with the reason in errno. The opener has to pick errno up before
    // another call changes it, as the 2 in the expected message is ENOENT.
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
    // "true" ignores its arguments and exits with 0. The text after the semicolon is part of the
    // one argument and is not run as a command.
    const pid_t pid = ombrix::platform::shell::SpawnProgram({"true", "https://example.org/;touch /tmp/x"});
    // Must stop the test on failure: waitpid with -1 would wait for any child instead of this one.
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Cleared so that the ENOENT checked below can only come from this call. A program that does
    // not exist is reported to the caller at once, not through a child's exit status.
    errno = 0;
    EXPECT_EQ(ombrix::platform::shell::SpawnProgram({"ombrix-no-such-program-here"}), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A burst of addresses starts a browser for the first few only; the rest are
// dropped with a line each, and a second later addresses open again.
TEST(WebAddressOpener, OpensAtMostAFewAddressesASecond)
{
    RecordedSpawns spawns;
    // The opener reads this variable through the lambda's reference, so the test moves time by
    // changing it and never sleeps. It has to outlive the opener.
    auto now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    CWebAddressOpener opener(spawns.Spawn(), [&now] { return now; });
    ombrix::platform::logging::CLogCapture log;
    constexpr std::size_t kFew = CWebAddressOpener::kMaxOpensPerSecond;
    // 300 steps of 100 microseconds cover 30 milliseconds, so the whole burst falls within one
    // second and just the first kFew calls may succeed.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(opener.Open("https://example.org/" + std::to_string(i)), i < static_cast<int>(kFew)) << i;
        now += std::chrono::microseconds(100);
    }
    EXPECT_EQ(spawns.calls.size(), kFew);
    EXPECT_EQ(log.CountPrefix("CWebAddressOpener::Open - more than " + std::to_string(kFew) +
                                  " addresses within a second, dropped: https://example.org/",
                              2),
              300 - kFew);

    // A second after the first open, one more may go; the window slides.
    now = std::chrono::steady_clock::time_point() + std::chrono::hours(1) + std::chrono::seconds(1);
    // The clock stands exactly one second after the first open, which no longer counts. The second
    // open was 100 microseconds later and still does, so one place is free and the next call is
    // refused.
    EXPECT_TRUE(opener.Open(std::string("https://example.org/later")));
    EXPECT_FALSE(opener.Open(std::string("https://example.org/later-still")));
    // Now "later" is exactly one second old and the burst is older still, so the full number is
    // available again.
    now += std::chrono::seconds(1);
    for (std::size_t i = 0; i < kFew; ++i) {
        EXPECT_TRUE(opener.Open(std::string("https://example.org/next")));
    }
    // The burst and this round gave kFew each, and "later" one more.
    EXPECT_EQ(spawns.calls.size(), 2 * kFew + 1);

    // A refused address takes no part of the rate.
    now += std::chrono::seconds(1);
    // If the refusal took a place, the last of the kFew opens below would fail.
    EXPECT_FALSE(opener.Open(std::string("file:///etc/passwd")));
    for (std::size_t i = 0; i < kFew; ++i) {
        EXPECT_TRUE(opener.Open(std::string("https://example.org/after")));
    }
}
