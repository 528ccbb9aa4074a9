// One table over every type id the factory makes, and one over every class
// that can travel, filled with non-default values. A new message family adds
// its rows here; the checks stay as they are.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/OmbrixDiscoveryMessages.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

using ombrix_test::Bytes;
using ombrix_test::CreateAs;
using ombrix_test::Dump;
using ombrix_test::Parse;
using ombrix_test::Serialized;

namespace {

constexpr std::int64_t kRefusesToSerialize = -1;

struct TypeRow {
    std::uint32_t id;
    const char* className;
    std::uint8_t version;
    std::int64_t defaultSize;  // GetSerializedSize of a new object, or kRefusesToSerialize
};

const TypeRow kTypeRows[] = {
    {1, "COmbrixMessageTeacherAnnounce", 1, 29},
    {2, "COmbrixMessageStudentAnnounce", 1, 23},
    {3, "COmbrixMessageTeacherLeaving", 1, 13},
    {4, "COmbrixMessageStudentLeaving", 1, 12},
    {5, "COmbrixMessageStudentConnectRequest", 1, 24},
    {6, "COmbrixMessageTeacherConnectRequest", 1, 27},
    {10, "COmbrixMessageDomainConnectRequest", 1, 56},
    {11, "COmbrixMessageDomainConnectResponse", 1, 56},
    {12, "COmbrixMessageListNodes", 1, 19},
    {13, "COmbrixMessageUserIdRequest", 1, 33},
    {14, "COmbrixMessageUserIdResponse", 1, 33},
    {15, "COmbrixMessageChannelJoinRequest", 1, 33},
    {16, "COmbrixMessageChannelJoinResponse", 1, 33},
    {18, "COmbrixMessageDeleteListUsers", 1, 19},
    {19, "COmbrixMessageDomainDisconnect", 1, 27},
    {20, "COmbrixMessageChannelSend", 1, 33},
    {21, "COmbrixMessageChannelAdmit", 1, 27},
    {22, "COmbrixMessageChannelExpel", 1, 27},
    {30, "COmbrixMessageLockKeyboard", 1, 11},
    {31, "COmbrixMessageLockKeyboardStop", 1, 11},
    {32, "COmbrixMessageBlankScreenText", 1, 32},
    {33, "COmbrixMessageBlankScreenImage", 1, 12},
    {34, "COmbrixMessageBlankScreenStop", 1, 11},
    {35, "COmbrixMessageWebFilterStart", 1, 11},
    {36, "COmbrixMessageWebFilterStop", 1, 11},
    {40, "COmbrixMessageFrameRequest", 1, 21},
    {41, "COmbrixMessageFrameSend", 1, 17},
    {42, "COmbrixMessageLiveViewStart", 1, 19},
    {43, "COmbrixMessageLiveViewStop", 1, 11},
    {44, "COmbrixMessageLiveViewFrameSend", 1, 25},
    {50, "COmbrixMessageDemoStart", 1, 23},
    {51, "COmbrixMessageDemoStop", 1, 11},
    {52, "COmbrixMessageDemoSetPreferences", 1, 13},
    {53, "COmbrixMessageDemoActivate", 1, 37},
    {54, "COmbrixMessageDemoMoveCursor", 1, 15},
    {55, "COmbrixMessageDemoFrameEnd", 1, 11},
    {56, "COmbrixMessageDemoTile", 1, kRefusesToSerialize},  // no tile yet
    {65, "COmbrixMessageShowcaseStart", 1, 27},
    {66, "COmbrixMessageShowcaseStop", 1, 11},
    {70, "COmbrixMessageRemoteControlStart", 1, 25},
    {71, "COmbrixMessageRemoteControlStop", 1, 11},
    {72, "COmbrixMessageRemoteControlUpdateTiles", 1, kRefusesToSerialize},  // no tile yet
    {73, "COmbrixMessageRemoteControlHookCommand", 1, 31},
    {74, "COmbrixMessageRemoteControlActivate", 1, 33},
    {75, "COmbrixMessageRemoteControlFrameEnd", 1, 11},
    {80, "COmbrixMessageHandShake", 1, 13},
    {81, "COmbrixMessageFileTransfer", 1, 40},
    {82, "COmbrixMessageFileTransferStart", 1, 14},
    {83, "COmbrixMessageFileTransferStop", 1, 12},
    {84, "COmbrixMessageFileTransferRequest", 1, 12},
    {90, "COmbrixMessageStudentData", 1, 36},
    {91, "COmbrixMessageCommandConfirm", 1, 15},
    {92, "COmbrixMessageDataContainer", 1, 19},
    {93, "COmbrixMessageControl", 1, 15},
    {94, "COmbrixMessageConnectRequest", 1, 19},
    {200, "COmbrixEventGlobal", 0, kRefusesToSerialize},
    {201, "COmbrixEventLocal", 0, kRefusesToSerialize},
    {202, "COmbrixEventMemoryStorage", 0, kRefusesToSerialize},
    {203, "COmbrixEventNetworkError", 0, kRefusesToSerialize},
    {204, "COmbrixEventConnectionState", 0, kRefusesToSerialize},
    {205, "COmbrixEventMCSSendData", 0, kRefusesToSerialize},
    {206, "COmbrixEventStudentLeave", 0, kRefusesToSerialize},
    {207, "COmbrixEventStudentDismiss", 0, kRefusesToSerialize},
    {208, "COmbrixEventFileProgress", 0, kRefusesToSerialize},
    {209, "COmbrixEventFileTask", 1, kRefusesToSerialize},
    {210, "COmbrixEventUpdateFrame", 0, kRefusesToSerialize},
    {211, "COmbrixEventWakeOnLAN", 0, 0},
};

// Parses that end early by design: once the address and the port are read.
const std::set<std::uint32_t> kAcceptedAfterAddressAndPort = {65, 70};
constexpr std::size_t kAddressAndPortEnd = 17;

// Text beyond ASCII, a surrogate pair included.
const ombrix::wstring kWide = u"K\u00F6ln \u4E2D\U0001F600";
const std::string kNarrow = "id-\xC3\xA9-7";

template <typename T>
std::function<std::shared_ptr<COmbrixMessageBase>()> Filled(std::uint32_t id, std::function<void(T&)> fill)
{
    return [id, fill]() -> std::shared_ptr<COmbrixMessageBase> {
        auto message = CreateAs<T>(id);
        if (message) {
            fill(*message);
        }
        return message;
    };
}

std::shared_ptr<COmbrixMemoryBuffer> BufferOfText(const ombrix::wstring& text)
{
    const auto size = static_cast<std::uint32_t>(text.size() * 2);
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(size);
    buffer->Append(text.data(), size);
    return buffer;
}

std::shared_ptr<IOmbrixTile> TileWithText(const ombrix::wstring& text)
{
    auto tile = ombrix::messages::CreateTile();
    tile->SetGridRow(-3);
    tile->SetGridCol(12);
    tile->SetWidth(64);
    tile->SetHeight(48);
    tile->SetPixelDepth(32);
    tile->SetData(text.data(), static_cast<std::uint32_t>(text.size() * 2));
    return tile;
}

struct RoundTripRow {
    std::uint32_t id;
    std::function<std::shared_ptr<COmbrixMessageBase>()> make;
};

const std::vector<RoundTripRow>& RoundTripRows()
{
    auto domainConnect = [](COmbrixMessageDomainConnect& m) {
        m.m_calling_node = -0x0102030405060708;
        m.m_calling_domain = 0xDEADBEEF;
        m.m_called_domain = 2;
        m.m_up_connection = -3;
        m.m_maximum_channels = 4;
        m.m_maximum_users = 5;
        m.m_maximum_tokens = 6;
        m.m_number_of_priorities = 7;
        m.m_minimum_throughput = 8;
        m.m_maximum_domain_height = 9;
        m.m_maximum_pdu_size = 10;
        m.m_protocol_version = 11;
        m.m_result = -12;
        m.m_segmentation = 0xC0;
    };
    auto userId = [](COmbrixMessageUserId& m) {
        m.m_requestingNode = 0x7FFFFFFF00000001;
        m.m_domain = 1;
        m.m_userHandle = 0xFFFFFFFF;
        m.m_userId = 1002;
        m.m_reason = -1;
    };
    auto channelJoin = [](COmbrixMessageChannelJoin& m) {
        m.m_nDomain = 1;
        m.m_nNodeId = -2;
        m.m_nUserId = 1002;
        m.m_nChannelId = 1001;
        m.m_nResult = -3;
        m.m_nOwnerId = 0xFFFF;
    };
    auto admitExpel = [](COmbrixMessageChannelAdmitExpel& m) {
        m.m_Domain = 1;
        m.m_owner_id = 2;
        m.m_Channel_id = 1001;
        m.m_reason = -4;
        m.m_vecUserIds = {1002, 1003, 0xFFFF};
    };
    static const std::vector<RoundTripRow> rows = {
        {1, Filled<COmbrixMessageTeacherAnnounce>(1,
                                                  [](auto& m) {
                                                      m.m_nConnectionFlag = 0x8001;
                                                      m.m_strMachineId = kNarrow;
                                                      m.m_strMachineName = kWide;
                                                      m.m_strClassroomId = "class-1";
                                                      m.m_strClassroomName = kWide + u"!";
                                                      m.m_strAppVersion = "4.5.6";
                                                      m.m_nAppBuild = 789;
                                                      m.m_eAppType = 2;
                                                      m.m_nSessionId = 0xFFFFFFFF;
                                                  })},
        {2, Filled<COmbrixMessageStudentAnnounce>(2,
                                                  [](auto& m) {
                                                      m.m_strMachineId = kNarrow;
                                                      m.m_strMachineName = kWide;
                                                      m.m_strAppVersion = "1.0";
                                                      m.m_nAppBuild = 12;
                                                      m.m_eAppType = 1;
                                                      m.m_nSessionId = 3;
                                                  })},
        {3, Filled<COmbrixMessageTeacherLeaving>(3,
                                                 [](auto& m) {
                                                     m.m_strMachineId = kNarrow;
                                                     m.m_strClassroomId = std::string(300, 'c');
                                                 })},
        {4, Filled<COmbrixMessageStudentLeaving>(4, [](auto& m) { m.m_strMachineId = std::string(255, 'm'); })},
        {5, Filled<COmbrixMessageStudentConnectRequest>(5,
                                                        [](auto& m) {
                                                            m.m_strClassroomCode = "ABC123";
                                                            m.m_strMachineId = kNarrow;
                                                            m.m_strMachineName = kWide;
                                                            m.m_strAppVersion = "2";
                                                            m.m_nAppBuild = 1;
                                                            m.m_eAppType = 1;
                                                            m.m_nSessionId = 4;
                                                        })},
        {6, Filled<COmbrixMessageTeacherConnectRequest>(6,
                                                        [](auto& m) {
                                                            m.m_strMachineId = kNarrow;
                                                            m.m_strMachineName = kWide;
                                                            m.m_strClassroomId = "c";
                                                            m.m_strClassroomName = u"Räum";
                                                            m.m_strUserMachineId = "student-7";
                                                            m.m_strUserMachineName = kWide + kWide;
                                                            m.m_strAppVersion = "9.9";
                                                            m.m_nAppBuild = 99;
                                                            m.m_eAppType = 3;
                                                            m.m_nSessionId = 5;
                                                        })},
        {10, Filled<COmbrixMessageDomainConnectRequest>(10, domainConnect)},
        {11, Filled<COmbrixMessageDomainConnectResponse>(11, domainConnect)},
        {12, Filled<COmbrixMessageListNodes>(12,
                                             [](auto& m) {
                                                 m.m_domain = 9;
                                                 m.m_vecIds = {-1, 0, 0x1122334455667788};
                                             })},
        {13, Filled<COmbrixMessageUserIdRequest>(13, userId)},
        {14, Filled<COmbrixMessageUserIdResponse>(14, userId)},
        {15, Filled<COmbrixMessageChannelJoinRequest>(15, channelJoin)},
        {16, Filled<COmbrixMessageChannelJoinResponse>(16, channelJoin)},
        {18, Filled<COmbrixMessageDeleteListUsers>(18,
                                                   [](auto& m) {
                                                       m.m_domain = 3;
                                                       m.m_vecUserInfo = {{1002, -7}, {0xFFFF, 42}};
                                                   })},
        {19, Filled<COmbrixMessageDomainDisconnect>(19,
                                                    [](auto& m) {
                                                        m.m_nCallingNode = -9;
                                                        m.m_nCallingDomain = 8;
                                                        m.m_nReason = static_cast<std::int32_t>(0xC065006C);
                                                    })},
        {20, Filled<COmbrixMessageChannelSend>(20,
                                               [](auto& m) {
                                                   m.m_nSendingNode = -1;
                                                   m.m_nDomain = 5;
                                                   m.m_nSenderId = 0x1234;
                                                   m.m_nChannelId = 1001;
                                                   m.m_nPriority = 1;
                                                   m.m_nSegmentation = 0xC0;
                                                   const Bytes payload = Serialized(*COmbrixMessageFactory::Create(12));
                                                   m.SetData(payload.data(), static_cast<std::uint32_t>(payload.size()));
                                               })},
        {21, Filled<COmbrixMessageChannelAdmit>(21, admitExpel)},
        {22, Filled<COmbrixMessageChannelExpel>(22, admitExpel)},
        {32, Filled<COmbrixMessageBlankScreenText>(32,
                                                   [](auto& m) {
                                                       m.m_strText = kWide;
                                                       m.m_strFontName = u"Seg\u00F6e";
                                                       m.m_nFontSize = -24;
                                                       m.m_nTextColor = 0xFF00FF00;
                                                       m.m_nBackColor = 0x80808080;
                                                       m.m_eTextAlign = 0;
                                                       m.m_bBold = true;
                                                       m.m_bUnderline = true;
                                                       m.m_bItalic = true;
                                                   })},
        {33, Filled<COmbrixMessageBlankScreenImage>(33, [](auto& m) { m.m_strFileName = kWide; })},
        {40, Filled<COmbrixMessageFrameRequest>(40,
                                                [](auto& m) {
                                                    m.m_nCx = 300;
                                                    m.m_nCy = 170;
                                                    m.m_nQuality = 70;
                                                })},
        {41, Filled<COmbrixMessageFrameSend>(41,
                                             [](auto& m) {
                                                 m.m_nMCSId = 1004;
                                                 m.m_spFrame = BufferOfText(kWide);
                                             })},
        {42, Filled<COmbrixMessageLiveViewStart>(42,
                                                 [](auto& m) {
                                                     m.m_nCompression = 4;
                                                     m.m_nMaxFPS = 15;
                                                 })},
        {44, Filled<COmbrixMessageLiveViewFrameSend>(44,
                                                     [](auto& m) {
                                                         m.m_nWidth = 1920;
                                                         m.m_nHeight = 1080;
                                                         m.m_nMCSId = 1006;
                                                         m.m_spFrame = BufferOfText(kWide);
                                                     })},
        {50, Filled<COmbrixMessageDemoStart>(50,
                                             [](auto& m) {
                                                 m.m_nDisplayOption = 1;
                                                 m.m_nSenderIPAddress = 0x0700000A;
                                                 m.m_nSenderPort = 5000;
                                                 m.m_nDemoId = 0xDEADBEEF;
                                             })},
        {52, Filled<COmbrixMessageDemoSetPreferences>(52, [](auto& m) { m.m_nDisplayOption = 0xFFFF; })},
        {53, Filled<COmbrixMessageDemoActivate>(53,
                                                [](auto& m) {
                                                    m.m_nDesktopWidth = 3840;
                                                    m.m_nDesktopHeight = 2160;
                                                    m.m_nDesktopOriginX = 1;
                                                    m.m_nDesktopOriginY = 2;
                                                    m.m_nBitsPerPixel = 32;
                                                    m.m_nClippedRectLeft = -1;
                                                    m.m_nClippedRectTop = -2;
                                                    m.m_nClippedRectRight = 3840;
                                                    m.m_nClippedRectBottom = 2160;
                                                })},
        {54, Filled<COmbrixMessageDemoMoveCursor>(54,
                                                  [](auto& m) {
                                                      m.m_nXPosition = -5;
                                                      m.m_nYPosition = 32767;
                                                  })},
        {56, Filled<COmbrixMessageDemoTile>(56, [](auto& m) { m.m_spTile = TileWithText(kWide); })},
        {65, Filled<COmbrixMessageShowcaseStart>(65,
                                                 [](auto& m) {
                                                     m.m_nIpAddress = 0x0700000A;
                                                     m.m_nPort = 5000;
                                                     m.m_eDisplayOption = 2;
                                                     m.m_nDemoId = 77;
                                                     m.m_nSourceMCSId = 1008;
                                                 })},
        {70, Filled<COmbrixMessageRemoteControlStart>(70,
                                                      [](auto& m) {
                                                          m.m_nIpAddress = 0x0700000A;
                                                          m.m_nPort = 0x8813;
                                                          m.m_eDisplayOption = 1;
                                                          m.m_nDemoId = 78;
                                                      })},
        {72, Filled<COmbrixMessageRemoteControlUpdateTiles>(72, [](auto& m) { m.m_spTile = TileWithText(kWide); })},
        {73, Filled<COmbrixMessageRemoteControlHookCommand>(73,
                                                            [](auto& m) {
                                                                m.m_eCommandType = 1;
                                                                m.m_nMousePos = 0xFFFF0001;
                                                                m.m_nMouseFlags = 0x0002;
                                                                m.m_nKeyScanCode = 0x001E0001;
                                                                m.m_nVirtualKey = 0x41;
                                                            })},
        {74, Filled<COmbrixMessageRemoteControlActivate>(74,
                                                         [](auto& m) {
                                                             m.m_nSourceDesktopWidth = 1280;
                                                             m.m_nSourceDesktopHeight = 768;
                                                             m.m_nDesktopOriginX = -1280;
                                                             m.m_nDesktopOriginY = -1;
                                                             m.m_nPreferredBitsPerPixel = 32;
                                                             m.m_wLeftSourceClippedRect = 0;
                                                             m.m_wTopSourceClippedRect = 0;
                                                             m.m_wRightSourceClippedRect = 1250;
                                                             m.m_wBottomSourceClippedRect = 700;
                                                         })},
        {81, Filled<COmbrixMessageFileTransfer>(81,
                                                [](auto& m) {
                                                    m.m_strFileName = kWide;
                                                    m.m_nFileId = 0x0102030405060708ull;
                                                    m.m_nFileSize = 1ull << 40;
                                                    m.m_nFileOffset = 4096;
                                                    m.m_spChunk = BufferOfText(kWide);
                                                })},
        {82, Filled<COmbrixMessageFileTransferStart>(82,
                                                     [](auto& m) {
                                                         m.m_nPort = 8080;
                                                         m.m_strFileName = kWide;
                                                     })},
        {83, Filled<COmbrixMessageFileTransferStop>(83, [](auto& m) { m.m_strFileName = kWide; })},
        {84, Filled<COmbrixMessageFileTransferRequest>(84, [](auto& m) { m.m_strFileName = kWide; })},
        {80, Filled<COmbrixMessageHandShake>(80, [](auto& m) { m.m_nMCSId = 1002; })},
        {90, Filled<COmbrixMessageStudentData>(90,
                                               [](auto& m) {
                                                   m.m_strUsername = kWide;
                                                   m.m_strNickname = u"Nick 😀";
                                                   m.m_strClassroomName = u"Klasse 5ß";
                                                   m.m_nMCSId = 1003;
                                                   m.m_strMachineName = u"PC-中";
                                                   m.m_strMachineId = kNarrow;
                                                   m.m_strOSName = u"Linux";
                                                   m.m_strAppVersion = "1.0.0";
                                                   m.m_nAppBuild = 42;
                                                   m.m_nAppType = 1;
                                                   m.m_nMACAddress = 0x0000AABBCCDDEEFF;
                                               })},
        {91, Filled<COmbrixMessageCommandConfirm>(91, [](auto& m) { m.m_nCommandId = 32; })},
        {92, Filled<COmbrixMessageDataContainer>(92,
                                                 [](auto& m) {
                                                     m.SetType(2);
                                                     m.SetData(static_cast<std::uint32_t>(kWide.size() * 2),
                                                               kWide.data());
                                                 })},
        {93, Filled<COmbrixMessageControl>(93, [](auto& m) { m.m_eControlCommand = 0xFFFFFFFE; })},
        {94, Filled<COmbrixMessageConnectRequest>(94,
                                                  [](auto& m) {
                                                      m.m_nSourceId = 1004;
                                                      m.m_nTargetId = 77;
                                                  })},
    };
    return rows;
}

Bytes WithVersion(Bytes bytes, std::uint8_t version)
{
    bytes.at(10) = version;
    return bytes;
}

}  // namespace

