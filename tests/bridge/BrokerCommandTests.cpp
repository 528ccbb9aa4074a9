#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/bridge/BridgeTestSupport.h"
#include "bridge/CBrokerCommands.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "pipes/StudentPipeMessage.h"

using ombrix::platform::logging::CLogCapture;

using namespace ombrix;
using namespace ombrix::test;
using ombrix::pipes::StudentPipeMessage;
using ombrix::bridge::CInputBlockerCommand;
using ombrix::bridge::CWebFilterCommand;

namespace {

constexpr std::uint32_t kBlock = static_cast<std::uint32_t>(StudentPipeMessage::SetInputBlockMode);
constexpr std::uint32_t kFilter = static_cast<std::uint32_t>(StudentPipeMessage::SetWebFilterMode);
constexpr std::uint32_t kRefused = 5;

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

struct Commands {
    CInputBlockerCommand blocker;
    CWebFilterCommand filter;
};
using Step = std::function<void(Commands&)>;

Step Block()
{
    return [](Commands& c) { c.blocker.Block(); };
}
Step UnBlock(bool bAll)
{
    return [bAll](Commands& c) { c.blocker.UnBlock(bAll); };
}
Step FilterStart()
{
    return [](Commands& c) { c.filter.Start(); };
}
Step FilterStop()
{
    return [](Commands& c) { c.filter.Stop(); };
}

}  // namespace

using BrokerCommandTest = CPipeFolderFixture;

TEST_F(BrokerCommandTest, RequestsAndCountsFollowTheBrokersAnswers)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::uint32_t> replies;
        std::vector<BrokerRequest> requests;
        std::int32_t nBlocks;
        std::int32_t nFilters;
    };
    const std::vector<Case> cases = {
        {"a release with nothing held sends nothing", {UnBlock(false), UnBlock(true)}, {}, {}, 0, 0},
        {"two blocks, then one release of all",
         {Block(), Block(), UnBlock(true)},
         {},
         {Request(kBlock, 1), Request(kBlock, 1), Request(kBlock, 2)},
         0,
         0},
        {"a block, released one at a time",
         {Block(), Block(), UnBlock(false), UnBlock(false), UnBlock(false)},
         {},
         {Request(kBlock, 1), Request(kBlock, 1), Request(kBlock, 0), Request(kBlock, 0)},
         0,
         0},
        {"a refused block is never released",
         {Block(), UnBlock(false)},
         {kRefused},
         {Request(kBlock, 1)},
         0,
         0},
        {"a refused release keeps the count; the next release repeats it",
         {Block(), UnBlock(false), UnBlock(false)},
         {0, kRefused},
         {Request(kBlock, 1), Request(kBlock, 0), Request(kBlock, 0)},
         0,
         0},
        {"web filter: a stop with nothing started sends nothing",
         {FilterStop(), FilterStart(), FilterStart(), FilterStop(), FilterStop(), FilterStop()},
         {0, kRefused},
         {Request(kFilter, 1), Request(kFilter, 1), Request(kFilter, 0)},
         0,
         0},
        {"web filter: a refused stop keeps it on",
         {FilterStart(), FilterStop()},
         {0, kRefused},
         {Request(kFilter, 1), Request(kFilter, 0)},
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CBrokerServer broker;
        ASSERT_TRUE(broker.IsListening());
        broker.Owner().ScriptReplies(c.replies);
        Commands commands;
        for (const auto& step : c.steps) {
            step(commands);
        }
        EXPECT_EQ(broker.Owner().Requests(), c.requests);
        EXPECT_EQ(commands.blocker.GetCount(), c.nBlocks);
        EXPECT_EQ(commands.filter.GetCount(), c.nFilters);
    }
}

TEST_F(BrokerCommandTest, EachRequestIsOneConnectionClosedAfterItsReply)
{
    CBrokerServer broker;
    ASSERT_TRUE(broker.IsListening());
    CInputBlockerCommand blocker;
    const std::size_t descriptors = OpenDescriptors();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(blocker.Block());
    }
    // The server, in this process too, closes its end just after replying.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= descriptors; }))
        << "no connection stays open between requests";
    // One request a connection: each reached the broker whole, with its 4-byte payload.
    const auto requests = broker.Owner().Requests();
    ASSERT_EQ(requests.size(), 6u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.payload, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    }
}

TEST_F(BrokerCommandTest, WithoutABrokerNothingIsCountedAndOnlyTheStartsAreLogged)
{
    CLogCapture log;
    CInputBlockerCommand blocker;
    CWebFilterCommand filter;
    EXPECT_FALSE(blocker.Block());
    blocker.UnBlock(false);
    filter.Start();
    filter.Stop();
    EXPECT_EQ(blocker.GetCount(), 0);
    EXPECT_EQ(filter.GetCount(), 0);
    EXPECT_EQ(log.Count("CInputBlockerCommand::Block", 1), 1u);
    EXPECT_EQ(log.CountPrefix("CInputBlockerCommand::UnBlock"), 0u);
    EXPECT_EQ(log.Count("CWebFilterCommand::Start", 1), 1u);
    EXPECT_EQ(log.Count("CWebFilterCommand::Stop", 1), 1u);
}

TEST_F(BrokerCommandTest, ReleasesAreLoggedOnlyWhenSent)
{
    CBrokerServer broker;
    CInputBlockerCommand blocker;
    CLogCapture log;
    blocker.UnBlock(true);
    EXPECT_TRUE(log.Empty());
    blocker.Block();
    blocker.Block();
    blocker.UnBlock(false);
    blocker.UnBlock(true);
    EXPECT_EQ(log.Count("CInputBlockerCommand::UnBlock", 1), 1u);
    EXPECT_EQ(log.Count("CInputBlockerCommand::UnBlock - All", 1), 1u);
}

// Without a broker every request fails after the pipe client's retries; that
// is said once, not at each attention screen or demo, and said again only
// after a broker has answered in between.
TEST_F(BrokerCommandTest, AMissingBrokerIsSaidOnceUntilOneAnswers)
{
    const std::string said = "ombrix::bridge::SendBrokerRequest - no broker runs for this session";
    Commands commands;
    {
        CBrokerServer broker;
        ASSERT_TRUE(broker.IsListening());
        ASSERT_TRUE(commands.blocker.Block());
    }
    CLogCapture log;
    EXPECT_FALSE(commands.blocker.Block());
    commands.filter.Start();
    EXPECT_EQ(log.CountPrefix(said, 3), 1u);
    for (const auto& record : log.Records()) {
        EXPECT_TRUE(record.severity < 2 || record.line.rfind(said, 0) == 0) << record.line;
    }

    {
        CBrokerServer broker;
        ASSERT_TRUE(broker.IsListening());
        commands.blocker.UnBlock(true);
        EXPECT_EQ(commands.blocker.GetCount(), 0);
    }
    EXPECT_FALSE(commands.blocker.Block());
    EXPECT_EQ(log.CountPrefix(said, 3), 2u);
}
