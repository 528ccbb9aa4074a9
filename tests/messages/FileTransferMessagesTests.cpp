#include <gtest/gtest.h>

#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "tests/messages/MessageTestSupport.h"

using namespace ombrix::messages;

using namespace ombrix_test;

TEST(FileTransferMessages, Dumps)
{
    COmbrixMessageFileTransfer chunk;
    chunk.m_strFileName = u"r\u00E9port.txt";
    chunk.m_nFileId = 18446744073709551615ull;
    chunk.m_nFileSize = 5000000000ull;
    chunk.m_nFileOffset = 4096;
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(3);
    buffer->Append("abc", 3);
    chunk.m_spChunk = buffer;
    EXPECT_EQ(Dump(chunk),
              "| MessageType: COmbrixMessageFileTransfer\n| \tm_nMsgVersion: 1"
              "\n| \tm_strFileName: r\xE9port.txt\n| \tm_nFileId: 18446744073709551615"
              "\n| \tm_nFileSize: 5000000000\n| \tm_nFileOffset: 4096\n| \tm_ChunkSize: 3");

    // The address is stamped by the channel-send parser; it is dumped but never sent.
    COmbrixMessageFileTransferStart start;
    start.m_nIPAddress = 0x0700000A;  // 10.0.0.7
    start.m_nPort = 8080;
    start.m_strFileName = u"a";
    EXPECT_EQ(Dump(start),
              "| MessageType: COmbrixMessageFileTransferStart\n| \tm_nMsgVersion: 1"
              "\n| \tm_nIPAddress: 117440522\n| \tm_nPort: 8080\n| \tm_strFileName: a");
    EXPECT_EQ(Serialized(start), Hex("4F4D424D 10000000 5200 01  901F 01 6100"));

    COmbrixMessageFileTransferStop stop;
    stop.m_strFileName = u"x";
    EXPECT_EQ(Dump(stop), "| MessageType: COmbrixMessageFileTransferStop\n| \tm_nMsgVersion: 1\n| \tm_strFileName: x");
    COmbrixMessageFileTransferRequest request;
    EXPECT_EQ(Dump(request),
              "| MessageType: COmbrixMessageFileTransferRequest\n| \tm_nMsgVersion: 1\n| \tm_strFileName: ");
}

TEST(FileTransferMessages, AChunkIsCopiedOnceIntoItsOwnBuffer)
{
    COmbrixMessageFileTransfer sent;
    sent.m_strFileName = u"\xD83D\xDE00.bin";  // a surrogate pair stays two units on the wire
    Bytes data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i);
    }
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(300);
    buffer->Append(data.data(), 300);
    sent.m_spChunk = buffer;
    const Bytes bytes = Serialized(sent);
    EXPECT_EQ(bytes.size(), 11u + 1 + 2 * 6 + 28 + 300);

    auto back = std::dynamic_pointer_cast<COmbrixMessageFileTransfer>(Parse(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_strFileName, sent.m_strFileName);
    ASSERT_TRUE(back->m_spChunk);
    EXPECT_EQ(back->m_spChunk->GetCapacity(), 300u);
    EXPECT_EQ(Bytes(back->m_spChunk->GetData(), back->m_spChunk->GetData() + back->m_spChunk->GetSize()), data);
}

TEST(FileTransferMessages, ALongFileNameTakesTheThreeBytePrefix)
{
    COmbrixMessageFileTransferRequest request;
    request.m_strFileName = ombrix::wstring(300, u'\u4E2D');
    const Bytes bytes = Serialized(request);
    ASSERT_EQ(bytes.size(), 11u + 3 + 600);
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 14), Hex("FF 2C01"));
    auto back = std::dynamic_pointer_cast<COmbrixMessageFileTransferRequest>(Parse(bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_strFileName, request.m_strFileName);
}
