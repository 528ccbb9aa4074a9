#include <gtest/gtest.h>

#include "session/messages/COmbrixFakeStorage.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"

using namespace ombrix::messages;

using namespace std::string_literals;

using ombrix_test::Bytes;
using ombrix_test::Hex;
using ombrix_test::StorageBytes;

namespace {

// A header-only message of type 30, version 1.
class CHeaderOnly : public COmbrixMessageBase {
public:
    CHeaderOnly() : COmbrixMessageBase(30, 1) {}
    std::string GetClassName() const override { return "CHeaderOnly"; }
};

// One u32 body field, read only from version 1 on.
class CWithBody : public COmbrixMessageBase {
public:
    CWithBody() : COmbrixMessageBase(31, 1) {}
    std::string GetClassName() const override { return "CWithBody"; }
    bool Serialize(COmbrixBaseStorage& storage) const override
    {
        return COmbrixMessageBase::Serialize(storage) && storage.WriteUInt32(m_nValue);
    }
    bool Deserialize(COmbrixBaseStorage& storage) override
    {
        if (!COmbrixMessageBase::Deserialize(storage)) {
            return false;
        }
        return !HasBody() || storage.ReadUInt32(m_nValue);
    }
    std::uint32_t m_nValue = 7;
};

bool ReadInto(COmbrixMessageBase& message, const Bytes& bytes)
{
    COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return message.Deserialize(storage);
}

}  // namespace

TEST(MessageBase, HeaderOnlyMessageIsElevenBytesCarryingItsOwnSize)
{
    CHeaderOnly message;
    std::uint32_t size = 0;
    ASSERT_TRUE(message.GetSerializedSize(size));
    EXPECT_EQ(size, 11u);

    COmbrixMemStorage storage;
    storage.WriteUInt8(0xEE);  // bytes already held do not count
    ASSERT_TRUE(message.Serialize(storage));
    EXPECT_EQ(StorageBytes(storage), Hex("EE 4F 4D 42 4D 0B 00 00 00 1E 00 01"));

    COmbrixFakeStorage counter;
    ASSERT_TRUE(message.Serialize(counter));
    counter.GetSize(size);
    EXPECT_EQ(size, 11u);
}

TEST(MessageBase, SizeIncludesTheBody)
{
    CWithBody message;
    message.m_nValue = 0x01020304;
    EXPECT_EQ(ombrix_test::Serialized(message), Hex("4F 4D 42 4D 0F 00 00 00 1F 00 01 04 03 02 01"));
}

TEST(MessageBase, HeadersAreRefusedForWrongMagicZeroSizeOtherTypeOrTooFewBytes)
{
    const Bytes good = Hex("4F 4D 42 4D 0B 00 00 00 1E 00 01");
    CHeaderOnly accepted;
    EXPECT_TRUE(ReadInto(accepted, good));

    const char* refused[] = {
        "4F 4D 42 4E 0B 00 00 00 1E 00 01",  // magic
        "4F 4D 42 4D 00 00 00 00 1E 00 01",  // total size 0
        "4F 4D 42 4D 0B 00 00 00 1F 00 01",  // another type id
        "4F 4D 42 4D 0B 00 00 00 1E 01 01",  // type id beyond 16 bits of ours
    };
    for (const char* bytes : refused) {
        SCOPED_TRACE(bytes);
        CHeaderOnly message;
        EXPECT_FALSE(ReadInto(message, Hex(bytes)));
    }
    for (std::size_t length = 0; length < good.size(); ++length) {
        CHeaderOnly message;
        EXPECT_FALSE(ReadInto(message, Bytes(good.begin(), good.begin() + length))) << length;
    }
}

TEST(MessageBase, ATotalSizeBeyondTheBytesPresentDoesNotStopTheHeader)
{
    CHeaderOnly message;
    EXPECT_TRUE(ReadInto(message, Hex("4F 4D 42 4D FF FF FF FF 1E 00 01")));
}

TEST(MessageBase, VersionBecomesTheSmallerOfOursAndThePeersAndZeroLeavesTheBodyUnread)
{
    struct Case {
        const char* bytes;
        bool accepted;
        std::uint8_t version;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"4F 4D 42 4D 0F 00 00 00 1F 00 02 2A 00 00 00", true, 1, 42},
        {"4F 4D 42 4D 0F 00 00 00 1F 00 01 2A 00 00 00", true, 1, 42},
        {"4F 4D 42 4D 0F 00 00 00 1F 00 00 2A 00 00 00", true, 0, 7},
        {"4F 4D 42 4D 0B 00 00 00 1F 00 00", true, 0, 7},
        {"4F 4D 42 4D 0F 00 00 00 1F 00 01 2A 00 00", false, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        CWithBody message;
        EXPECT_EQ(ReadInto(message, Hex(c.bytes)), c.accepted);
        EXPECT_EQ(message.m_nMsgVersion, c.version);
        EXPECT_EQ(message.m_nValue, c.value);
    }
    // Sent again at version 0, the body still goes out in full.
    CWithBody old;
    ReadInto(old, Hex("4F 4D 42 4D 0B 00 00 00 1F 00 00"));
    EXPECT_EQ(ombrix_test::Serialized(old), Hex("4F 4D 42 4D 0F 00 00 00 1F 00 00 07 00 00 00"));
}

TEST(MessageBase, DumpAppendsTheClassNameAndVersion)
{
    CHeaderOnly message;
    std::string text = "before\n";
    message.ToString(text);
    EXPECT_EQ(text, "before\n| MessageType: CHeaderOnly\n| \tm_nMsgVersion: 1");
}

namespace {

enum class Colour : std::uint8_t { Red = 2 };

// Dumps one field of each kind the families print.
class CDumpKinds : public COmbrixMessageBase {
public:
    CDumpKinds() : COmbrixMessageBase(32, 1) {}
    std::string GetClassName() const override { return "CDumpKinds"; }
    void ToString(std::string& text) const override
    {
        COmbrixMessageBase::ToString(text);
        DumpField(text, "u8", std::uint8_t(65));
        DumpField(text, "i8", std::int8_t(-3));
        DumpField(text, "bool", true);
        DumpField(text, "enum", Colour::Red);
        DumpField(text, "i64", std::int64_t(-9));
        DumpField(text, "wide", ombrix::wstring(u"\u00E9\U0001F600"));
        DumpHexField(text, "hex", 0xBEEF);
    }
};

}  // namespace

TEST(MessageBase, DumpLinesPrintNumbersAsNumbersAndNarrowWideTextUnitByUnit)
{
    EXPECT_EQ(ombrix_test::Dump(CDumpKinds()),
              "| MessageType: CDumpKinds\n| \tm_nMsgVersion: 1\n| \tu8: 65\n| \ti8: -3\n| \tbool: 1\n| \tenum: 2"
              "\n| \ti64: -9\n| \twide: \xE9\x3D\x00\n| \thex: 0xbeef"s);
}
