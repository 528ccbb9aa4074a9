#include <gtest/gtest.h>

#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using ombrix::messages::COmbrixReadOnlyMemStorage;
using ombrix::messages::COmbrixMessageFactory;

using ombrix_test::Bytes;
using ombrix_test::Hex;
using ombrix_test::operator+;

namespace {

const char kCreateFailed[] = "COmbrixMessageFactory::CreateMessage - failed to create message with type=";
const char kLoadFailed[] = "COmbrixMessageFactory::CreateMessage - failed to load from storage";
const Bytes kEmptyContainer = Hex("4F 4D 42 4D 13 00 00 00 5C 00 01 02 00 00 00 00 00 00 00");

}  // namespace

TEST(MessageFactory, CreateMessageReadsOneMessageAndStopsBehindIt)
{
    const Bytes bytes = kEmptyContainer + Hex("AA BB");
    COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    auto message = COmbrixMessageFactory::CreateMessage(storage);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->m_nType, 92);
    std::uint32_t position = 0;
    storage.GetReadPosition(position);
    EXPECT_EQ(position, kEmptyContainer.size());
}

TEST(MessageFactory, GetMessageTypePeeksWithoutMoving)
{
    struct Case {
        const char* bytes;
        std::uint32_t type;
        const char* logLine;  // nullptr: no line
    };
    const Case cases[] = {
        {"4F 4D 42 4D 0B 00 00 00 5C 00 01", 92, nullptr},
        {"4F 4D 42 4D 0B 00 00 00 07 00 01", 7, nullptr},  // in range without a class
        {"4F 4D 42 4D 0B 00 00 00 D3 00 01", 211, nullptr},
        {"4F 4D 42 4D 0B 00 00 00 00 00 01", 0, nullptr},
        {"4F 4D 42 4D 0B 00 00 00 D4 00 01", 0, nullptr},
        {"4F 4D 42 4E 0B 00 00 00 5C 00 01", 0, nullptr},  // a wrong magic is not logged here
        {"4F 4D 42 4D 00 00 00 00 5C 00 01", 0, "COmbrixMessageFactory::GetMessageType - message size error."},
        {"4F 4D 42 4D 0B 00", 0, "COmbrixMessageFactory::GetMessageType - message size error."},
        {"4F 4D 42 4D 0B 00 00 00 5C", 0, "COmbrixMessageFactory::GetMessageType - failed to read message type."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = Hex(c.bytes);
        COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(COmbrixMessageFactory::GetMessageType(storage), c.type);
        std::uint32_t position = 99;
        storage.GetReadPosition(position);
        EXPECT_EQ(position, 0u);
        if (c.logLine == nullptr) {
            EXPECT_TRUE(log.Empty());
        } else {
            EXPECT_TRUE(log.Has(c.logLine, 3));
            EXPECT_EQ(log.Records().size(), 1u);
        }
    }
}

TEST(MessageFactory, CreateRefusalsAndTheirLogLines)
{
    for (std::uint32_t type : {0u, 7u, 17u, 95u, 199u, 212u, 0x10000u}) {
        EXPECT_FALSE(COmbrixMessageFactory::Create(type)) << type;
    }
    {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(ombrix_test::Parse(Hex("4F 4D 42 4D 0B 00 00 00 07 00 01")));
        EXPECT_TRUE(log.Has(std::string(kCreateFailed) + "7", 3));
    }
    {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(ombrix_test::Parse(Hex("4F 4D 42 4D 0B 00 00 00 D4 00 01")));
        EXPECT_TRUE(log.Empty());
    }
    {
        ombrix::platform::logging::CLogCapture log;
        EXPECT_FALSE(ombrix_test::Parse(Bytes(kEmptyContainer.begin(), kEmptyContainer.end() - 1)));
        EXPECT_TRUE(log.Has(kLoadFailed, 3));
    }
}

TEST(MessageFactory, CreateMessageFromBufferNeedsAWholeHeader)
{
    ombrix::platform::logging::CLogCapture log;
    EXPECT_FALSE(COmbrixMessageFactory::CreateMessageFromBuffer(kEmptyContainer.data(), 10));
    EXPECT_FALSE(COmbrixMessageFactory::CreateMessageFromBuffer(nullptr, 19));
    EXPECT_TRUE(log.Empty());
    EXPECT_TRUE(COmbrixMessageFactory::CreateMessageFromBuffer(kEmptyContainer.data(), 19));
}

TEST(MessageFactory, GetMessageSizeReadsTheTotalSizeAsItIs)
{
    struct Case {
        const char* bytes;
        std::uint32_t size;
        const char* logLine;
    };
    const Case cases[] = {
        {"4F 4D 42 4D 05 00 00 00 1E 00 01", 5, nullptr},  // below 11: the framer's problem
        {"4F 4D 42 4D FF FF FF FF 1E 00 01", 0xFFFFFFFF, nullptr},
        {"4F 4D 42 4D 0B 00 00 00 1E 00", 0, "COmbrixMessageFactory::GetMessageSize - invalid storage size."},
        {"4F 4D 42 4E 0B 00 00 00 1E 00 01", 0, "COmbrixMessageFactory::GetMessageSize - signature error."},
        {"4F 4D 42 4D 00 00 00 00 1E 00 01", 0, "COmbrixMessageFactory::GetMessageSize - message size error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes bytes = Hex(c.bytes);
        ombrix::platform::logging::CLogCapture log;
        EXPECT_EQ(COmbrixMessageFactory::GetMessageSize(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  c.size);
        if (c.logLine == nullptr) {
            EXPECT_TRUE(log.Empty());
        } else {
            EXPECT_TRUE(log.Has(c.logLine, 3));
        }
    }
}
