// The teacher's end used by the engine tests checks the pupil with its own
// byte builders, parsers and tile joiner: these tests pin them to literal
// bytes and to pictures made here, so that they do not lean on the code they
// check.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/screen_peer/OmbrixScreenJpeg.h"
#include "tests/support/screen_peer/OmbrixScreenWire.h"
#include "tests/support/screen_peer/OmbrixTileCanvas.h"

using namespace ombrix::test;
using namespace ombrix::test::screen;

namespace {

CWireFrame Framed(const Bytes& bytes)
{
    std::vector<CWireFrame> frames;
    std::size_t consumed = 0;
    EXPECT_TRUE(SplitFrames(bytes, frames, consumed));
    EXPECT_EQ(consumed, bytes.size());
    return frames.empty() ? CWireFrame{} : frames[0];
}

TEST(ScreenPeerWire, BuildersWriteTheLiteralBytes)
{
    CFrameSend frameSend{0x0102, {0xFF, 0xD8, 0xFF, 0xD9}};
    CLiveViewFrame liveView{1920, 1080, 7, {0xAA}};
    CTileUpdate tile{2, 29, 64, 64, 32, {0x01, 0x02}};
    CActivate activate{1920, 1088, 0, 0, 32, 0, 0, 1920, 1080};
    CHookCommand hook{1, 0x00640032, 1, 0x1E, 0x41};
    const struct Case {
        const char* what;
        Bytes built;
        Bytes literal;
    } cases[] = {
        {"frame send", Build(frameSend), {0x4F, 0x4D, 0x42, 0x4D, 0x15, 0x00, 0x00, 0x00, 0x29, 0x00, 0x01,
                                          0x02, 0x01, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}},
        {"live-view frame", Build(liveView), {0x4F, 0x4D, 0x42, 0x4D, 0x1A, 0x00, 0x00, 0x00, 0x2C,
                                              0x00, 0x01, 0x80, 0x07, 0x00, 0x00, 0x38, 0x04, 0x00,
                                              0x00, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAA}},
        {"tile update", Build(tile), {0x4F, 0x4D, 0x42, 0x4D, 0x18, 0x00, 0x00, 0x00, 0x48, 0x00, 0x01, 0x02,
                                      0x1D, 0x40, 0x00, 0x40, 0x00, 0x20, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02}},
        {"activate", Build(activate), {0x4F, 0x4D, 0x42, 0x4D, 0x21, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x01,
                                       0x80, 0x07, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x07, 0x38, 0x04}},
        {"hook command", Build(hook), {0x4F, 0x4D, 0x42, 0x4D, 0x1F, 0x00, 0x00, 0x00, 0x49, 0x00, 0x01,
                                       0x01, 0x00, 0x00, 0x00, 0x32, 0x00, 0x64, 0x00, 0x01, 0x00, 0x00,
                                       0x00, 0x1E, 0x00, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}},
        {"frame end", FrameEnd(), {0x4F, 0x4D, 0x42, 0x4D, 0x0B, 0x00, 0x00, 0x00, 0x4B, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.built, c.literal) << c.what << ": " << HexDump(c.built);
    }
}

TEST(ScreenPeerWire, ParsersReadBackWhatTheBuildersWroteAndNothingElse)
{
    CFrameSend frameSend;
    ASSERT_TRUE(Parse(Framed(Build(CFrameSend{9, {1, 2, 3}})), frameSend));
    EXPECT_EQ(frameSend.nMCSId, 9);
    EXPECT_EQ(frameSend.jpeg, (Bytes{1, 2, 3}));

    CLiveViewFrame liveView;
    ASSERT_TRUE(Parse(Framed(Build(CLiveViewFrame{640, 480, 3, {5}})), liveView));
    EXPECT_EQ(liveView.nWidth, 640u);
    EXPECT_EQ(liveView.nHeight, 480u);
    EXPECT_EQ(liveView.nMCSId, 3);

    CTileUpdate tile;
    ASSERT_TRUE(Parse(Framed(Build(CTileUpdate{-1, 127, 64, 32, 32, {7}})), tile));
    EXPECT_EQ(tile.nRow, -1);
    EXPECT_EQ(tile.nCol, 127);
    EXPECT_EQ(tile.nHeight, 32);

    const CActivate geometry{1984, 1088, -5, 7, 32, 1, 2, 1920, -1};
    CActivate activate;
    ASSERT_TRUE(Parse(Framed(Build(geometry)), activate));
    EXPECT_EQ(activate, geometry);
    EXPECT_TRUE(IsFrameEnd(Framed(FrameEnd())));

    // A body one byte short, one byte long, or of another type is refused.
    Bytes shortBody = Build(geometry);
    shortBody.pop_back();
    shortBody[4] -= 1;
    Bytes longBody = Build(geometry);
    longBody.push_back(0);
    longBody[4] += 1;
    EXPECT_FALSE(Parse(Framed(shortBody), activate));
    EXPECT_FALSE(Parse(Framed(longBody), activate));
    EXPECT_FALSE(Parse(Framed(Build(CFrameSend{1, {}})), liveView));
    CWireFrame lyingSize = Framed(Build(CFrameSend{1, {1, 2}}));
    lyingSize.body[2] = 3;  // announces one byte more than follows
    EXPECT_FALSE(Parse(lyingSize, frameSend));
}

TEST(ScreenPeerWire, TheStreamSplitsIntoWholeFramesAndStopsAtABadHeader)
{
    const Bytes stream = Concat({FrameEnd(), Build(CFrameSend{1, {9}}), FrameEnd()});
    std::vector<CWireFrame> frames;
    std::size_t consumed = 0;
    ASSERT_TRUE(SplitFrames(Bytes(stream.begin(), stream.end() - 3), frames, consumed));
    EXPECT_EQ(frames.size(), 2u) << "the cut frame waits";
    EXPECT_EQ(consumed, stream.size() - 11);

    Bytes bad = FrameEnd();
    bad[4] = 10;
    frames.clear();
    EXPECT_FALSE(SplitFrames(Concat({FrameEnd(), bad}), frames, consumed));
    EXPECT_EQ(frames.size(), 1u);
}

TEST(ScreenPeerJpeg, CodingKeepsThePictureWithinTolerance)
{
    const CPixels picture = DesktopLikePicture(200, 120);
    const Bytes jpeg = EncodeJpeg(picture, 90);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(EncodeJpeg(picture, 90), jpeg) << "the coder is deterministic";
    CPixels decoded;
    ASSERT_TRUE(DecodeJpeg(jpeg, decoded));
    EXPECT_EQ(decoded.nWidth, 200);
    EXPECT_EQ(decoded.nHeight, 120);
    EXPECT_LT(MeanChannelDifference(decoded, picture), 3.0);
    EXPECT_FALSE(DecodeJpeg(Bytes(jpeg.begin(), jpeg.begin() + 20), decoded));
    EXPECT_FALSE(DecodeJpeg({}, decoded));
}

TEST(ScreenPeerCanvas, TilesRebuildTheClippedPicture)
{
    // 100 x 70 in 64-pixel cells: 2 x 2 cells, the last one 36 x 6 of picture.
    const CPixels picture = DesktopLikePicture(100, 70, 3);
    CTileCanvas canvas;
    ASSERT_FALSE(canvas.Activate(CActivate{128, 128, 0, 0, 24, 0, 0, 100, 70})) << "depth 32 only";
    ASSERT_TRUE(canvas.Activate(CActivate{128, 128, 0, 0, 32, 0, 0, 100, 70}));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            CPixels cell(64, 64);
            for (int y = 0; y < 64 && row * 64 + y < 70; ++y) {
                const int w = std::min(64, 100 - col * 64);
                std::memcpy(cell.At(0, y), picture.At(col * 64, row * 64 + y), static_cast<std::size_t>(w) * 4);
            }
            const CTileUpdate tile{static_cast<std::int8_t>(row), static_cast<std::int8_t>(col), 64, 64, 32,
                                   EncodeJpeg(cell, 95)};
            EXPECT_TRUE(canvas.Paste(tile)) << row << "," << col;
        }
    }
    const CPixels frame = canvas.Frame();
    ASSERT_EQ(frame.nWidth, 100);
    ASSERT_EQ(frame.nHeight, 70);
    EXPECT_LT(MeanChannelDifference(frame, picture), 3.0);

    CPixels cell(64, 64);
    EXPECT_FALSE(canvas.Paste(CTileUpdate{2, 0, 64, 64, 32, EncodeJpeg(cell, 75)})) << "below the canvas";
    EXPECT_FALSE(canvas.Paste(CTileUpdate{0, 0, 32, 64, 32, EncodeJpeg(cell, 75)})) << "not the announced size";
    EXPECT_FALSE(canvas.Paste(CTileUpdate{0, 0, 64, 64, 32, {1, 2, 3}})) << "no JPEG";
}

}  // namespace
