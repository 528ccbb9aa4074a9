#include <gtest/gtest.h>

#include "session/messages/COmbrixMessageDataContainer.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixMCSMessages.h"

using namespace ombrix::messages;

using ombrix_test::Bytes;
using ombrix_test::CreateAs;
using ombrix_test::Dump;
using ombrix_test::Hex;
using ombrix_test::Parse;
using ombrix_test::Serialized;
using ombrix_test::operator+;

namespace {

Bytes Header(std::uint32_t size, std::uint16_t type, std::uint8_t version = 1)
{
    return Bytes{0x4F, 0x4D, 0x42, 0x4D, std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
                 std::uint8_t(size >> 24), std::uint8_t(type), std::uint8_t(type >> 8), version};
}

template <typename T>
std::shared_ptr<T> ParseAs(const Bytes& bytes)
{
    return std::dynamic_pointer_cast<T>(Parse(bytes));
}

}  // namespace

TEST(McsMessages, DomainConnectRequestAndResponseShareOneFortyFiveByteBody)
{
    for (std::uint16_t type : {10, 11}) {
        SCOPED_TRACE(type);
        auto message = COmbrixMessageFactory::Create(type);
        EXPECT_EQ(Serialized(*message), Header(56, type) + Bytes(45, 0));
    }
    auto request = CreateAs<COmbrixMessageDomainConnectRequest>(10);
    request->m_calling_node = -2;
    request->m_segmentation = 0xC0;
    const Bytes bytes = Serialized(*request);
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 19), Hex("FE FF FF FF FF FF FF FF"));
    EXPECT_EQ(bytes.back(), 0xC0);
}

TEST(McsMessages, FixedBodiesHaveTheirLengths)
{
    struct Case {
        std::uint16_t type;
        std::size_t size;
    };
    const Case cases[] = {{13, 33}, {14, 33}, {15, 33}, {16, 33}, {19, 27}, {20, 33}, {12, 19}, {18, 19}, {21, 27}, {22, 27}};
    for (const auto& c : cases) {
        EXPECT_EQ(Serialized(*COmbrixMessageFactory::Create(c.type)).size(), c.size) << c.type;
    }
}

TEST(McsMessages, ChannelSendCarriesSenderBeforeChannelAndThePayloadBehindItsLength)
{
    auto send = CreateAs<COmbrixMessageChannelSend>(20);
    send->m_nSenderId = 0x1234;
    send->m_nChannelId = 1001;
    const Bytes empty = Serialized(*send);
    ASSERT_EQ(empty.size(), 33u);
    EXPECT_EQ(Bytes(empty.begin() + 11 + 12, empty.begin() + 11 + 16), Hex("34 12 E9 03"));
    EXPECT_EQ(ParseAs<COmbrixMessageChannelSend>(empty)->GetDataSize(), 0u);

    // The payload is one whole inner message.
    auto inner = CreateAs<COmbrixMessageDataContainer>(92);
    inner->SetType(2);
    const Bytes innerBytes = Serialized(*inner);
    ASSERT_TRUE(send->SetData(innerBytes.data(), static_cast<std::uint32_t>(innerBytes.size())));
    const Bytes full = Serialized(*send);
    EXPECT_EQ(full.size(), 33u + innerBytes.size());
    EXPECT_EQ(Bytes(full.begin() + 29, full.begin() + 33), Hex("13 00 00 00"));

    auto back = ParseAs<COmbrixMessageChannelSend>(full);
    ASSERT_TRUE(back);
    const auto& payload = back->GetData();
    ASSERT_EQ(payload.GetSize(), innerBytes.size());
    auto innerBack = COmbrixMessageFactory::CreateMessageFromBuffer(payload.GetData(), payload.GetSize());
    ASSERT_TRUE(innerBack);
    EXPECT_EQ(innerBack->m_nType, 92);
}