TEST(MessageCatalog, EveryTypeIdMakesItsClassWithItsVersionAndDefaultSize)
{
    for (const auto& row : kTypeRows) {
        SCOPED_TRACE(row.id);
        auto message = COmbrixMessageFactory::Create(row.id);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->m_nType, static_cast<std::int32_t>(row.id));
        EXPECT_EQ(message->GetClassName(), row.className);
        EXPECT_EQ(message->m_nMsgVersion, row.version);
        std::uint32_t size = 0;
        if (row.defaultSize == kRefusesToSerialize) {
            EXPECT_FALSE(message->GetSerializedSize(size));
        } else {
            ASSERT_TRUE(message->GetSerializedSize(size));
            EXPECT_EQ(size, row.defaultSize);
            EXPECT_EQ(Serialized(*message).size(), row.defaultSize);
        }
    }
}

TEST(MessageCatalog, IdsWithoutARowHaveNoClass)
{
    std::set<std::uint32_t> known;
    for (const auto& row : kTypeRows) {
        known.insert(row.id);
    }
    for (std::uint32_t id = 0; id <= 300; ++id) {
        if (known.count(id) == 0) {
            EXPECT_FALSE(COmbrixMessageFactory::Create(id)) << id;
        }
    }
}

TEST(MessageCatalog, EveryWireClassSurvivesARoundTripWithNonDefaultValues)
{
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        auto message = row.make();
        ASSERT_TRUE(message);
        bool ok = false;
        const Bytes bytes = Serialized(*message, &ok);
        ASSERT_TRUE(ok);
        EXPECT_NE(bytes, Serialized(*COmbrixMessageFactory::Create(row.id))) << "values are not all defaults";

        auto back = Parse(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetClassName(), message->GetClassName());
        EXPECT_EQ(Serialized(*back), bytes);
        EXPECT_EQ(Dump(*back), Dump(*message));
    }
}

