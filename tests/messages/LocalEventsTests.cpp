#include <gtest/gtest.h>

#include "session/messages/COmbrixEvents.h"
#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/OmbrixSessionMessages.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"
#include "session/messages/OmbrixImage.h"

using namespace ombrix::messages;

using namespace ombrix_test;

namespace {

Bytes HeaderOf(std::uint16_t type)
{
    Bytes bytes = Hex("4F4D424D 0E000000 0000 00  010203");
    bytes[8] = static_cast<std::uint8_t>(type & 0xFF);
    bytes[9] = static_cast<std::uint8_t>(type >> 8);
    return bytes;
}

}  // namespace

// Events never touch a storage: 200 to 210 refuse both ways, wake-on-LAN
// agrees and reads or writes nothing.
TEST(LocalEvents, RefuseToSerialiseExceptWakeOnLan)
{
    for (std::uint32_t type = 200; type <= 211; ++type) {
        SCOPED_TRACE(type);
        auto event = COmbrixMessageFactory::Create(type);
        ASSERT_TRUE(event);
        const bool agrees = type == 211;

        COmbrixMemStorage out;
        EXPECT_EQ(event->Serialize(out), agrees);
        std::uint32_t size = 99;
        out.GetSize(size);
        EXPECT_EQ(size, 0u);

        std::uint32_t counted = 1234;
        EXPECT_EQ(event->GetSerializedSize(counted), agrees);
        if (agrees) {
            EXPECT_EQ(counted, 0u);
        }

        const Bytes bytes = HeaderOf(static_cast<std::uint16_t>(type));
        COmbrixReadOnlyMemStorage in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(event->Deserialize(in), agrees);
        std::uint32_t position = 99;
        in.GetReadPosition(position);
        EXPECT_EQ(position, 0u);

        // Received bytes naming an event never become one, except wake-on-LAN,
        // which takes nothing of what follows.
        COmbrixReadOnlyMemStorage received(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        auto parsed = COmbrixMessageFactory::CreateMessage(received);
        EXPECT_EQ(parsed != nullptr, agrees);
        received.GetReadPosition(position);
        if (agrees) {
            EXPECT_EQ(parsed->GetClassName(), "COmbrixEventWakeOnLAN");
            EXPECT_EQ(position, 0u);
        }
    }
}

TEST(LocalEvents, DefaultsAndDumps)
{
    auto global = CreateAs<COmbrixEventGlobal>(200);
    ASSERT_TRUE(global);
    EXPECT_EQ(global->nType, 4294967295u);
    EXPECT_FALSE(global->GetInnerMessage());
    EXPECT_EQ(Dump(*global), "| MessageType: COmbrixEventGlobal\n| \tm_nMsgVersion: 0\n| \tnType: 4294967295");

    auto state = CreateAs<COmbrixEventConnectionState>(204);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->nState, 2u);
    EXPECT_EQ(Dump(*state), "| MessageType: COmbrixEventConnectionState\n| \tm_nMsgVersion: 0\n| \tnState: 2");

    auto error = CreateAs<COmbrixEventNetworkError>(203);
    ASSERT_TRUE(error);
    error->m_eErrorSource = NetworkErrorSource::eMCSConnection;
    error->m_eErrorCategory = NetworkErrorCategory::eConnect;
    error->m_nErrorCode = -7;
    error->m_strErrorDescription = "connection refused";
    error->m_nGeneratorUserId = 1005;
    EXPECT_EQ(Dump(*error),
              "| MessageType: COmbrixEventNetworkError\n| \tm_nMsgVersion: 0"
              "\n| \tm_eErrorSource: 6\n| \tm_eErrorCategory: 4\n| \tm_nErrorCode: -7"
              "\n| \tm_strErrorDescription: connection refused\n| \tm_nGeneratorUserId: 1005");
    EXPECT_EQ(error->GetErrorSourceText(), "NetworkErrorSource::eMCSConnection");
    EXPECT_EQ(error->GetErrorCategoryText(), "NetworkErrorCategory::eConnect");

    auto leave = CreateAs<COmbrixEventStudentLeave>(206);
    ASSERT_TRUE(leave);
    leave->m_domain = 3;
    leave->m_userId = 1009;
    leave->m_nodeId = -4;
    EXPECT_EQ(Dump(*leave),
              "| MessageType: COmbrixEventStudentLeave\n| \tm_nMsgVersion: 0"
              "\n| \tm_domain: 3\n| \tm_userId: 1009\n| \tm_nodeId: -4");

    auto dismissed = CreateAs<COmbrixEventStudentDismissed>(207);
    ASSERT_TRUE(dismissed);
    dismissed->nReason = 3;
    EXPECT_EQ(Dump(*dismissed), "| MessageType: COmbrixEventStudentDismiss\n| \tm_nMsgVersion: 0\n| \tnReason: 3");

    auto progress = CreateAs<COmbrixEventFileProgress>(208);
    ASSERT_TRUE(progress);
    progress->m_nMCSId = 1;
    progress->m_strFileName = u"f\u00E9";
    progress->m_strFullPath = u"/tmp/f";
    progress->m_nFileSize = 100;
    progress->m_nOffset = 50;
    progress->m_dwFileTransferStatus = 2;
    progress->m_eFileTransferType = 1;
    progress->m_nFileId = 9;
    EXPECT_EQ(Dump(*progress),
              "| MessageType: COmbrixEventFileProgress\n| \tm_nMsgVersion: 0"
              "\n| \tm_nMCSId: 1\n| \tm_strFileName: f\xE9\n| \tm_strFullPath: /tmp/f\n| \tm_nOffset: 50"
              "\n| \tm_nFileSize: 100\n| \tm_dwFileTransferStatus: 2\n| \tm_eFileTransferType: 1\n| \tm_nFileId: 9");

    auto task = CreateAs<COmbrixEventFileTask>(209);
    ASSERT_TRUE(task);
    EXPECT_EQ(Dump(*task),
              "| MessageType: COmbrixEventFileTask\n| \tm_nMsgVersion: 1"
              "\n| \tm_eJobStatus: 1\n| \tm_bInExecution: 0\n| \tm_strFileName: \n| \tm_nFileSize: 0"
              "\n| \tm_nOffset: 0\n| \tm_nChunkSize: 0\n| \tm_nFileId: 0");

    EXPECT_EQ(Dump(*COmbrixMessageFactory::Create(210)), "| MessageType: COmbrixEventUpdateFrame\n| \tm_nMsgVersion: 0");
    EXPECT_EQ(Dump(*COmbrixMessageFactory::Create(211)), "| MessageType: COmbrixEventWakeOnLAN\n| \tm_nMsgVersion: 0");
}

