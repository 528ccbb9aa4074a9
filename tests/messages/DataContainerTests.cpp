#include <gtest/gtest.h>

#include "session/messages/COmbrixMessageDataContainer.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using ombrix::messages::COmbrixMessageDataContainer;
using ombrix::messages::IDataContainer;
using ombrix::messages::COmbrixMemoryBuffer;

using ombrix_test::Bytes;
using ombrix_test::Hex;
using ombrix_test::operator+;
using ombrix_test::Parse;
using ombrix_test::Serialized;

namespace {

const ombrix::wstring kNickname = u"Zo\u00EB";  // three UTF-16 units, six bytes

std::shared_ptr<COmbrixMessageDataContainer> Nickname()
{
    auto container = ombrix_test::CreateAs<COmbrixMessageDataContainer>(92);
    container->SetType(1);
    container->SetData(static_cast<std::uint32_t>(kNickname.size() * 2), kNickname.data());
    return container;
}

}  // namespace

TEST(DataContainer, NicknameGoldenBytes)
{
    const Bytes expected = Hex("4F 4D 42 4D 19 00 00 00 5C 00 01  01 00 00 00  06 00 00 00  5A 00 6F 00 EB 00");
    EXPECT_EQ(Serialized(*Nickname()), expected);

    auto parsed = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(Parse(expected));
    ASSERT_TRUE(parsed);
    IDataContainer& data = *parsed;
    EXPECT_EQ(data.GetType(), 1u);
    EXPECT_EQ(data.GetDataSize(), 6u);
    std::shared_ptr<COmbrixMemoryBuffer> buffer;
    ASSERT_TRUE(data.GetData(buffer));
    EXPECT_EQ(ombrix::wstring(reinterpret_cast<const char16_t*>(buffer->GetData()), buffer->GetSize() / 2), kNickname);
    EXPECT_EQ(data.GetText(), "");
    EXPECT_EQ(ombrix_test::Dump(*parsed),
              "| MessageType: COmbrixMessageDataContainer\n| \tm_nMsgVersion: 1\n| \tm_nType: 1\n| \tm_DataSize: 6");
}

TEST(DataContainer, WithoutDataItIsNineteenBytesAndReadsBackWithoutABuffer)
{
    auto container = ombrix_test::CreateAs<COmbrixMessageDataContainer>(92);
    container->SetType(2);
    const Bytes bytes = Serialized(*container);
    EXPECT_EQ(bytes, Hex("4F 4D 42 4D 13 00 00 00 5C 00 01 02 00 00 00 00 00 00 00"));
    auto parsed = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(Parse(bytes));
    ASSERT_TRUE(parsed);
    std::shared_ptr<COmbrixMemoryBuffer> buffer;
    EXPECT_FALSE(parsed->GetData(buffer));
    EXPECT_EQ(parsed->GetDataSize(), 0u);
    EXPECT_EQ(parsed->GetType(), 2u);
}

TEST(DataContainer, EveryStrictPrefixIsRefused)
{
    const Bytes bytes = Serialized(*Nickname());
    ombrix::platform::logging::CLogCapture log;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(Parse(Bytes(bytes.begin(), bytes.begin() + length))) << length;
    }
}

TEST(DataContainer, AnnouncedSizesBeyondTheBytesAreRefusedWithoutAllocatingForThem)
{
    const Bytes header = Hex("4F 4D 42 4D 19 00 00 00 5C 00 01 01 00 00 00");
    ombrix_test::CLargestAllocationProbe probe;
    EXPECT_FALSE(Parse(header + Hex("0A 00 00 00 01 02 03 04")));
    EXPECT_FALSE(Parse(header + Hex("FF FF FF FF 01 02 03 04")));
    if (ombrix_test::CLargestAllocationProbe::Available()) {
        EXPECT_LT(probe.Largest(), 64u * 1024u);
    }
}

TEST(DataContainer, VersionZeroLeavesTheBodyUnread)
{
    auto parsed = std::dynamic_pointer_cast<COmbrixMessageDataContainer>(
        Parse(Hex("4F 4D 42 4D 19 00 00 00 5C 00 00 01 00 00 00 FF FF FF FF")));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->m_nMsgVersion, 0);
    EXPECT_EQ(parsed->GetType(), 0u);
    EXPECT_EQ(parsed->GetDataSize(), 0u);
}

TEST(DataContainer, SetDataKeepsTheEarlierDataWhenTheNewCopyFails)
{
    auto container = Nickname();
    std::shared_ptr<COmbrixMemoryBuffer> before;
    ASSERT_TRUE(container->GetData(before));
    const std::uint8_t byte = 1;
    EXPECT_FALSE(container->SetData(0, &byte));
    EXPECT_FALSE(container->SetData(4, nullptr));
    std::shared_ptr<COmbrixMemoryBuffer> after;
    ASSERT_TRUE(container->GetData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->GetSize(), 6u);

    // A holder of the old buffer keeps it when new data replaces it.
    ASSERT_TRUE(container->SetData(1, &byte));
    EXPECT_EQ(before->GetSize(), 6u);
    EXPECT_EQ(container->GetDataSize(), 1u);
}
