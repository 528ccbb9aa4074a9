// Channel admission and the send rule that decides which teacher commands a
// pupil takes on channels other than its own.
#include <gtest/gtest.h>

#include "platform/logging/OmbrixLogCapture.h"
#include "session/mcs/OmbrixMCSChannelManager.h"

using ombrix::mcs::COmbrixMCSChannelManager;
using ombrix::mcs::COmbrixMCSChannel;

namespace {

using Users = std::vector<std::uint16_t>;

TEST(ChannelManager, AdmissionCreatesPrivateChannelWithMembers)
{
    COmbrixMCSChannelManager manager;
    EXPECT_FALSE(manager.IsPrivateChannel(1001));
    EXPECT_TRUE(manager.ChannelAdmit(1001, 5, Users{1002, 1003, 1002}));
    EXPECT_TRUE(manager.IsPrivateChannel(1001));

    struct Case {
        std::uint16_t channel;
        std::uint16_t user;
        bool canSend;
    } cases[] = {
        {1001, 1002, true},   // member
        {1001, 1003, true},   // member
        {1001, 1004, false},  // private, not a member
        {1000, 1002, false},  // no such channel
        {0, 1002, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.CanSend(c.channel, c.user), c.canSend) << c.channel << "/" << c.user;
    }
}

TEST(ChannelManager, ExpellingTheLastMemberDeletesTheChannel)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMCSChannelManager manager;
    ASSERT_TRUE(manager.ChannelAdmit(1001, 0xFFFF, Users{1002, 1003}));

    EXPECT_TRUE(manager.ChannelExpel(1001, Users{1009}));  // not a member: nothing changes
    EXPECT_TRUE(manager.CanSend(1001, 1002));
    EXPECT_TRUE(manager.ChannelExpel(1001, Users{1002}));
    EXPECT_FALSE(manager.CanSend(1001, 1002));
    EXPECT_TRUE(manager.CanSend(1001, 1003));
    EXPECT_TRUE(manager.ChannelExpel(1001, Users{1003}));
    EXPECT_FALSE(manager.IsPrivateChannel(1001));
    EXPECT_FALSE(manager.CanSend(1001, 1003));
    EXPECT_TRUE(log.Empty());

    EXPECT_FALSE(manager.ChannelExpel(7, Users{1002}));
    EXPECT_TRUE(log.Has("COmbrixMCSChannelManager::ChannelExpel failed. Channel 7 not found", 3));
}

TEST(ChannelManager, DeleteChannelAndReadmission)
{
    COmbrixMCSChannelManager manager;
    EXPECT_FALSE(manager.DeleteChannel(1002));
    ASSERT_TRUE(manager.AdmitUser(1002, 0xFFFF, 1002));
    ASSERT_TRUE(manager.AdmitUser(1002, 0xFFFF, 1002));  // twice: still one member
    EXPECT_TRUE(manager.ChannelExpel(1002, Users{1002}));
    EXPECT_FALSE(manager.IsPrivateChannel(1002));        // so the one member is gone

    ASSERT_TRUE(manager.AdmitUser(1002, 7, 1002));
    EXPECT_TRUE(manager.DeleteChannel(1002));
    EXPECT_FALSE(manager.CanSend(1002, 1002));
}

TEST(Channel, ManagerIdOnlyOnPrivateChannels)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMCSChannel privateChannel(1001, COmbrixMCSChannel::kPrivateChannel);
    EXPECT_EQ(privateChannel.GetManagerId(), 0xFFFF);
    EXPECT_TRUE(privateChannel.SetManagerId(5));
    EXPECT_EQ(privateChannel.GetManagerId(), 5);
    EXPECT_TRUE(privateChannel.SetManagerId(0xFFFF));
    EXPECT_EQ(privateChannel.GetManagerId(), 0xFFFF);

    COmbrixMCSChannel otherKind(1001, 1);
    EXPECT_FALSE(otherKind.SetManagerId(5));
    EXPECT_EQ(otherKind.GetManagerId(), 0xFFFF);
    EXPECT_TRUE(log.Has("COmbrixMCSChannel::SetManagerId failed. Not a private channel", 3));
}

}  // namespace
