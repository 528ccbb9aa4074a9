// The handlers only a top provider meets: the pupil never runs them, but the
// domain carries them, so their bookkeeping is checked without a network.
#include <gtest/gtest.h>

#include "session/messages/COmbrixMessageFactory.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/mcs/OmbrixMCSConnection.h"
#include "session/mcs/OmbrixMCSDomain.h"
#include "session/messages/OmbrixMCSMessages.h"

using ombrix::mcs::COmbrixMCSConnection;
using ombrix::mcs::COmbrixMCSDomain;

using namespace ombrix::messages;

namespace {

using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

// Top connections without sockets: every reply fails to go out, so each
// handler answers false, but what it recorded before replying stays.
struct CTopDomain {
    CTopDomain()
    {
        for (std::int64_t node : {11, 12}) {
            auto connection = std::make_shared<COmbrixMCSConnection>(nullptr, nullptr, 1);
            domain.InitializeConnection(node, connection, true);
            connections.push_back(connection);
        }
    }
    COmbrixMCSDomain domain{7};
    std::vector<std::shared_ptr<COmbrixMCSConnection>> connections;
};

TEST(McsDomainTopSide, UserIdRequestNeedsARegisteredRequester)
{
    ombrix::platform::logging::CLogCapture log;
    CTopDomain top;
    EXPECT_EQ(top.connections[0]->GetUserId(), 1002);

    auto request = Make<COmbrixMessageUserIdRequest>(13);
    request->m_requestingNode = 99;
    EXPECT_FALSE(top.domain.OnUserIdRequest(top.connections[0], request));
    EXPECT_TRUE(log.Has("COmbrixMCSDomain::OnUserIdRequest - cannot retrieve user id.", 3));

    EXPECT_FALSE(top.domain.OnUserIdRequest(top.connections[0], Make<COmbrixMessageListNodes>(12)));
    EXPECT_TRUE(log.Has("COmbrixMCSDomain::OnUserIdRequest - null message.", 3));
}

TEST(McsDomainTopSide, ChannelJoinRequestAdmitsToPrivateChannelsOrRecordsTheJoin)
{
    CTopDomain top;
    auto join = Make<COmbrixMessageChannelJoinRequest>(15);
    join->m_nNodeId = 12;
    join->m_nUserId = 1003;
    join->m_nChannelId = 1003;
    top.domain.OnChannelJoinRequest(top.connections[1], join);
    EXPECT_EQ(top.connections[1]->GetChannelId(), 1003);

    ASSERT_TRUE(top.domain.GetChannelManager().AdmitUser(1001, 5, 1002));
    join->m_nChannelId = 1001;
    EXPECT_FALSE(top.domain.GetChannelManager().CanSend(1001, 1003));
    top.domain.OnChannelJoinRequest(top.connections[1], join);
    EXPECT_TRUE(top.domain.GetChannelManager().CanSend(1001, 1003));
    EXPECT_EQ(top.connections[1]->GetChannelId(), 1003);  // a private join leaves the joined channel
}

TEST(McsDomainTopSide, DisconnectOnATopConnectionClosesTheCaller)
{
    CTopDomain top;
    auto disconnect = Make<COmbrixMessageDomainDisconnect>(19);
    disconnect->m_nCallingNode = 12;
    MessagePtr indication;
    EXPECT_TRUE(top.domain.OnDomainDisconnect(top.connections[0], disconnect, indication));
    EXPECT_EQ(indication, disconnect);
    EXPECT_EQ(top.connections[1]->GetNodeId(), 0);  // closed and unregistered
    EXPECT_FALSE(top.domain.CloseConnection(12));
    EXPECT_TRUE(top.domain.CloseConnection(11));
}

}  // namespace
