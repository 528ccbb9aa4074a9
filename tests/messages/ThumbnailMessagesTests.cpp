#include <gtest/gtest.h>

#include "session/messages/COmbrixMessagesThumbnail.h"
#include "session/messages/COmbrixReadOnlyMemStorage.h"
#include "tests/messages/MessageTestSupport.h"

using namespace ombrix::messages;

using namespace ombrix_test;

namespace {

std::shared_ptr<COmbrixMemoryBuffer> FrameOf(std::uint32_t size, std::uint8_t fill)
{
    const Bytes bytes(size, fill);
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(size);
    buffer->Append(bytes.data(), size);
    return buffer;
}

}  // namespace

TEST(ThumbnailMessages, DumpsPrintTheNumbersAndTheFrameLength)
{
    COmbrixMessageFrameRequest request;
    request.m_nCx = 300;
    request.m_nCy = 170;
    request.m_nQuality = 70;
    EXPECT_EQ(Dump(request),
              "| MessageType: COmbrixMessageFrameRequest\n| \tm_nMsgVersion: 1"
              "\n| \tm_nCx: 300\n| \tm_nCy: 170\n| \tm_nQuality: 70");

    COmbrixMessageFrameSend frame;
    frame.m_nMCSId = 1002;
    EXPECT_EQ(Dump(frame),
              "| MessageType: COmbrixMessageFrameSend\n| \tm_nMsgVersion: 1\n| \tm_nMCSId: 1002\n| \tm_DataSize: 0");
    frame.m_spFrame = FrameOf(5000, 0x11);
    frame.m_strText = "not printed";
    EXPECT_EQ(Dump(frame),
              "| MessageType: COmbrixMessageFrameSend\n| \tm_nMsgVersion: 1\n| \tm_nMCSId: 1002\n| \tm_DataSize: 5000");

    COmbrixMessageLiveViewStart start;
    start.m_nCompression = 3;
    start.m_nMaxFPS = 0;
    EXPECT_EQ(Dump(start),
              "| MessageType: COmbrixMessageLiveViewStart\n| \tm_nMsgVersion: 1"
              "\n| \tm_nCompression: 3\n| \tm_nMaxFPS: 0");

    COmbrixMessageLiveViewFrameSend live;
    live.m_nWidth = 1920;
    live.m_nHeight = 1080;
    live.m_nMCSId = 9;
    live.m_spFrame = FrameOf(4, 0);
    EXPECT_EQ(Dump(live),
              "| MessageType: COmbrixMessageLiveViewFrameSend\n| \tm_nMsgVersion: 1"
              "\n| \tm_nWidth: 1920\n| \tm_nHeight: 1080\n| \tm_nMCSId: 9\n| \tm_DataSize: 4");
}

TEST(ThumbnailMessages, FramesOfFiveThousandBytesSizeTheMessages)
{
    const auto frame = FrameOf(5000, 0x5A);
    COmbrixMessageFrameSend thumbnail;
    thumbnail.m_spFrame = frame;
    COmbrixMessageLiveViewFrameSend live;
    live.m_spFrame = frame;

    const Bytes thumbnailBytes = Serialized(thumbnail);
    const Bytes liveBytes = Serialized(live);
    EXPECT_EQ(thumbnailBytes.size(), 5017u);
    EXPECT_EQ(liveBytes.size(), 5025u);

    auto back = std::dynamic_pointer_cast<COmbrixMessageLiveViewFrameSend>(Parse(liveBytes));
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->m_spFrame);
    ASSERT_EQ(back->m_spFrame->GetSize(), 5000u);
    EXPECT_NE(back->m_spFrame, frame);
    EXPECT_EQ(Bytes(back->m_spFrame->GetData(), back->m_spFrame->GetData() + 5000), Bytes(5000, 0x5A));
}

TEST(ThumbnailMessages, AFrameMessageWithoutFrameReadsBackWithoutBuffer)
{
    auto back = std::dynamic_pointer_cast<COmbrixMessageFrameSend>(Parse(Serialized(COmbrixMessageFrameSend())));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->m_spFrame);
    EXPECT_FALSE(back->GetFrameBuffer());
}

TEST(ThumbnailMessages, ReadingReplacesTheFrameAnotherHolderKeeps)
{
    COmbrixMessageFrameSend message;
    message.m_spFrame = FrameOf(3, 0x77);
    const auto held = message.m_spFrame;

    const Bytes bytes = Hex("4F4D424D 13000000 2900 01  0100 02000000 0102");
    COmbrixReadOnlyMemStorage storage(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    ASSERT_TRUE(message.Deserialize(storage));
    ASSERT_TRUE(message.m_spFrame);
    EXPECT_NE(message.m_spFrame, held);
    EXPECT_EQ(message.m_spFrame->GetSize(), 2u);
    EXPECT_EQ(held->GetSize(), 3u);
    EXPECT_EQ(held->GetData()[0], 0x77);
}

TEST(ThumbnailMessages, ConsumersSeeTheFramesThroughTheirInterfaces)
{
    auto live = std::make_shared<COmbrixMessageLiveViewFrameSend>();
    live->m_nWidth = 1920;
    live->m_nHeight = 1080;
    live->m_nMCSId = 4;
    live->m_spFrame = FrameOf(8, 1);
    std::shared_ptr<IScreenLiveViewFrame> frame = live;
    EXPECT_EQ(frame->GetHeight(), 1080u);
    EXPECT_EQ(frame->GetWidth(), 1920u);
    EXPECT_EQ(frame->GetMCSId(), 4);
    EXPECT_EQ(frame->GetFrameBuffer(), live->m_spFrame);
    EXPECT_EQ(frame->GetText(), "");

    // Destroying through the consumer's interface destroys the whole message.
    std::unique_ptr<IScreenThumbnailResponseData> thumbnail(new COmbrixMessageFrameSend());
    thumbnail.reset();
    std::unique_ptr<IScreenLiveViewFrame> owned(new COmbrixMessageLiveViewFrameSend());
    owned.reset();
}

TEST(ThumbnailMessages, OnlyTheLiveViewStartRefusesAVersionZeroHeader)
{
    EXPECT_FALSE(Parse(Hex("4F4D424D 13000000 2A00 00  32000000 0A000000")));
    // The same two-number body under the connect request's id is accepted.
    auto connect = Parse(Hex("4F4D424D 13000000 5E00 00  32000000 0A000000"));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->GetClassName(), "COmbrixMessageConnectRequest");
    auto request = Parse(Hex("4F4D424D 15000000 2800 00"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->m_nMsgVersion, 0);
}
