// A message whose body throws is refused, and the catch-all line names the
// message's own unit rather than the shared base the body runs through.
#include <gtest/gtest.h>

#include <stdexcept>

#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "session/messages/OmbrixMessageTypes.h"

using ombrix::messages::COmbrixMemStorage;
using ombrix::messages::COmbrixMessageFactory;

using namespace ombrix_test;

namespace {

// Passes the header through and throws at the first value after it. The
// header's last field is its only 8-bit one, so the first 8-bit value arms it.
class CThrowingAfterHeader : public COmbrixMemStorage {
public:
#define OMBRIX_TRIP(method, type)                \
    bool method(type value) override             \
    {                                            \
        Trip();                                  \
        return COmbrixMemStorage::method(value); \
    }
    OMBRIX_TRIP(WriteInt8, std::int8_t)
    OMBRIX_TRIP(WriteUInt16, std::uint16_t)
    OMBRIX_TRIP(WriteInt16, std::int16_t)
    OMBRIX_TRIP(WriteInt64, std::int64_t)
    OMBRIX_TRIP(WriteInt32, std::int32_t)
    OMBRIX_TRIP(WriteUInt32, std::uint32_t)
    OMBRIX_TRIP(WriteUInt64, std::uint64_t)
    OMBRIX_TRIP(WriteFloat, float)
    OMBRIX_TRIP(WriteDouble, double)
    OMBRIX_TRIP(WriteString, const std::string&)
    OMBRIX_TRIP(WriteWString, const ombrix::wstring&)
    OMBRIX_TRIP(WriteBool, bool)
    OMBRIX_TRIP(ReadInt8, std::int8_t&)
    OMBRIX_TRIP(ReadUInt16, std::uint16_t&)
    OMBRIX_TRIP(ReadInt16, std::int16_t&)
    OMBRIX_TRIP(ReadInt64, std::int64_t&)
    OMBRIX_TRIP(ReadInt32, std::int32_t&)
    OMBRIX_TRIP(ReadUInt32, std::uint32_t&)
    OMBRIX_TRIP(ReadUInt64, std::uint64_t&)
    OMBRIX_TRIP(ReadFloat, float&)
    OMBRIX_TRIP(ReadDouble, double&)
    OMBRIX_TRIP(ReadString, std::string&)
    OMBRIX_TRIP(ReadWString, ombrix::wstring&)
    OMBRIX_TRIP(ReadBool, bool&)
#undef OMBRIX_TRIP

    bool WriteUInt8(std::uint8_t value) override
    {
        Trip();
        m_bArmed = true;
        return COmbrixMemStorage::WriteUInt8(value);
    }
    bool ReadUInt8(std::uint8_t& value) override
    {
        Trip();
        m_bArmed = true;
        return COmbrixMemStorage::ReadUInt8(value);
    }
    bool WriteBuffer(const std::uint8_t* data, std::uint32_t length) override
    {
        Trip();
        return COmbrixMemStorage::WriteBuffer(data, length);
    }
    bool ReadBuffer(std::uint8_t* destination, std::uint32_t length) override
    {
        Trip();
        return COmbrixMemStorage::ReadBuffer(destination, length);
    }
    bool ReadBufferInPlace(const std::uint8_t** data, std::uint32_t length) override
    {
        Trip();
        return COmbrixMemStorage::ReadBufferInPlace(data, length);
    }

private:
    void Trip() const
    {
        if (m_bArmed) {
            throw std::runtime_error("storage failed");
        }
    }
    bool m_bArmed = false;
};

std::string CaughtIn(const std::string& unit)
{
    return "Exception caught: {" + unit + ":";
}

struct UnitCase {
    std::uint32_t type;
    const char* unit;
};

// One message of each family, as its class is written.
const UnitCase kUnitCases[] = {
    {ombrix::msg::TeacherAnnounce, "OmbrixDiscoveryMessages"},
    {ombrix::msg::ChannelJoinRequest, "OmbrixMCSMessages"},
    {ombrix::msg::ListNodes, "OmbrixMCSMessages"},
    {ombrix::msg::ChannelSend, "OmbrixMCSMessages"},
    {ombrix::msg::BlankScreenText, "COmbrixMessagesAttention"},
    {ombrix::msg::FrameRequest, "COmbrixMessagesThumbnail"},
    {ombrix::msg::DemoStart, "COmbrixMessagesDemo"},
    {ombrix::msg::RemoteControlStart, "COmbrixMessagesRemoteControl"},
    {ombrix::msg::HandShake, "OmbrixSessionMessages"},
    {ombrix::msg::FileTransferStart, "COmbrixMessagesFileTransfer"},
    {ombrix::msg::FileTransferRequest, "COmbrixMessagesFileTransfer"},
    {ombrix::msg::DataContainer, "COmbrixMessageDataContainer"},
};

}  // namespace

TEST(BodyFailure, AThrowingBodyIsRefusedUnderItsMessagesOwnUnit)
{
    for (const auto& c : kUnitCases) {
        SCOPED_TRACE(c.unit + (" " + std::to_string(c.type)));
        const auto message = COmbrixMessageFactory::Create(c.type);
        ASSERT_TRUE(message);

        ombrix::platform::logging::CLogCapture log;
        CThrowingAfterHeader written;
        EXPECT_FALSE(message->Serialize(written));
        EXPECT_EQ(log.CountPrefix(CaughtIn(c.unit), 3), 1u);

        log.Clear();
        const Bytes bytes = Serialized(*message);
        CThrowingAfterHeader read;
        ASSERT_TRUE(read.WriteBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        EXPECT_FALSE(message->Deserialize(read));
        EXPECT_EQ(log.CountPrefix(CaughtIn(c.unit), 3), 1u);
        EXPECT_EQ(log.Records().size(), 1u);
    }
}

TEST(BodyFailure, NoMessageIsReportedUnderTheSharedBase)
{
    for (std::uint32_t type = 1; type <= ombrix::msg::kHighestType; ++type) {
        const auto message = COmbrixMessageFactory::Create(type);
        if (!message) {
            continue;
        }
        SCOPED_TRACE(message->GetClassName());
        ombrix::platform::logging::CLogCapture log;
        CThrowingAfterHeader storage;
        message->Serialize(storage);
        std::string text;
        message->ToString(text);
        EXPECT_EQ(log.CountPrefix(CaughtIn("COmbrixMessageBase")), 0u);
        EXPECT_EQ(log.CountPrefix(CaughtIn("COmbrixBodyMessage")), 0u);
    }
}