TEST(LocalEvents, TheLocalEventsCarryTheirOwnTypeBesideTheTypeId)
{
    auto local = CreateAs<COmbrixEventLocal>(201);
    ASSERT_TRUE(local);
    local->m_nType = 1;
    EXPECT_EQ(local->GetEventType(), 1u);
    EXPECT_EQ(local->GetType(), 201);
    EXPECT_EQ(Dump(*local), "| MessageType: COmbrixEventLocal\n| \tm_nMsgVersion: 0\n| \tm_nType: 1");

    auto storage = CreateAs<COmbrixEventMemoryStorage>(202);
    ASSERT_TRUE(storage);
    storage->m_nType = 4;
    EXPECT_EQ(storage->GetEventType(), 4u);
    EXPECT_EQ(storage->GetType(), 202);
    EXPECT_EQ(Dump(*storage), "| MessageType: COmbrixEventMemoryStorage\n| \tm_nMsgVersion: 0\n| \tm_nType: 4");
}

TEST(LocalEvents, TheMemoryStorageEventCarriesParametersInItsOwnStorage)
{
    auto event = CreateAs<COmbrixEventMemoryStorage>(202);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->GetGrowStep(), 128u);
    EXPECT_TRUE(event->WriteUInt32(70));
    EXPECT_TRUE(event->WriteWString(u"\xD83D\xDE00"));
    EXPECT_EQ(event->GetCapacity(), 128u);

    std::uint32_t quality = 0;
    ombrix::wstring text;
    EXPECT_TRUE(event->ReadUInt32(quality));
    EXPECT_TRUE(event->ReadWString(text));
    EXPECT_EQ(quality, 70u);
    EXPECT_EQ(text, u"\xD83D\xDE00");

    // Destroying through either base destroys the whole event (checked by the
    // address sanitizer's allocation matching and leak check).
    std::unique_ptr<COmbrixMemStorage> asStorage(new COmbrixEventMemoryStorage());
    asStorage->WriteUInt64(1);
    asStorage.reset();
    std::unique_ptr<COmbrixMessageBase> asMessage(new COmbrixEventMemoryStorage());
    asMessage.reset();
}

TEST(LocalEvents, InnerMessagesAreSharedNotCopied)
{
    auto inner = COmbrixMessageFactory::Create(30);
    for (std::uint32_t type : {200u, 201u, 204u}) {
        auto event = COmbrixMessageFactory::Create(type);
        std::shared_ptr<COmbrixMessageBase> first;
        std::shared_ptr<COmbrixMessageBase> second;
        if (auto global = std::dynamic_pointer_cast<COmbrixEventGlobal>(event)) {
            global->m_spInnerMessage = inner;
            first = global->GetInnerMessage();
            second = global->GetInnerMessage();
        } else if (auto local = std::dynamic_pointer_cast<COmbrixEventLocal>(event)) {
            local->m_spInnerMessage = inner;
            first = local->GetInnerMessage();
            second = local->GetInnerMessage();
        } else if (auto state = std::dynamic_pointer_cast<COmbrixEventConnectionState>(event)) {
            state->m_spInnerMessage = inner;
            first = state->GetInnerMessage();
            second = state->GetInnerMessage();
        }
        EXPECT_EQ(first, inner) << type;
        EXPECT_EQ(second, inner) << type;
    }
    EXPECT_EQ(inner.use_count(), 1);
}