TEST(MessageCatalog, EveryStrictPrefixOfAWireMessageIsRefused)
{
    ombrix::platform::logging::CLogCapture quiet;
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        const Bytes bytes = Serialized(*row.make());
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const bool byDesign = kAcceptedAfterAddressAndPort.count(row.id) != 0 && length >= kAddressAndPortEnd;
            EXPECT_EQ(Parse(Bytes(bytes.begin(), bytes.begin() + length)) != nullptr, byDesign) << length;
        }
    }
}

TEST(MessageCatalog, AVersionZeroPeerIsAcceptedWithDefaultFields)
{
    for (const auto& row : RoundTripRows()) {
        SCOPED_TRACE(row.id);
        auto back = Parse(WithVersion(Serialized(*row.make()), 0));
        if (row.id == 42) {
            EXPECT_FALSE(back) << "the live-view start alone refuses version 0";
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->m_nMsgVersion, 0);
        auto expected = COmbrixMessageFactory::Create(row.id);
        expected->m_nMsgVersion = 0;
        if (auto tiled = std::dynamic_pointer_cast<COmbrixTileMessageBase>(expected)) {
            tiled->m_spTile = ombrix::messages::CreateTile();  // made before the version is looked at
        }
        EXPECT_EQ(Serialized(*back), Serialized(*expected));

        // A newer peer is read at our version.
        auto newer = Parse(WithVersion(Serialized(*row.make()), 9));
        ASSERT_TRUE(newer);
        EXPECT_EQ(newer->m_nMsgVersion, COmbrixMessageFactory::Create(row.id)->m_nMsgVersion);
    }
}
