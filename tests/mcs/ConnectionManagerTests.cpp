// The framing rule, and the connection table of a domain: how keys select
// connections and how a top provider hands out user ids.
#include <gtest/gtest.h>

#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/mcs/OmbrixMCSConnection.h"
#include "session/mcs/OmbrixMCSConnectionManager.h"

using namespace ombrix::mcs;

using ombrix::sockets::IOmbrixSocketEvents;

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixMessageFactory;

using namespace ombrix::test;
using ConnectionPtr = std::shared_ptr<COmbrixMCSConnection>;

namespace {

constexpr std::uint16_t kNoUser = 0xFFFF;

TEST(McsFraming, BytesNeededFollowTheHeadersTotalSize)
{
    std::vector<std::uint8_t> buffer(2 * 1024 * 1024);
    const Bytes announces300 = CWireWriter().FrameWithSize(20, 300);
    std::copy(announces300.begin(), announces300.end(), buffer.begin());
    const struct {
        std::uint32_t held;
        std::uint32_t needed;
    } cases[] = {{0, 11}, {1, 10}, {10, 1}, {11, 289}, {150, 150}, {300, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(COmbrixMCSUtils::GetBytesNeeded(c.held, buffer), c.needed) << c.held << " bytes held";
    }

    const Bytes headerOnly = pdu::DemoStop();
    std::copy(headerOnly.begin(), headerOnly.end(), buffer.begin());
    EXPECT_EQ(COmbrixMCSUtils::GetBytesNeeded(11, buffer), 0u);
    std::shared_ptr<COmbrixMessageBase> message;
    ASSERT_TRUE(COmbrixMCSUtils::ReceivePacket(11, buffer, message));
    EXPECT_EQ(message->m_nType, 51);
}

TEST(McsFraming, OnlySizesThatFitTheReadBufferCanBeFramed)
{
    const std::size_t buffer = 2 * 1024 * 1024;
    const struct {
        std::uint32_t size;
        bool valid;
    } cases[] = {{0, false}, {5, false}, {10, false}, {11, true}, {300, true}, {2 * 1024 * 1024, true},
                 {2 * 1024 * 1024 + 1, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(COmbrixMCSUtils::IsFrameSizeValid(c.size, buffer), c.valid) << c.size;
    }
}

ConnectionPtr NewConnection(bool top = false)
{
    return std::make_shared<COmbrixMCSConnection>(nullptr, nullptr, top ? 1 : 0);
}

// The socket's read buffer starts small and grows as a message needs it: the
// buffer's present size is no limit on the frame, only the socket's cap is.
TEST(McsFraming, ConnectionFramesBySocketsCapNotByTheBuffersPresentSize)
{
    const struct {
        std::uint32_t announced;
        std::uint32_t needed;  // 0: the stream is out of step, the read ends
    } cases[] = {{300, 289},
                 {300 * 1024, 300 * 1024 - 11},
                 {IOmbrixSocketEvents::kMaxReadSize, IOmbrixSocketEvents::kMaxReadSize - 11},
                 {IOmbrixSocketEvents::kMaxReadSize + 1, 0}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> small(4096);
        const Bytes header = CWireWriter().FrameWithSize(20, c.announced);
        std::copy(header.begin(), header.end(), small.begin());
        EXPECT_EQ(NewConnection()->GetBytesNeeded(11, small), c.needed) << c.announced;
    }
}

TEST(McsConnection, WithoutSocketSendsNothingAndHasNoAddress)
{
    auto connection = NewConnection();
    connection->SetDomainId(7);
    connection->SetNodeId(8);
    connection->SetUserId(1002);
    connection->SetChannelId(1002);
    connection->Close();
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_FALSE(connection->Send(COmbrixMessageFactory::Create(30)));
    EXPECT_EQ(connection->GetIPAddress(true), 0u);
    EXPECT_EQ(connection->GetDomainId(), 0u);
    EXPECT_EQ(connection->GetNodeId(), 0);
    EXPECT_EQ(connection->GetUserId(), 0);
    EXPECT_EQ(connection->GetChannelId(), 0);
}

TEST(McsConnectionManager, BottomProviderRegistersWithoutUserId)
{
    COmbrixMCSConnectionManager manager;
    auto connection = NewConnection();
    ASSERT_TRUE(manager.InitializeConnection(42, connection, false));
    EXPECT_EQ(connection->GetNodeId(), 42);
    EXPECT_EQ(connection->GetUserId(), 0);

    std::uint16_t user = 7;
    EXPECT_TRUE(manager.GetUserId(42, user));
    EXPECT_EQ(user, 0);
    EXPECT_FALSE(manager.GetUserId(43, user));

    // Without a connected socket the address is 0, and the lookup still succeeds.
    std::uint32_t address = 9;
    EXPECT_TRUE(manager.GetIPAddress(MCSConnectionKey{42, kNoUser}, address));
    EXPECT_EQ(address, 0u);
}

TEST(McsConnectionManager, TopProviderHandsOutTheLowestFreeUserId)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMCSConnectionManager manager;
    auto a = NewConnection(true), b = NewConnection(true), c = NewConnection(true);
    manager.InitializeConnection(1, a, true);
    manager.InitializeConnection(2, b, true);
    manager.InitializeConnection(3, c, true);
    EXPECT_EQ(a->GetUserId(), 1002);
    EXPECT_EQ(b->GetUserId(), 1003);
    EXPECT_EQ(c->GetUserId(), 1004);

    EXPECT_TRUE(manager.Close(MCSConnectionKey{0, 1003}));
    EXPECT_EQ(b->GetNodeId(), 0);  // closed: ids cleared
    auto d = NewConnection(true);
    manager.InitializeConnection(4, d, true);
    EXPECT_EQ(d->GetUserId(), 1003);

    // A node that registers again replaces its old connection and keeps its id.
    auto again = NewConnection(true);
    manager.InitializeConnection(1, again, true);
    EXPECT_EQ(again->GetUserId(), 1002);
    EXPECT_EQ(a->GetNodeId(), 0);
    EXPECT_TRUE(log.Has("COmbrixMCSConnectionManager::InitializeConnection - close old connection and remove the "
                        "link from the map",
                        2));
}

TEST(McsConnectionManager, KeysSelectByNodeFirstThenByUser)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMCSConnectionManager manager;
    auto low = NewConnection(), high = NewConnection();
    manager.InitializeConnection(3, high, false);
    manager.InitializeConnection(-5, low, false);

    // A wrong node id finds nothing, even when the user id would match; no line.
    EXPECT_FALSE(manager.SetJoinedChannel(4, 1001));
    EXPECT_FALSE(manager.Close(MCSConnectionKey{4, 0}));
    EXPECT_FALSE(manager.Close(MCSConnectionKey{0, 1234}));
    EXPECT_TRUE(log.Empty());

    // A node id selects by node, whatever the user id says.
    EXPECT_TRUE(manager.SetJoinedChannel(3, 1001));
    EXPECT_EQ(high->GetChannelId(), 1001);

    // Both hold user id 0: the user lookup takes the lower signed node id.
    EXPECT_TRUE(manager.Close(MCSConnectionKey{0, 0}));
    EXPECT_EQ(low->GetNodeId(), 0);
    EXPECT_EQ(high->GetNodeId(), 3);
}

TEST(McsConnectionManager, InvalidKeyIsRefusedWithItsLines)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMCSConnectionManager manager;
    manager.InitializeConnection(3, NewConnection(), false);
    const MCSConnectionKey invalid{0, kNoUser};
    std::uint32_t address = 0;

    EXPECT_FALSE(manager.Close(invalid));
    EXPECT_TRUE(log.Has("COmbrixMCSConnectionManager::Close - invalid connection id.", 3));
    EXPECT_FALSE(manager.Send(invalid, nullptr));
    EXPECT_FALSE(manager.GetIPAddress(invalid, address));
    EXPECT_EQ(log.Count("COmbrixMCSConnectionManager::FindConnection - invalid connection id.", 3), 2u);
    EXPECT_TRUE(log.Has("COmbrixMCSConnectionManager::Send - invalid connection.", 3));
    EXPECT_TRUE(log.Has("COmbrixMCSConnectionManager::GetIPAddress - invalid connection.", 3));

    // Without a connected socket a registered connection sends nothing.
    EXPECT_FALSE(manager.Send(MCSConnectionKey{3, kNoUser}, nullptr));
}

}  // namespace