TEST(LocalEvents, TheSendDataDumpEmbedsTheInnerDumpBeforeItsOwnFields)
{
    auto event = CreateAs<COmbrixEventMCSSendData>(205);
    ASSERT_TRUE(event);
    event->m_nSendingNode = -2;
    event->m_nDomain = 1;
    event->m_nSenderId = 1001;
    event->m_nChannelId = 1003;
    event->m_nPriority = 2;
    event->m_nSegmentation = 3;
    const std::string fields =
        "\n| \tm_nSendingNode: -2\n| \tm_nDomain: 1\n| \tm_nSenderId: 1001\n| \tm_nChannelId: 1003"
        "\n| \tm_nPriority: 2\n| \tm_nSegmentation: 3";
    const std::string header = "| MessageType: COmbrixEventMCSSendData\n| \tm_nMsgVersion: 0";
    EXPECT_EQ(Dump(*event), header + fields);

    auto inner = CreateAs<COmbrixMessageCommandConfirm>(91);
    ASSERT_TRUE(inner);
    inner->m_nCommandId = 32;
    event->m_spInnerMessage = inner;
    const std::string innerDump = Dump(*inner);
    ASSERT_EQ(innerDump.rfind("| MessageType: COmbrixMessageCommandConfirm", 0), 0u);
    EXPECT_EQ(Dump(*event), header + innerDump + fields);
}

namespace {

int g_framesDestroyed = 0;

class CCountedImage : public OmbrixImage {
public:
    ~CCountedImage() override { ++g_framesDestroyed; }
};

}  // namespace

TEST(LocalEvents, TheUpdateFrameEventOwnsItsFrameUntilTaken)
{
    g_framesDestroyed = 0;
    std::unique_ptr<IOmbrixImage> taken;
    {
        auto event = CreateAs<COmbrixEventUpdateFrame>(210);
        ASSERT_TRUE(event);
        event->m_pFrame = std::make_unique<CCountedImage>();
        IOmbrixImage* frame = event->m_pFrame.get();
        taken = event->TakeFrame();
        EXPECT_EQ(taken.get(), frame);
        EXPECT_FALSE(event->TakeFrame());
    }
    EXPECT_EQ(g_framesDestroyed, 0);
    taken.reset();
    EXPECT_EQ(g_framesDestroyed, 1);

    {
        auto event = CreateAs<COmbrixEventUpdateFrame>(210);
        event->m_pFrame = std::make_unique<CCountedImage>();
    }
    EXPECT_EQ(g_framesDestroyed, 2);
}

TEST(LocalEvents, NetworkErrorTexts)
{
    const struct {
        std::uint32_t value;
        const char* source;
        const char* category;
    } cases[] = {
        {0, "NetworkErrorSource::Unknown", "NetworkErrorCategory::Unknown"},
        {1, "NetworkErrorSource::eClassConnectorEngine", "NetworkErrorCategory::eSend"},
        {2, "NetworkErrorSource::eDiscoveryEngine", "NetworkErrorCategory::eReceive"},
        {3, "NetworkErrorSource::eDemoEngine", "NetworkErrorCategory::eReceiveCompletion"},
        {4, "NetworkErrorSource::eRemoteControlEngine", "NetworkErrorCategory::eConnect"},
        {5, "NetworkErrorSource::eThumbnailsEngine", "NetworkErrorCategory::eOpen"},
        {6, "NetworkErrorSource::eMCSConnection", "NetworkErrorCategory::eClose"},
        {7, "NetworkErrorSource::eTransferFile", "NetworkErrorCategory::eBind"},
        {8, "NetworkErrorSource::Unknown", "NetworkErrorCategory::eReceiveTimedOut"},
        {9, "NetworkErrorSource::Unknown", "NetworkErrorCategory::eSendTimedOut"},
        {10, "NetworkErrorSource::Unknown", "NetworkErrorCategory::Unknown"},
        {256 + 1, "NetworkErrorSource::Unknown", "NetworkErrorCategory::Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ombrix::messages::NetworkErrorSourceToString(c.value), c.source) << c.value;
        EXPECT_EQ(ombrix::messages::NetworkErrorCategoryToString(c.value), c.category) << c.value;
    }
}
