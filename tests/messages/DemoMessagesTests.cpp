#include <gtest/gtest.h>

#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

using namespace ombrix_test;

namespace {

std::shared_ptr<IOmbrixTile> TileOf(std::int8_t row, std::int8_t col, const Bytes& jpeg)
{
    auto tile = ombrix::messages::CreateTile();
    tile->SetGridRow(row);
    tile->SetGridCol(col);
    tile->SetWidth(64);
    tile->SetHeight(64);
    tile->SetPixelDepth(32);
    tile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    return tile;
}

std::uint32_t ImageSize(const IOmbrixTile& tile)
{
    const auto buffer = tile.GetBuffer();
    return buffer ? buffer->GetSize() : 0;
}

}  // namespace

TEST(DemoMessages, Dumps)
{
    COmbrixMessageDemoStart start;
    start.m_nDisplayOption = 1;
    start.m_nSenderIPAddress = 0x0700000A;
    start.m_nSenderPort = 5000;
    start.m_nDemoId = 42;
    start.m_nSenderId = 1007;
    start.m_nDisplayIndex = 2;
    EXPECT_EQ(Dump(start),
              "| MessageType: COmbrixMessageDemoStart\n| \tm_nMsgVersion: 1"
              "\n| \tm_nDisplayOption: 1\n| \tm_nSenderIPAddress: 117440522\n| \tm_nSenderPort: 5000"
              "\n| \tm_nDemoId: 42\n| \tm_nSenderId: 1007\n| \tm_nDisplayIndex: 2");

    COmbrixMessageDemoActivate activate;
    activate.m_nDesktopWidth = 1920;
    activate.m_nDesktopOriginX = 0xFFFFFFFFu;
    activate.m_nBitsPerPixel = 32;
    activate.m_nClippedRectLeft = -3;
    activate.m_nClippedRectBottom = 1080;
    EXPECT_EQ(Dump(activate),
              "| MessageType: COmbrixMessageDemoActivate\n| \tm_nMsgVersion: 1"
              "\n| \tm_nDesktopWidth: 1920\n| \tm_nDesktopHeight: 0\n| \tm_nDesktopOriginX: 4294967295"
              "\n| \tm_nDesktopOriginY: 0\n| \tm_nBitsPerPixel: 32\n| \tm_nClippedRectLeft: -3"
              "\n| \tm_nClippedRectTop: 0\n| \tm_nClippedRectRight: 0\n| \tm_nClippedRectBottom: 1080");

    COmbrixMessageDemoSetPreferences preferences;
    preferences.m_nDisplayOption = 3;
    EXPECT_EQ(Dump(preferences),
              "| MessageType: COmbrixMessageDemoSetPreferences\n| \tm_nMsgVersion: 1\n| \tm_nDisplayOption: 3");

    EXPECT_EQ(Dump(COmbrixMessageDemoFrameEnd()), "| MessageType: COmbrixMessageDemoFrameEnd\n| \tm_nMsgVersion: 1");

    COmbrixMessageDemoTile tile;
    EXPECT_EQ(Dump(tile), "| MessageType: COmbrixMessageDemoTile\n| \tm_nMsgVersion: 1");
    tile.m_spTile = TileOf(-2, 3, Bytes(10, 0));
    EXPECT_EQ(Dump(tile),
              "| MessageType: COmbrixMessageDemoTile\n| \tm_nMsgVersion: 1"
              "\n| \tm_spTile->GetGridRow(): -2\n| \tm_spTile->GetGridCol(): 3\n| \tm_spTile->GetWidth(): 64"
              "\n| \tm_spTile->GetHeight(): 64\n| \tm_spTile->GetPixelDepth(): 32\n| \tm_DataSize: 10");
}

TEST(DemoMessages, ACursorToTheLeftCarriesItsSign)
{
    COmbrixMessageDemoMoveCursor cursor;
    cursor.m_nXPosition = -5;
    const Bytes bytes = Serialized(cursor);
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 13), Hex("FBFF"));
    auto back = Parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(Dump(*back),
              "| MessageType: COmbrixMessageDemoMoveCursor\n| \tm_nMsgVersion: 1"
              "\n| \tm_nXPosition: -5\n| \tm_nYPosition: 0");
}