TEST(McsMessages, CountsAndLengthsBeyondTheBytesAreRefusedWithoutAllocatingForThem)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"ListNodes count 3 with two ids", Header(35, 12) + Hex("01 00 00 00 03 00 00 00") + Bytes(16, 7)},
        {"ListNodes count 2^32-1", Header(35, 12) + Hex("01 00 00 00 FF FF FF FF") + Bytes(16, 7)},
        {"DeleteListUsers count 2^32-1", Header(29, 18) + Hex("01 00 00 00 FF FF FF FF") + Bytes(10, 7)},
        {"DeleteListUsers half an entry", Header(29, 18) + Hex("01 00 00 00 01 00 00 00") + Bytes(5, 7)},
        {"ChannelAdmit count 2^32-1", Header(29, 21) + Bytes(12, 0) + Hex("FF FF FF FF 01 00")},
        {"ChannelExpel count 2", Header(29, 22) + Bytes(12, 0) + Hex("02 00 00 00 01 00")},
        {"ChannelSend length 2^32-1", Header(40, 20) + Bytes(18, 0) + Hex("FF FF FF FF 01 02 03")},
        {"ChannelSend length 4 with 3 bytes", Header(36, 20) + Bytes(18, 0) + Hex("04 00 00 00 01 02 03")},
    };
    ombrix_test::CLargestAllocationProbe probe;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(Parse(c.bytes));
        EXPECT_TRUE(log.Has("COmbrixMessageFactory::CreateMessage - failed to load from storage", 3));
    }
    if (ombrix_test::CLargestAllocationProbe::Available()) {
        EXPECT_LT(probe.Largest(), 64u * 1024u);
    }
}

TEST(McsMessages, ListsRoundTripAndEmptyListsWriteOnlyTheirCount)
{
    auto list = CreateAs<COmbrixMessageListNodes>(12);
    list->m_domain = 7;
    EXPECT_EQ(Serialized(*list), Header(19, 12) + Hex("07 00 00 00 00 00 00 00"));
    list->m_vecIds = {-1, 0x0000123400005678};
    auto listBack = ParseAs<COmbrixMessageListNodes>(Serialized(*list));
    ASSERT_TRUE(listBack);
    EXPECT_EQ(listBack->m_vecIds, list->m_vecIds);

    auto users = CreateAs<COmbrixMessageDeleteListUsers>(18);
    users->m_vecUserInfo.push_back({1002, -5});
    const Bytes usersBytes = Serialized(*users);
    EXPECT_EQ(usersBytes, Header(29, 18) + Hex("00 00 00 00 01 00 00 00 EA 03 FB FF FF FF FF FF FF FF"));
    auto usersBack = ParseAs<COmbrixMessageDeleteListUsers>(usersBytes);
    ASSERT_TRUE(usersBack);
    std::uint16_t userId = 0;
    std::int64_t nodeId = 0;
    EXPECT_TRUE(usersBack->GetUserInfo(0, userId, nodeId));
    EXPECT_EQ(userId, 1002);
    EXPECT_EQ(nodeId, -5);

    auto admit = CreateAs<COmbrixMessageChannelAdmit>(21);
    admit->m_owner_id = 0x0102;
    admit->m_Channel_id = 0x0304;
    admit->m_vecUserIds = {9, 10};
    EXPECT_EQ(Serialized(*admit), Header(31, 21) + Hex("00 00 00 00 02 01 04 03 00 00 00 00 02 00 00 00 09 00 0A 00"));
}

TEST(McsMessages, GetUserInfoPastTheEndLogsAndKeepsTheOutputs)
{
    auto users = CreateAs<COmbrixMessageDeleteListUsers>(18);
    std::uint16_t userId = 3;
    std::int64_t nodeId = 4;
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(users->GetUserInfo(0, userId, nodeId));
    EXPECT_TRUE(log.Has("COmbrixMessageDeleteListUsers::GetUserInfo - invalid index.", 3));
    EXPECT_EQ(userId, 3);
    EXPECT_EQ(nodeId, 4);
}

