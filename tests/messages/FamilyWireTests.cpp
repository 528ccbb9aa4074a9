// Golden bytes of the command, picture and file-transfer families, read back
// through the factory; every strict prefix refused; version-0 headers; and
// hostile lengths that must not turn into allocations.
#include <gtest/gtest.h>

#include <functional>

#include "session/messages/COmbrixMessagesAttention.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/messages/COmbrixMessagesFileTransfer.h"
#include "session/messages/COmbrixMessagesRemoteControl.h"
#include "session/messages/COmbrixMessagesThumbnail.h"
#include "tests/messages/MessageTestSupport.h"
#include "platform/logging/OmbrixLogCapture.h"

using namespace ombrix::messages;

using namespace ombrix_test;

namespace {

using Filler = std::function<void(COmbrixMessageBase&)>;

template <typename T, typename F>
Filler As(F fill)
{
    return [fill](COmbrixMessageBase& message) { fill(dynamic_cast<T&>(message)); };
}

std::shared_ptr<COmbrixMemoryBuffer> BufferOf(const Bytes& bytes)
{
    auto buffer = std::make_shared<COmbrixMemoryBuffer>(static_cast<std::uint32_t>(bytes.size()));
    buffer->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return buffer;
}

std::shared_ptr<IOmbrixTile> TileOf(std::int8_t row, std::int8_t col, std::uint16_t width, std::uint16_t height,
                                    std::uint8_t depth, const Bytes& jpeg)
{
    auto tile = ombrix::messages::CreateTile();
    tile->SetGridRow(row);
    tile->SetGridCol(col);
    tile->SetWidth(width);
    tile->SetHeight(height);
    tile->SetPixelDepth(depth);
    if (!jpeg.empty()) {
        tile->SetData(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
    }
    return tile;
}

std::uint16_t NetworkOrder(std::uint16_t port)
{
    return static_cast<std::uint16_t>((port >> 8) | (port << 8));
}

// 10.0.0.7 as it lies in memory in network order: the dotted parts in order.
const std::uint32_t kAddress10_0_0_7 = 0x0700000Au;

struct GoldenCase {
    const char* name;
    std::uint32_t type;
    Filler fill;
    Bytes bytes;
    // Prefixes at least this long are accepted by design (0: none is).
    std::size_t acceptedFrom = 0;
};

const Filler kDefaults = [](COmbrixMessageBase&) {};

std::vector<GoldenCase> GoldenCases()
{
    const Bytes tileBody = Hex("02 03 4000 4000 20 03000000 010203");
    return {
        {"LockKeyboard", 30, kDefaults, Hex("4F4D424D 0B000000 1E00 01")},
        {"LockKeyboardStop", 31, kDefaults, Hex("4F4D424D 0B000000 1F00 01")},
        {"BlankScreenText", 32,
         As<COmbrixMessageBlankScreenText>([](auto& m) {
             m.m_strText = u"Hi";
             m.m_strFontName = u"A";
             m.m_nFontSize = -2;
             m.m_nTextColor = 0xFF00;
             m.m_nBackColor = 0x00112233;
             m.m_eTextAlign = 2;
             m.m_bBold = true;
             m.m_bItalic = true;
         }),
         Hex("4F4D424D 26000000 2000 01  02 4800 6900  01 4100  FEFFFFFF 00FF0000 33221100 02000000  01 00 01")},
        {"BlankScreenTextDefaults", 32, kDefaults,
         Hex("4F4D424D 20000000 2000 01  00 00  00000000 00000000 00000000 01000000  00 00 00")},
        {"BlankScreenImage", 33, As<COmbrixMessageBlankScreenImage>([](auto& m) { m.m_strFileName = u"a"; }),
         Hex("4F4D424D 0E000000 2100 01  01 6100")},
        {"BlankScreenStop", 34, kDefaults, Hex("4F4D424D 0B000000 2200 01")},
        {"WebFilterStart", 35, kDefaults, Hex("4F4D424D 0B000000 2300 01")},
        {"WebFilterStop", 36, kDefaults, Hex("4F4D424D 0B000000 2400 01")},

        {"FrameRequest", 40,
         As<COmbrixMessageFrameRequest>([](auto& m) {
             m.m_nCx = 300;
             m.m_nCy = 170;
             m.m_nQuality = 70;
         }),
         Hex("4F4D424D 15000000 2800 01  2C010000 AA000000 4600")},
        {"FrameSend", 41,
         As<COmbrixMessageFrameSend>([](auto& m) {
             m.m_nMCSId = 7;
             m.m_spFrame = BufferOf(Hex("AABBCC"));
         }),
         Hex("4F4D424D 14000000 2900 01  0700 03000000 AABBCC")},
        {"FrameSendWithoutFrame", 41, kDefaults, Hex("4F4D424D 11000000 2900 01  0000 00000000")},
        {"LiveViewStart", 42,
         As<COmbrixMessageLiveViewStart>([](auto& m) {
             m.m_nCompression = 50;
             m.m_nMaxFPS = 10;
         }),
         Hex("4F4D424D 13000000 2A00 01  32000000 0A000000")},
        {"LiveViewStop", 43, kDefaults, Hex("4F4D424D 0B000000 2B00 01")},
        {"LiveViewFrameSend", 44,
         As<COmbrixMessageLiveViewFrameSend>([](auto& m) {
             m.m_nWidth = 1920;
             m.m_nHeight = 1080;
             m.m_nMCSId = 5;
             m.m_spFrame = BufferOf(Hex("0102"));
         }),
         Hex("4F4D424D 1B000000 2C00 01  80070000 38040000 0500 02000000 0102")},

        {"DemoStart", 50,
         As<COmbrixMessageDemoStart>([](auto& m) {
             m.m_nDisplayOption = 1;
             m.m_nSenderIPAddress = kAddress10_0_0_7;
             m.m_nSenderPort = 5000;
             m.m_nDemoId = 42;
         }),
         Hex("4F4D424D 17000000 3200 01  0100 0A000007 8813 2A000000")},
        {"DemoStop", 51, kDefaults, Hex("4F4D424D 0B000000 3300 01")},
        {"DemoSetPreferences", 52, As<COmbrixMessageDemoSetPreferences>([](auto& m) { m.m_nDisplayOption = 2; }),
         Hex("4F4D424D 0D000000 3400 01  0200")},
        {"DemoActivate", 53,
         As<COmbrixMessageDemoActivate>([](auto& m) {
             m.m_nDesktopWidth = 1920;
             m.m_nDesktopHeight = 1080;
             m.m_nDesktopOriginX = 16;
             m.m_nDesktopOriginY = 32;
             m.m_nBitsPerPixel = 32;
             m.m_nClippedRectLeft = -1;
             m.m_nClippedRectTop = 0;
             m.m_nClippedRectRight = 1920;
             m.m_nClippedRectBottom = 1080;
         }),
         Hex("4F4D424D 25000000 3500 01  80070000 38040000 10000000 20000000 2000 FFFF 0000 8007 3804")},
        {"DemoMoveCursor", 54,
         As<COmbrixMessageDemoMoveCursor>([](auto& m) {
             m.m_nXPosition = -5;
             m.m_nYPosition = 300;
         }),
         Hex("4F4D424D 0F000000 3600 01  FBFF 2C01")},
        {"DemoFrameEnd", 55, kDefaults, Hex("4F4D424D 0B000000 3700 01")},
        {"DemoTile", 56,
         As<COmbrixMessageDemoTile>([](auto& m) { m.m_spTile = TileOf(2, 3, 64, 64, 32, Hex("010203")); }),
         Hex("4F4D424D 19000000 3800 01") + tileBody},
        {"DemoTileWithoutImage", 56,
         As<COmbrixMessageDemoTile>([](auto& m) { m.m_spTile = TileOf(-1, 127, 0, 0, 0, {}); }),
         Hex("4F4D424D 16000000 3800 01  FF 7F 0000 0000 00 00000000")},

        {"ShowcaseStart", 65,
         As<COmbrixMessageShowcaseStart>([](auto& m) {
             m.m_nIpAddress = kAddress10_0_0_7;
             m.m_nPort = 5000;
             m.m_eDisplayOption = 1;
             m.m_nDemoId = 42;
             m.m_nSourceMCSId = 9;
         }),
         Hex("4F4D424D 1B000000 4100 01  0A000007 8813 01000000 2A000000 0900"), 17},
        {"ShowcaseStop", 66, kDefaults, Hex("4F4D424D 0B000000 4200 01")},
        {"RemoteControlStart", 70,
         As<COmbrixMessageRemoteControlStart>([](auto& m) {
             m.m_nIpAddress = kAddress10_0_0_7;
             m.m_nPort = NetworkOrder(5000);
             m.m_eDisplayOption = 1;
             m.m_nDemoId = 42;
         }),
         Hex("4F4D424D 19000000 4600 01  0A000007 1388 01000000 2A000000"), 17},
        {"RemoteControlStop", 71, kDefaults, Hex("4F4D424D 0B000000 4700 01")},
        {"RemoteControlUpdateTiles", 72,
         As<COmbrixMessageRemoteControlUpdateTiles>(
             [](auto& m) { m.m_spTile = TileOf(2, 3, 64, 64, 32, Hex("010203")); }),
         Hex("4F4D424D 19000000 4800 01") + tileBody},
        {"RemoteControlHookCommand", 73,
         As<COmbrixMessageRemoteControlHookCommand>([](auto& m) {
             m.m_eCommandType = 2;
             m.m_nMousePos = (200u << 16) | 100u;
             m.m_nMouseFlags = 1;
             m.m_nKeyScanCode = 0x1E;
             m.m_nVirtualKey = 0x41;
         }),
         Hex("4F4D424D 1F000000 4900 01  02000000 6400C800 01000000 1E000000 41000000")},
        {"RemoteControlActivate", 74,
         As<COmbrixMessageRemoteControlActivate>([](auto& m) {
             m.m_nSourceDesktopWidth = 128;
             m.m_nSourceDesktopHeight = 64;
             m.m_nDesktopOriginX = -10;
             m.m_nDesktopOriginY = 0;
             m.m_nPreferredBitsPerPixel = 32;
             m.m_wRightSourceClippedRect = 100;
             m.m_wBottomSourceClippedRect = 50;
         }),
         Hex("4F4D424D 21000000 4A00 01  8000 4000 F6FFFFFF 00000000 2000 0000 0000 6400 3200")},
        {"RemoteControlFrameEnd", 75, kDefaults, Hex("4F4D424D 0B000000 4B00 01")},

        {"FileTransfer", 81,
         As<COmbrixMessageFileTransfer>([](auto& m) {
             m.m_strFileName = u"f";
             m.m_nFileId = 1;
             m.m_nFileSize = 10;
             m.m_nFileOffset = 4;
             m.m_spChunk = BufferOf(Hex("ABCD"));
         }),
         Hex("4F4D424D 2C000000 5100 01  01 6600 0100000000000000 0A00000000000000 0400000000000000 "
             "02000000 ABCD")},
        {"FileTransferWithoutChunk", 81, kDefaults,
         Hex("4F4D424D 28000000 5100 01  00 0000000000000000 0000000000000000 0000000000000000 00000000")},
        {"FileTransferStart", 82,
         As<COmbrixMessageFileTransferStart>([](auto& m) {
             m.m_nPort = 8080;
             m.m_strFileName = u"a";
             m.m_nIPAddress = kAddress10_0_0_7;  // not on the wire
         }),
         Hex("4F4D424D 10000000 5200 01  901F 01 6100")},
        {"FileTransferStop", 83, kDefaults, Hex("4F4D424D 0C000000 5300 01  00")},
        {"FileTransferRequest", 84, As<COmbrixMessageFileTransferRequest>([](auto& m) { m.m_strFileName = u"b"; }),
         Hex("4F4D424D 0E000000 5400 01  01 6200")},
    };
}

std::shared_ptr<COmbrixMessageBase> Filled(const GoldenCase& c)
{
    auto message = COmbrixMessageFactory::Create(c.type);
    if (message) {
        c.fill(*message);
    }
    return message;
}

}  // namespace

TEST(FamilyWire, GoldenBytesAreWrittenAndReadBack)
{
    for (const auto& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        auto message = Filled(c);
        ASSERT_TRUE(message);
        bool ok = false;
        EXPECT_EQ(Serialized(*message, &ok), c.bytes);
        EXPECT_TRUE(ok);
        std::uint32_t size = 0;
        EXPECT_TRUE(message->GetSerializedSize(size));
        EXPECT_EQ(size, c.bytes.size());

        auto parsed = Parse(c.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->GetClassName(), message->GetClassName());
        EXPECT_EQ(Serialized(*parsed), c.bytes);
    }
}

TEST(FamilyWire, EveryStrictPrefixIsRefusedUnlessTheParseEndsEarlyByDesign)
{
    for (const auto& c : GoldenCases()) {
        for (std::size_t n = 0; n < c.bytes.size(); ++n) {
            const Bytes prefix(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            const bool accepted = Parse(prefix) != nullptr;
            const bool byDesign = c.acceptedFrom != 0 && n >= c.acceptedFrom;
            EXPECT_EQ(accepted, byDesign) << c.name << " cut to " << n << " bytes";
        }
    }
}

TEST(FamilyWire, ShowcaseAndRemoteControlStartEndingAfterThePortTakeZeroes)
{
    const Bytes showcase = Hex("4F4D424D 1B000000 4100 01  0A000007 8813");
    auto s = std::dynamic_pointer_cast<COmbrixMessageShowcaseStart>(Parse(showcase));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->m_nIpAddress, kAddress10_0_0_7);
    EXPECT_EQ(s->m_nPort, 5000);
    EXPECT_EQ(s->m_eDisplayOption, 0u);
    EXPECT_EQ(s->m_nDemoId, 0u);
    EXPECT_EQ(s->m_nSourceMCSId, 0);

    const Bytes remote = Hex("4F4D424D 19000000 4600 01  0A000007 1388 0100");
    auto r = std::dynamic_pointer_cast<COmbrixMessageRemoteControlStart>(Parse(remote));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m_nPort, NetworkOrder(5000));
    EXPECT_EQ(r->m_eDisplayOption, 0u);
    EXPECT_EQ(r->m_nDemoId, 0u);
}

