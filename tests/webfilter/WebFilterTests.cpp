/*
 * Tests the web filter on three levels: the nftables text built for one user, the rulesets an
 * engine hands to a runner that just records them, and real connections through loaded rules.
 * InitEngine() names the user and clears an old table, the ports and allowed programs are added,
 * and Block() and Unblock() send a ruleset to the runner. In the namespace tests the account
 * nobody plays the session user, while the test itself stays root to load the rules. Connection
 * results are errno values, 0 for success, passed back from child processes through pipes or a
 * file.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/webfilter/OmbrixExceptionGroup.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixLoopbackTcp.h"
#include "platform/webfilter/OmbrixNftRuleset.h"
#include "platform/webfilter/OmbrixNftRunner.h"
#include "platform/process/OmbrixProcessList.h"
#include "tests/support/OmbrixRunAs.h"
#include "tests/support/OmbrixTempDir.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/webfilter/OmbrixWebFilterEngine.h"

using ombrix::platform::process::ReadProcess;
using ombrix::platform::webfilter::BuildBlockRuleset;
using ombrix::platform::webfilter::BuildRemoveRuleset;
using ombrix::platform::webfilter::ChooseNftRunner;
using ombrix::platform::webfilter::COmbrixNftCommand;
using ombrix::platform::webfilter::COmbrixRecordingNft;
using ombrix::platform::webfilter::CWebFilterEngine;
using ombrix::platform::webfilter::ExceptionGroupName;
using ombrix::platform::webfilter::IsInExceptionGroup;
using ombrix::platform::webfilter::IsPlainCgroupPath;
using ombrix::platform::webfilter::OmbrixNftCgroup;

namespace {

using namespace ombrix::platform;
using ombrix::test::ConnectToLoopback;
using ombrix::test::ConnectToLoopbackAsNobody;
using ombrix::test::kNobodyGroup;
using ombrix::test::kNobodyUser;
using ombrix::test::LoopbackListener;

// Used where no rule reaches the kernel. The expected texts below spell the number out, so a
// change here has to be made there too.
constexpr uid_t kSessionUser = 1000;

// ---- the ruleset text ----

struct RulesetCase {
    const char* name;
    // A set, so the ports come out in rising order and once each, whatever order they were given
    // in: {443, 80, 8080} is written as 80, 443, 8080.
    std::set<std::uint16_t> ports;
    std::optional<OmbrixNftCgroup> group;
    const char* rules;  // the lines inside the chain after its type line
};

class RulesetText : public ::testing::TestWithParam<RulesetCase> {};

TEST_P(RulesetText, IsTheUsersOneTableWithTheRulesInOrder)
{
    const auto& c = GetParam();
    const auto text = BuildBlockRuleset(kSessionUser, c.ports, c.group);
    ASSERT_TRUE(text.has_value());
    // The first two lines clear the old table: adding one that exists changes nothing, and adding
    // a missing one lets the delete succeed. nft applies a whole file as one transaction, so the
    // new table replaces the old one with no moment in between without rules.
    const std::string expected = std::string("add table inet ombrix_webfilter_1000\n"
                                             "delete table inet ombrix_webfilter_1000\n"
                                             "table inet ombrix_webfilter_1000 {\n"
                                             "\tchain output {\n"
                                             "\t\ttype filter hook output priority 0; policy accept;\n") +
                                 c.rules + "\t}\n}\n";
    EXPECT_EQ(*text, expected);
}

// The accept rule for the group must stand before the rejects, because the first verdict that
// matches ends the chain. TCP is rejected with a reset, so a connection fails at once with
// ECONNREFUSED, the value the namespace tests look for. Without ports there is nothing to reject,
// and so no accept rule is written either, even with a group.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulesetText,
    ::testing::Values(
        RulesetCase{"TheBrokersDefaults", {443, 80, 8080}, std::nullopt,
                    "\t\tmeta skuid 1000 tcp dport { 80, 443, 8080 } reject with tcp reset\n"
                    "\t\tmeta skuid 1000 udp dport { 80, 443, 8080 } reject\n"},
        RulesetCase{"OnePort", {3389}, std::nullopt,
                    "\t\tmeta skuid 1000 tcp dport { 3389 } reject with tcp reset\n"
                    "\t\tmeta skuid 1000 udp dport { 3389 } reject\n"},
        RulesetCase{"TheEnds", {1, 65535}, std::nullopt,
                    "\t\tmeta skuid 1000 tcp dport { 1, 65535 } reject with tcp reset\n"
                    "\t\tmeta skuid 1000 udp dport { 1, 65535 } reject\n"},
        RulesetCase{"ExceptionsComeFirst", {80}, OmbrixNftCgroup{"unified/ombrix-webfilter-1000", 1},
                    "\t\tsocket cgroupv2 level 1 \"unified/ombrix-webfilter-1000\" accept\n"
                    "\t\tmeta skuid 1000 tcp dport { 80 } reject with tcp reset\n"
                    "\t\tmeta skuid 1000 udp dport { 80 } reject\n"},
        RulesetCase{"NoPortsRejectNothing", {}, OmbrixNftCgroup{"g", 1}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The add is there for the delete: without it, removing would fail for a user who has no table.
TEST(RulesetText, RemovingIsOneTransactionThatNeedsNoTable)
{
    EXPECT_EQ(BuildRemoveRuleset(65534),
              "add table inet ombrix_webfilter_65534\ndelete table inet ombrix_webfilter_65534\n");
}

TEST(RulesetText, RefusesWhatCouldChangeARulesMeaning)
{
    // The first row is the uid value that stands for no user. The second path would close the
    // quoted string and go on as rules of its own; the others have dot parts, a leading slash, a
    // space or no text, and the last has level 0. Each must give no ruleset at all, not a repaired
    // one.
    struct {
        uid_t user;
        OmbrixNftCgroup group;
    } const refused[] = {
        {static_cast<uid_t>(-1), {"g", 1}},
        {kSessionUser, {"g\" accept\n\t\tmeta skuid 0 drop #", 1}},
        {kSessionUser, {"../etc", 1}},
        {kSessionUser, {"a/./b", 1}},
        {kSessionUser, {"/absolute", 1}},
        {kSessionUser, {"a b", 1}},
        {kSessionUser, {"", 1}},
        {kSessionUser, {"g", 0}},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(BuildBlockRuleset(c.user, {80}, c.group).has_value()) << c.group.path;
    }
    // Slashes, dots inside a name, dashes and underscores are allowed, so the check does not
    // refuse ordinary group paths.
    EXPECT_TRUE(IsPlainCgroupPath("unified/ombrix-webfilter-1000"));
    EXPECT_TRUE(IsPlainCgroupPath("ombrix.slice/x_1"));
}

// ---- the engine, against the recording runner ----

class EngineWithRecorder : public ::testing::Test {
protected:
    // Shared with the engine, so a test can still read the rulesets after the engine is destroyed.
    // It must be declared before the engine, whose initialiser uses it.
    std::shared_ptr<COmbrixRecordingNft> m_spRecorder = std::make_shared<COmbrixRecordingNft>();
    std::unique_ptr<CWebFilterEngine> m_spEngine = std::make_unique<CWebFilterEngine>(m_spRecorder);
};

TEST_F(EngineWithRecorder, TakesPortsFrom1To65535Only)
{
    struct {
        // Wider than a port, to show that the range is checked before the number is narrowed: cut
        // to 16 bits, 0xFFFFFFFF would become 65535 and pass as valid.
        std::uint32_t port;
        bool taken;
    } const cases[] = {{0, false}, {1, true}, {80, true}, {65535, true}, {65536, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_spEngine->AddBlockedPort(c.port), c.taken) << c.port;
    }
    // The ports were added before the user was set and must still be there when Block() builds its
    // ruleset.
    m_spEngine->InitEngine(kSessionUser);
    ASSERT_TRUE(m_spEngine->Block());
    // The refused numbers must leave no trace, so the text is compared with one built from the
    // three accepted ports. The last entry is taken because InitEngine() has already recorded a
    // removal.
    EXPECT_EQ(m_spRecorder->Rulesets().back(), *BuildBlockRuleset(kSessionUser, {1, 80, 65535}, std::nullopt));
}

TEST_F(EngineWithRecorder, StartRemovesAStaleTableThenBlockAndUnblockReplaceAndRemoveIt)
{
    m_spEngine->InitEngine(kSessionUser);
    m_spEngine->AddBlockedPort(8080);
    ASSERT_TRUE(m_spEngine->Block());
    ASSERT_TRUE(m_spEngine->Unblock());
    const auto rulesets = m_spRecorder->Rulesets();
    // One ruleset from each of InitEngine, Block and Unblock. The first removal is sent without
    // knowing whether a table exists, to clear what an earlier process may have left.
    ASSERT_EQ(rulesets.size(), 3u);
    EXPECT_EQ(rulesets[0], BuildRemoveRuleset(kSessionUser));
    EXPECT_EQ(rulesets[1], *BuildBlockRuleset(kSessionUser, {8080}, std::nullopt));
    EXPECT_EQ(rulesets[2], BuildRemoveRuleset(kSessionUser));
}

TEST_F(EngineWithRecorder, GoingWhileBlockedLiftsTheFilter)
{
    m_spEngine->InitEngine(kSessionUser);
    m_spEngine->AddBlockedPort(80);
    ASSERT_TRUE(m_spEngine->Block());
    // Destroying the engine must send the removal itself, or the user would stay blocked after the
    // owner has gone.
    m_spEngine.reset();
    EXPECT_EQ(m_spRecorder->Rulesets().back(), BuildRemoveRuleset(kSessionUser));
}

// Before InitEngine() there is no user to write rules for, so both calls fail and nothing reaches
// the runner. A bare program name is refused because it does not say which file is meant.
TEST_F(EngineWithRecorder, RefusesToBlockWithoutASessionUserAndTakesOnlyFullPaths)
{
    EXPECT_FALSE(m_spEngine->Block());
    EXPECT_FALSE(m_spEngine->Unblock());
    EXPECT_TRUE(m_spRecorder->Rulesets().empty());
    EXPECT_FALSE(m_spEngine->AddExceptionApp(""));
    EXPECT_FALSE(m_spEngine->AddExceptionApp("OmbrixTeacher"));
    EXPECT_TRUE(m_spEngine->AddExceptionApp("/opt/ombrix/OmbrixTeacher"));
}

TEST(NftRunnerChoice, TheRecorderIsUsedOnlyWhenChosenAndSaysSo)
{
    ombrix::platform::logging::CLogCapture log;
    EXPECT_NE(std::dynamic_pointer_cast<COmbrixNftCommand>(ChooseNftRunner("")), nullptr);
    // A value that is not known gives the real command, so a misspelt setting cannot quietly turn
    // the filter off.
    EXPECT_NE(std::dynamic_pointer_cast<COmbrixNftCommand>(ChooseNftRunner("anything")), nullptr);
    EXPECT_FALSE(log.HasPrefix("COmbrixRecordingNft"));
    EXPECT_NE(std::dynamic_pointer_cast<COmbrixRecordingNft>(ChooseNftRunner("recording")), nullptr);
    // Choosing the recorder leaves a warning in the log, because blocking then looks successful
    // while nothing is filtered.
    EXPECT_TRUE(log.Has("COmbrixRecordingNft - the recording web filter was chosen: nothing is filtered", 3));
}

TEST(NftMissing, BlockingFailsClearlyInsteadOfSucceedingSilently)
{
    ombrix::platform::logging::CLogCapture log;
    // The path cannot exist, so the runner fails to start nft. Block() and Unblock() must both
    // pass the failure on, and the log must give the cause in words.
    CWebFilterEngine engine(std::make_shared<COmbrixNftCommand>("/nonexistent/ombrix/nft"));
    engine.InitEngine(kSessionUser);
    engine.AddBlockedPort(80);
    EXPECT_FALSE(engine.Block());
    EXPECT_FALSE(engine.Unblock());
    EXPECT_TRUE(log.Has("CWebFilterEngine - blocking failed with 2: nftables is not installed (no nft program)", 1));
}

// ---- the real filter, in the network namespace of the ctest test ----

class WebFilterInANamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading rules outside the namespace would touch the machine's own network, so without
        // the variable the test stops before it makes a runner.
        if (std::getenv("OMBRIX_LINK_NAMESPACE") == nullptr) {
            GTEST_SKIP() << "runs only in the network namespace of the ctest test WebFilterInANetworkNamespace";
        }
        std::string message;
        COmbrixNftCommand nft;
        // Tries out whether nft works here with a ruleset that changes nothing lasting: it makes
        // the table and deletes it again. The same step clears a table left by an earlier test.
        if (nft.Apply(BuildRemoveRuleset(kNobodyUser), message) != 0) {
            GTEST_SKIP() << "nftables cannot make a table here: " << message;
        }
        ASSERT_NE(m_blocked.port, 0);
        ASSERT_NE(m_open.port, 0);
    }

    // Gives an engine for nobody that blocks one port. The second listener stays unblocked for
    // comparison. InitEngine() already removes an old table, which the test of the killed process
    // relies on.
    std::unique_ptr<CWebFilterEngine> NewEngine(const std::string& group = {})
    {
        auto engine = std::make_unique<CWebFilterEngine>(std::make_shared<COmbrixNftCommand>(), group);
        engine->InitEngine(kNobodyUser);
        engine->AddBlockedPort(m_blocked.port);
        return engine;
    }

    LoopbackListener m_blocked;
    LoopbackListener m_open;
};

TEST_F(WebFilterInANamespace, BlocksTheSessionUserOnTheBlockedPortsOnlyUntilUnblocked)
{
    auto engine = NewEngine();
    // The connection must work before the block; otherwise the refusal below could come from the
    // listener and not from the rule.
    ASSERT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
    ASSERT_TRUE(engine->Block());
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED);
    EXPECT_EQ(ConnectToLoopback(m_blocked.port), 0) << "root is not the session user";
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_open.port), 0) << "a port that is not blocked";
    ASSERT_TRUE(engine->Unblock());
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
    ASSERT_TRUE(engine->Block());
    engine.reset();  // as the broker's stop does
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
}

TEST_F(WebFilterInANamespace, ATableLeftByAKilledProcessIsRemovedAtTheNextStart)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The blocking engine lives in a child, so that it can be killed without its destructor
    // running, which would lift the filter.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        auto engine = NewEngine();
        // Sent after Block() has returned, so the parent knows the rules are loaded before it
        // kills the child.
        const char blocked = engine->Block() ? 1 : 0;
        (void)!::write(ready[1], &blocked, 1);
        // The child must never leave this loop: it would go on to run the rest of the tests as a
        // second copy of the program.
        while (true) {
            ::pause();  // killed here, still blocking
        }
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0 and
    // the test fails instead of waiting for ever.
    char blocked = 0;
    ASSERT_EQ(::read(ready[0], &blocked, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked after the child is killed and reaped, so that a failed block leaves no child behind.
    ASSERT_EQ(blocked, 1);
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED) << "the rules outlive the process";
    // Block() is not called on this engine; making it is enough to remove the table.
    auto engine = NewEngine();
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), 0);
}

TEST_F(WebFilterInANamespace, AnAllowedProgramRunningAtBlockKeepsItsTraffic)
{
    // The allowed program is this test program: a child of it running as the
    // session user before the block is let through; one started after is not.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // readlink writes no closing zero, which is why one byte was kept free above.
    self[length] = '\0';
    // The process id keeps test runs on one machine from sharing a group.
    const std::string group = "ombrix-webfilter-test-" + std::to_string(::getpid());
    auto engine = NewEngine(group);
    ASSERT_TRUE(engine->AddExceptionApp(self));

    // One pipe releases the child and the other carries its result. The child has to be running
    // when Block() looks for allowed programs, yet must not connect until the rules are loaded.
    int go[2];
    int answer[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t early = ombrix::test::ForkAsUser(kNobodyUser, kNobodyGroup, [&] {
        char c = 0;
        (void)!::read(go[0], &c, 1);
        const int result = ConnectToLoopback(m_blocked.port);
        (void)!::write(answer[1], &result, sizeof result);
    });
    ::close(go[0]);
    ::close(answer[1]);
    ombrix::platform::logging::CLogCapture log;
    ASSERT_TRUE(engine->Block());
    // The engine still blocks when it cannot use a cgroup, and only logs that programs are not let
    // through. The capture starts just before Block(), so the line belongs to this call.
    const bool enforced = !log.HasPrefix("CWebFilterEngine::Block - allowed programs are not enforced");
    (void)!::write(go[1], "g", 1);
    int result = -1;
    EXPECT_EQ(::read(answer[0], &result, sizeof result), static_cast<ssize_t>(sizeof result));
    ::close(go[1]);
    ::close(answer[0]);
    EXPECT_EQ(ombrix::test::WaitForChild(early), 0);
    EXPECT_EQ(ConnectToLoopbackAsNobody(m_blocked.port), ECONNREFUSED);
    ASSERT_TRUE(engine->Unblock());
    // Decided this late so that the child is reaped and the filter lifted on either path, and the
    // plain refusal above is tested even without cgroups.
    if (!enforced) {
        GTEST_SKIP() << "no writable cgroup v2 group here: allowed programs are not enforced";
    }
    EXPECT_EQ(result, 0);
}

// What an allowed program starts (the desktop's opener, the browser it
// opens) is born in the group, and let through only until the group is
// tidied: at the broker's tick or at the next block it goes back, and is
// refused like any other program of the user's; the allowed program itself
// keeps its traffic.
TEST_F(WebFilterInANamespace, AChildOfAnAllowedProgramIsRefusedOnceTidiedWhileTheProgramIsNot)
{
    namespace fs = std::filesystem;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // A copy the session user can run, and a folder it can write in.
    ombrix::test::CTempDir dir;
    // The probe runs as nobody and has to create its result file here, while the folder belongs to
    // the test's own user.
    fs::permissions(dir.Path(), fs::perms::all);
    const std::string probe = (dir.Path() / "OmbrixConnectProbe").string();
    // The copy also gives the probe a path of its own, different from the allowed program's, and
    // that path is what the wait below looks for.
    fs::copy_file(OMBRIX_CONNECT_PROBE, probe);
    fs::permissions(probe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

    const struct {
        const char* name;
        // Both ways of tidying behind one signature; the tick has no result, so its wrapper
        // reports true.
        std::function<bool(CWebFilterEngine&)> tidy;
    } cases[] = {
        {"at the tick", [](CWebFilterEngine& engine) {
             engine.KeepOnlyAllowedPrograms();
             return true;
         }},
        {"at the next block", [](CWebFilterEngine& engine) { return engine.Block(); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The names carry the round's number. A result file left from the first round would
        // otherwise end the second round's wait at once, with the old answer.
        const std::string group = "ombrix-webfilter-test-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        const std::string go = (dir.Path() / ("go" + std::to_string(n))).string();
        const std::string result = (dir.Path() / ("result" + std::to_string(n++))).string();
        auto engine = NewEngine(group);
        ASSERT_TRUE(engine->AddExceptionApp(self));

        // The allowed program, running as the session user before the block:
        // told to, it starts the probe, then connects itself.
        int commands[2];
        int answers[2];
        // Close-on-exec keeps the pipe ends out of the probe, so it cannot hold a pipe open after
        // the others have closed theirs.
        ASSERT_EQ(::pipe2(commands, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
        // Two steps, each released by one byte: first start the probe and send back its process
        // id, then connect and send back the result. The bytes' values are not looked at; they are
        // there to make the order certain.
        const pid_t allowed = ombrix::test::ForkAsUser(kNobodyUser, kNobodyGroup, [&] {
            ::close(commands[1]);
            ::close(answers[0]);
            char command = 0;
            (void)!::read(commands[0], &command, 1);
            // Forked after the block, from a process already in the group, so the new process
            // begins in that group too.
            const pid_t started = ::fork();
            if (started == 0) {
                const std::string port = std::to_string(m_blocked.port);
                ::execl(probe.c_str(), probe.c_str(), port.c_str(), go.c_str(), result.c_str(), nullptr);
                ::_exit(127);
            }
            (void)!::write(answers[1], &started, sizeof started);
            (void)!::read(commands[0], &command, 1);
            const int own = ConnectToLoopback(m_blocked.port);
            (void)!::write(answers[1], &own, sizeof own);
            ::waitpid(started, nullptr, 0);
        });
        ::close(commands[0]);
        ::close(answers[1]);
        ombrix::platform::logging::CLogCapture log;
        ASSERT_TRUE(engine->Block());
        if (log.HasPrefix("CWebFilterEngine::Block - allowed programs are not enforced")) {
            ::close(commands[1]);
            ::close(answers[0]);
            // With the command end closed the child's reads return without a byte, so it does not
            // sit waiting for orders and the wait can end.
            ombrix::test::WaitForChild(allowed);
            GTEST_SKIP() << "no writable cgroup v2 group here: allowed programs are not enforced";
        }
        EXPECT_TRUE(IsInExceptionGroup(allowed, group));
        (void)!::write(commands[1], "s", 1);
        pid_t started = 0;
        ASSERT_EQ(::read(answers[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
        // Between fork and exec the new process still runs the allowed program itself. Tidying
        // then would rightly keep it in the group, so the test waits until the probe's own path is
        // seen.
        ASSERT_TRUE(ombrix::test::WaitUntil([&] {
            const auto process = ReadProcess(started);
            return process && process->program == probe;
        })) << "the probe did not start";
        EXPECT_TRUE(IsInExceptionGroup(started, group)) << "born where its parent is";

        EXPECT_TRUE(c.tidy(*engine));
        // The two processes must now be apart: the probe is put out because its program is not on
        // the list, while its parent stays in.
        EXPECT_FALSE(IsInExceptionGroup(started, group));
        EXPECT_TRUE(IsInExceptionGroup(allowed, group));
        // The probe waits for this file, so its connection is made after the tidying and not
        // during it.
        std::ofstream(go) << "\n";
        // The probe writes under another name and renames at the end, so once the file exists its
        // number is complete.
        ASSERT_TRUE(ombrix::test::WaitUntil([&] { return fs::exists(result); }));
        // Starts at 0, the value of a successful connection, so a file that cannot be read fails
        // the test too.
        int refused = 0;
        std::ifstream(result) >> refused;
        EXPECT_EQ(refused, ECONNREFUSED) << "the child got past the filter";
        (void)!::write(commands[1], "c", 1);
        int own = -1;
        EXPECT_EQ(::read(answers[0], &own, sizeof own), static_cast<ssize_t>(sizeof own));
        EXPECT_EQ(own, 0) << "the allowed program was refused";
        ::close(commands[1]);
        ::close(answers[0]);
        EXPECT_EQ(ombrix::test::WaitForChild(allowed), 0);
        ASSERT_TRUE(engine->Unblock());
        // The test process runs the allowed program as well, so it is checked that lifting the
        // filter does not leave it in the group.
        EXPECT_FALSE(IsInExceptionGroup(::getpid(), group));
    }
}

TEST(ExceptionGroupName, IsTheUsersAndIsFoundAtAnyDepth)
{
    EXPECT_EQ(ExceptionGroupName(1000), "ombrix-webfilter-1000");
    // Asked for the user who runs the test, since that is the group a real engine would name for
    // the same account.
    EXPECT_FALSE(IsInExceptionGroup(::getpid(), ExceptionGroupName(::getuid()))) << "a test is in no such group";
    // An empty name must match no group, though as a piece of text it is found in every path.
    EXPECT_FALSE(IsInExceptionGroup(::getpid(), ""));
    EXPECT_FALSE(IsInExceptionGroup(0, "ombrix-webfilter-1000"));
}

}  // namespace