TEST(DemoMessages, ADemoStopKeepsItsChannelOffTheWire)
{
    auto stop = std::dynamic_pointer_cast<COmbrixMessageDemoStop>(Parse(Hex("4F4D424D 0B000000 3300 01")));
    ASSERT_TRUE(stop);
    stop->m_nChannelId = 1001;
    EXPECT_EQ(Dump(*stop), "| MessageType: COmbrixMessageDemoStop\n| \tm_nMsgVersion: 1\n| \tm_nChannelId: 1001");
    EXPECT_EQ(Serialized(*stop), Hex("4F4D424D 0B000000 3300 01"));
}

TEST(DemoMessages, ATileWithAThousandByteImage)
{
    COmbrixMessageDemoTile message;
    Bytes jpeg(1000);
    for (std::size_t i = 0; i < jpeg.size(); ++i) {
        jpeg[i] = static_cast<std::uint8_t>(i * 7);
    }
    message.m_spTile = TileOf(2, 3, jpeg);
    const Bytes bytes = Serialized(message);
    ASSERT_EQ(bytes.size(), 1022u);
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 22), Hex("02 03 4000 4000 20 E8030000"));

    auto back = std::dynamic_pointer_cast<COmbrixMessageDemoTile>(Parse(bytes));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->m_spTile);
    EXPECT_EQ(back->m_spTile->GetFormat(), eJPEG);
    EXPECT_EQ(back->m_spTile->GetGridRow(), 2);
    EXPECT_EQ(back->m_spTile->GetGridCol(), 3);
    ASSERT_EQ(ImageSize(*back->m_spTile), 1000u);
    const auto buffer = back->m_spTile->GetBuffer();
    EXPECT_EQ(Bytes(buffer->GetData(), buffer->GetData() + 1000), jpeg);
}

TEST(DemoMessages, ReadingMakesAFreshTileEveryTime)
{
    COmbrixMessageDemoTile message;
    const auto earlier = TileOf(5, 6, Bytes(4, 9));
    message.m_spTile = earlier;

    const struct {
        const char* name;
        Bytes bytes;
        bool accepted;
        std::int8_t row;
    } cases[] = {
        {"empty image", Hex("4F4D424D 16000000 3800 01  01 01 1000 1000 20 00000000"), true, 1},
        {"version 0", Hex("4F4D424D 16000000 3800 00  01 01 1000 1000 20 00000000"), true, 0},
        {"image cut short", Hex("4F4D424D 19000000 3800 01  04 01 1000 1000 20 05000000 0102"), false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        message.m_nMsgVersion = 1;
        COmbrixReadOnlyMemStorage storage(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(message.Deserialize(storage), c.accepted);
        ASSERT_TRUE(message.m_spTile);
        EXPECT_NE(message.m_spTile, earlier);
        EXPECT_EQ(message.m_spTile->GetFormat(), eJPEG);
        EXPECT_EQ(message.m_spTile->GetGridRow(), c.row);
        EXPECT_EQ(ImageSize(*message.m_spTile), 0u);
    }
    // The earlier holder's tile is untouched.
    EXPECT_EQ(earlier->GetGridRow(), 5);
    EXPECT_EQ(ImageSize(*earlier), 4u);
}

TEST(DemoMessages, ATileMessageWithoutTileIsNotSent)
{
    ombrix::platform::logging::CLogCapture log;
    COmbrixMessageDemoTile message;
    bool ok = true;
    EXPECT_TRUE(Serialized(message, &ok).empty());
    EXPECT_FALSE(ok);
    std::uint32_t size = 0;
    EXPECT_FALSE(message.GetSerializedSize(size));
    EXPECT_TRUE(log.Has("COmbrixMessageDemoTile::Serialize - no tile.", 3));
}