// A version-0 header is accepted with the constructor's fields whatever
// follows, and goes out again at version 0 with its body written in full;
// only the live-view start refuses it.
TEST(FamilyWire, VersionZeroHeadersLeaveTheBodyUnread)
{
    for (const auto& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        bytes[10] = 0;
        auto parsed = Parse(bytes);
        if (c.type == 42) {
            EXPECT_FALSE(parsed);
            continue;
        }
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->m_nMsgVersion, 0);

        auto expected = COmbrixMessageFactory::Create(c.type);
        expected->m_nMsgVersion = 0;
        if (auto tiled = std::dynamic_pointer_cast<COmbrixTileMessageBase>(expected)) {
            tiled->m_spTile = ombrix::messages::CreateTile();
        }
        bool ok = false;
        EXPECT_EQ(Serialized(*parsed, &ok), Serialized(*expected));
        EXPECT_TRUE(ok);
    }
}

TEST(FamilyWire, AHigherPeerVersionKeepsOurs)
{
    Bytes bytes = Hex("4F4D424D 15000000 2800 02  2C010000 AA000000 4600");
    auto parsed = std::dynamic_pointer_cast<COmbrixMessageFrameRequest>(Parse(bytes));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->m_nMsgVersion, 1);
    EXPECT_EQ(parsed->m_nCx, 300u);
}