TEST(McsMessages, VersionZeroPduKeepsDefaultsEvenWithABodyBehind)
{
    auto list = ParseAs<COmbrixMessageListNodes>(Header(35, 12, 0) + Hex("01 00 00 00 02 00 00 00") + Bytes(16, 7));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->m_domain, 0u);
    EXPECT_TRUE(list->m_vecIds.empty());
    auto send = ParseAs<COmbrixMessageChannelSend>(Header(40, 20, 0) + Bytes(18, 1) + Hex("03 00 00 00 01 02 03"));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->GetDataSize(), 0u);
    EXPECT_EQ(send->m_nSenderId, 0);
}

TEST(McsMessages, DumpsPrintEveryFieldInWireOrderWithSignsAndListLabels)
{
    auto disconnect = CreateAs<COmbrixMessageDomainDisconnect>(19);
    disconnect->m_nCallingNode = -1;
    disconnect->m_nCallingDomain = 3;
    disconnect->m_nReason = static_cast<std::int32_t>(0xC065006C);
    EXPECT_EQ(Dump(*disconnect), "| MessageType: COmbrixMessageDomainDisconnect\n| \tm_nMsgVersion: 1"
                                 "\n| \tm_nCallingNode: -1\n| \tm_nCallingDomain: 3\n| \tm_nReason: -1067122580");

    auto expel = CreateAs<COmbrixMessageChannelExpel>(22);
    expel->m_vecUserIds = {5, 6};
    EXPECT_EQ(Dump(*expel), "| MessageType: COmbrixMessageChannelExpel\n| \tm_nMsgVersion: 1\n| \tm_Domain: 0"
                            "\n| \tm_owner_id: 0\n| \tm_Channel_id: 0\n| \tm_reason: 0\n| \tnCount: 2"
                            "\n| \tm_vecUserIds[nIndex]: 5\n| \tm_vecUserIds[nIndex]: 6");

    auto list = CreateAs<COmbrixMessageListNodes>(12);
    list->m_vecIds = {-1};
    EXPECT_EQ(Dump(*list), "| MessageType: COmbrixMessageListNodes\n| \tm_nMsgVersion: 1\n| \tm_domain: 0"
                           "\n| \tm_vecIds[nIndex]: 18446744073709551615");

    auto users = CreateAs<COmbrixMessageDeleteListUsers>(18);
    users->m_vecUserInfo.push_back({7, -8});
    EXPECT_EQ(Dump(*users), "| MessageType: COmbrixMessageDeleteListUsers\n| \tm_nMsgVersion: 1\n| \tm_domain: 0"
                            "\n| \tm_vecUserInfo[nIndex].nUserId: 7\n| \tm_vecUserInfo[nIndex].nNodeId: -8");

    auto send = CreateAs<COmbrixMessageChannelSend>(20);
    send->m_nPriority = 0;
    send->m_nSegmentation = 0xC0;
    const std::uint8_t payload[3] = {1, 2, 3};
    send->SetData(payload, 3);
    EXPECT_EQ(Dump(*send), "| MessageType: COmbrixMessageChannelSend\n| \tm_nMsgVersion: 1\n| \tm_nSendingNode: 0"
                           "\n| \tm_nDomain: 0\n| \tm_nSenderId: 0\n| \tm_nChannelId: 0\n| \tm_nPriority: 0"
                           "\n| \tm_nSegmentation: 192\n| \tm_DataSize: 3");

    auto join = CreateAs<COmbrixMessageChannelJoinResponse>(16);
    EXPECT_EQ(Dump(*join), "| MessageType: COmbrixMessageChannelJoinResponse\n| \tm_nMsgVersion: 1\n| \tm_nDomain: 0"
                           "\n| \tm_nNodeId: 0\n| \tm_nUserId: 0\n| \tm_nChannelId: 0\n| \tm_nResult: 0\n| \tm_nOwnerId: 0");
}
