// What the receiving side stamps on an inner message: the peer's address and
// the identifiers of the channel-send that carried it.
#include <gtest/gtest.h>

#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "tests/support/fake_teacher/OmbrixFakeTeacher.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "session/mcs/OmbrixPacketParser.h"

using namespace ombrix::messages;

using namespace ombrix::test;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

namespace {

constexpr std::uint32_t kPeer = 0x0500000A;     // 10.0.0.5
constexpr std::uint32_t kClaimed = 0x0900000A;  // 10.0.0.9
constexpr std::int64_t kSendingNode = -77;
constexpr std::uint16_t kSender = 0x1234;
constexpr std::uint16_t kChannel = 1001;

Bytes Wire(const COmbrixMessageBase& message)
{
    COmbrixMemStorage storage(4096);
    EXPECT_TRUE(message.Serialize(storage));
    std::uint32_t size = 0;
    storage.GetSize(size);
    return Bytes(storage.GetAsMemoryBuffer(), storage.GetAsMemoryBuffer() + size);
}

MessagePtr FromWire(const Bytes& bytes)
{
    return COmbrixMessageFactory::CreateMessageFromBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

MessagePtr ChannelSendCarrying(const Bytes& inner)
{
    return FromWire(pdu::ChannelSend(kSendingNode, 7, kSender, kChannel, inner));
}

MessagePtr Parse(const MessagePtr& channelSend)
{
    MessagePtr inner;
    EXPECT_TRUE(ombrix::mcs::ParseChannelSendPacket(inner, kPeer, channelSend));
    return inner;
}

TEST(ChannelSendParser, StampsReceiverSideFields)
{
    COmbrixMessageDemoStart demoStart;
    demoStart.m_nSenderIPAddress = kClaimed;
    demoStart.m_nSenderPort = 5000;
    auto demo = std::dynamic_pointer_cast<COmbrixMessageDemoStart>(Parse(ChannelSendCarrying(Wire(demoStart))));
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->m_nSenderIPAddress, kPeer);  // the connection's peer, not what the message claims
    EXPECT_EQ(demo->m_nSenderId, kSender);
    EXPECT_EQ(demo->m_nSenderPort, 5000);

    auto stop = std::dynamic_pointer_cast<COmbrixMessageDemoStop>(Parse(ChannelSendCarrying(pdu::DemoStop())));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->m_nChannelId, kChannel);

    auto showcaseStart = std::dynamic_pointer_cast<COmbrixMessageShowcaseStart>(
        Parse(ChannelSendCarrying(Wire(COmbrixMessageShowcaseStart()))));
    ASSERT_TRUE(showcaseStart);
    EXPECT_EQ(showcaseStart->m_nChannelId, kChannel);

    auto showcaseStop = std::dynamic_pointer_cast<COmbrixMessageShowcaseStop>(
        Parse(ChannelSendCarrying(Wire(COmbrixMessageShowcaseStop()))));
    ASSERT_TRUE(showcaseStop);
    EXPECT_EQ(showcaseStop->m_nChannelId, kChannel);

    COmbrixMessageFileTransferStart fileStart;
    fileStart.m_nIPAddress = kClaimed;
    auto file = std::dynamic_pointer_cast<COmbrixMessageFileTransferStart>(Parse(ChannelSendCarrying(Wire(fileStart))));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->m_nIPAddress, kPeer);
}

TEST(ChannelSendParser, StampsSessionMessages)
{
    auto confirm = std::dynamic_pointer_cast<COmbrixMessageCommandConfirm>(
        Parse(ChannelSendCarrying(Wire(COmbrixMessageCommandConfirm()))));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->m_nSendingNode, kSendingNode);
    EXPECT_EQ(confirm->m_nSenderId, kSender);
    EXPECT_EQ(confirm->m_nChannelId, kChannel);

    auto data = std::dynamic_pointer_cast<COmbrixMessageStudentData>(
        Parse(ChannelSendCarrying(Wire(COmbrixMessageStudentData()))));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->m_nIPAddress, kPeer);
}

TEST(DiscoveryParser, StampsTheSenderOnAnnouncesAndRequests)
{
    constexpr std::uint32_t kSenderAddress = 0x1401A8C0;  // 192.168.1.20
    auto parse = [&](const Bytes& datagram, MessagePtr& out) {
        std::vector<std::uint8_t> buffer(1024);
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        return ombrix::mcs::ParseDiscoveryPacket(out, kSenderAddress, static_cast<std::uint32_t>(datagram.size()), buffer);
    };
    MessagePtr out;
    ASSERT_TRUE(parse(Wire(COmbrixMessageTeacherAnnounce()), out));
    auto announce = std::dynamic_pointer_cast<COmbrixMessageTeacherAnnounce>(out);
    ASSERT_TRUE(announce);
    EXPECT_EQ(announce->m_nIPAddress, kSenderAddress);

    ASSERT_TRUE(parse(Wire(COmbrixMessageStudentConnectRequest()), out));
    auto request = std::dynamic_pointer_cast<COmbrixMessageStudentConnectRequest>(out);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->m_nIPAddress, kSenderAddress);

    // Other messages come as they are; what to do with them is the caller's matter.
    ASSERT_TRUE(parse(Wire(COmbrixMessageTeacherLeaving()), out));
    EXPECT_EQ(out->m_nType, 3);
    ASSERT_TRUE(parse(pdu::ListNodes(7, {1}), out));
    EXPECT_EQ(out->m_nType, 12);

    const auto untouched = out;
    Bytes shortOfAHeader = pdu::DemoStop();
    shortOfAHeader.resize(10);
    EXPECT_FALSE(parse(shortOfAHeader, out));
    EXPECT_FALSE(parse(CWireWriter().Frame(7), out));
    EXPECT_EQ(out, untouched);
}

TEST(ChannelSendParser, OtherInnerMessagesComeUnchanged)
{
    COmbrixMessageBlankScreenText text;
    text.m_strText = u"Eyes to the front";
    text.m_nFontSize = 24;
    const Bytes wire = Wire(text);
    auto parsed = Parse(ChannelSendCarrying(wire));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->m_nType, 32);
    EXPECT_EQ(Wire(*parsed), wire);
}

TEST(ChannelSendParser, InnerMessageOwnsItsBytesOnceThePduIsGone)
{
    COmbrixMessageBlankScreenText text;
    text.m_strText = u"Pens down";
    const Bytes wire = Wire(text);
    MessagePtr channelSend = ChannelSendCarrying(wire);
    MessagePtr inner = Parse(channelSend);
    channelSend.reset();
    ASSERT_TRUE(inner);
    EXPECT_EQ(Wire(*inner), wire);
}

TEST(ChannelSendParser, RefusesWhatCarriesNoMessage)
{
    const struct {
        const char* name;
        MessagePtr pdu;
    } cases[] = {
        {"no PDU", nullptr},
        {"empty payload", ChannelSendCarrying({})},
        {"payload that is no message", ChannelSendCarrying({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
        {"payload of an unknown type", ChannelSendCarrying(CWireWriter().Frame(7))},
        {"another PDU", FromWire(pdu::ListNodes(7, {1}))},
    };
    for (const auto& c : cases) {
        const auto untouched = std::make_shared<COmbrixMessageDemoStop>();
        MessagePtr out = untouched;
        EXPECT_FALSE(ombrix::mcs::ParseChannelSendPacket(out, kPeer, c.pdu)) << c.name;
        EXPECT_EQ(out, untouched) << c.name;
    }
}

}  // namespace