// Lengths announced by a peer are checked against the bytes present before
// anything is allocated for them.
TEST(FamilyWire, HostileLengthsAreRefusedWithoutALargeAllocation)
{
    const Bytes maxLength = Hex("FFFFFFFF");
    const Bytes maxWide = Hex("FF FFFF FFFFFFFF");  // 7-byte string prefix
    const Bytes tail = Hex("00112233445566778899");
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"FrameSend frame", Hex("4F4D424D 20000000 2900 01  0700") + maxLength + tail},
        {"LiveViewFrameSend frame", Hex("4F4D424D 20000000 2C00 01  01000000 01000000 0500") + maxLength + tail},
        {"DemoTile image", Hex("4F4D424D 20000000 3800 01  00 00 4000 4000 20") + maxLength + tail},
        {"RemoteControlUpdateTiles image", Hex("4F4D424D 20000000 4800 01  00 00 4000 4000 20") + maxLength + tail},
        {"FileTransfer chunk",
         Hex("4F4D424D 20000000 5100 01  00 0000000000000000 0000000000000000 0000000000000000") + maxLength + tail},
        {"FileTransfer chunk 100 of 60", Hex("4F4D424D 20000000 5100 01  00 0000000000000000 0000000000000000 "
                                             "0000000000000000 64000000") +
                                             Bytes(60, 0xEE)},
        {"FrameSend frame 10 of 4", Hex("4F4D424D 20000000 2900 01  0700 0A000000 01020304")},
        {"BlankScreenText text", Hex("4F4D424D 20000000 2000 01") + maxWide + tail},
        {"BlankScreenImage name", Hex("4F4D424D 20000000 2100 01") + maxWide + tail},
        {"FileTransfer name", Hex("4F4D424D 20000000 5100 01") + maxWide + tail},
        {"FileTransferStart name", Hex("4F4D424D 20000000 5200 01  901F") + maxWide + tail},
        {"FileTransferRequest name", Hex("4F4D424D 20000000 5400 01") + maxWide + tail},
    };
    for (const auto& c : cases) {
        ombrix::platform::logging::CLogCapture log;
        CLargestAllocationProbe probe;
        EXPECT_FALSE(Parse(c.bytes)) << c.name;
        if (CLargestAllocationProbe::Available()) {
            EXPECT_LT(probe.Largest(), 64u * 1024u) << c.name;
        }
        EXPECT_TRUE(log.Has("COmbrixMessageFactory::CreateMessage - failed to load from storage", 3)) << c.name;
    }
}
