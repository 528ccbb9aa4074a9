#include <gtest/gtest.h>

#include "session/messages/COmbrixConnectionState.h"
#include "session/messages/OmbrixImage.h"

using namespace ombrix::messages;

namespace {

// A raw image whose pixel bytes count up from 1, so every copied byte shows
// where it came from.
OmbrixImage Numbered(std::uint16_t width, std::uint16_t height)
{
    OmbrixImage image = OmbrixImage::Create(width, height, 32);
    auto buffer = image.GetBuffer();
    for (std::uint32_t i = 0; i < buffer->GetSize(); ++i) {
        buffer->GetData()[i] = static_cast<std::uint8_t>(i % 251 + 1);
    }
    return image;
}

std::uint8_t At(const IOmbrixImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t byte = 0)
{
    return image.GetBuffer()->GetData()[(y * image.GetWidth() + x) * 4 + byte];
}

}  // namespace

TEST(Image, NewImagesAndTilesAreEmptyButOwnABuffer)
{
    OmbrixImage image;
    EXPECT_EQ(image.GetFormat(), eRaw);
    EXPECT_EQ(image.GetPixelDepth(), 32);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.GetBuffer());

    auto tile = ombrix::messages::CreateTile();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->GetFormat(), eJPEG);
    EXPECT_EQ(tile->GetGridRow(), 0);
    EXPECT_EQ(tile->GetGridCol(), 0);
    EXPECT_EQ(tile->GetWidth(), 0);
    EXPECT_TRUE(tile->IsEmpty());
    EXPECT_EQ(tile->GetBuffer()->GetSize(), 0u);

    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    EXPECT_TRUE(tile->SetData(jpeg, 3));
    EXPECT_EQ(tile->GetBuffer()->GetSize(), 3u);
    EXPECT_TRUE(tile->SetData(jpeg, 2));  // replaces, never appends
    EXPECT_EQ(tile->GetBuffer()->GetSize(), 2u);
    EXPECT_FALSE(tile->SetBuffer(nullptr));
}

TEST(Image, MovesHandTheBufferOverAndResetTheSource)
{
    OmbrixImage source = Numbered(4, 2);
    auto buffer = source.GetBuffer();
    OmbrixImage target(std::move(source));
    EXPECT_EQ(target.GetBuffer(), buffer);
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_NE(source.GetBuffer(), buffer);

    OmbrixTile tile;
    tile.SetGridRow(3);
    tile.SetGridCol(-2);
    OmbrixTile moved(std::move(tile));
    EXPECT_EQ(moved.GetGridRow(), 3);
    EXPECT_EQ(moved.GetGridCol(), -2);
    EXPECT_EQ(tile.GetGridRow(), 0);

    OmbrixImage out;
    EXPECT_TRUE(target.MoveTo(out));
    EXPECT_EQ(out.GetBuffer(), buffer);
    EXPECT_TRUE(target.IsEmpty());
    EXPECT_FALSE(target.MoveTo(out));
}

TEST(Image, CopyRegionCutByTheEdgesIsZeroFilled)
{
    const OmbrixImage source = Numbered(100, 70);
    OmbrixImage region;
    ASSERT_TRUE(source.CopyRegion(64, 64, 64, 64, region));
    EXPECT_EQ(region.GetWidth(), 64);
    EXPECT_EQ(region.GetHeight(), 64);
    EXPECT_EQ(region.GetBuffer()->GetSize(), 6u * 256u);
    EXPECT_EQ(At(region, 0, 0), At(source, 64, 64));
    EXPECT_EQ(At(region, 35, 5, 3), At(source, 99, 69, 3));
    EXPECT_EQ(At(region, 36, 0), 0);
    EXPECT_EQ(At(region, 0, 6), 0);

    OmbrixImage whole;
    ASSERT_TRUE(source.CopyRegion(0, 0, 100, 70, whole));
    EXPECT_TRUE(whole.IsEqual(source));

    OmbrixImage below;
    ASSERT_TRUE(source.CopyRegion(0, 80, 10, 10, below));
    EXPECT_EQ(below.GetWidth(), 10);
    EXPECT_TRUE(below.IsEmpty());
}

// A region is copied into whatever block the target held: the part past the
// source's edges comes out zero though the block held other pixels, whether
// it was large enough to keep or had to be replaced; a region inside the
// source is its pixels alone.
TEST(Image, CopyRegionIntoABlockInUseClearsOnlyWhatTheSourceDoesNotFill)
{
    const OmbrixImage source = Numbered(100, 70);
    const struct {
        const char* name;
        std::uint16_t heldSide;  // of the target's earlier pixels
        std::uint16_t x, y;
    } cases[] = {
        {"cut by the right edge, into a larger block", 128, 64, 20},
        {"cut by the right edge, into a smaller block", 8, 64, 20},
        {"inside, into a larger block", 128, 10, 5},
        {"inside, into a smaller block", 8, 10, 5},
    };
    for (const auto& c : cases) {
        OmbrixImage region = Numbered(c.heldSide, c.heldSide);
        ASSERT_TRUE(source.CopyRegion(c.x, c.y, 40, 40, region)) << c.name;
        ASSERT_EQ(region.GetBuffer()->GetSize(), 40u * 40u * 4u) << c.name;
        for (std::uint32_t y = 0; y < 40; ++y) {
            for (std::uint32_t x = 0; x < 40; ++x) {
                const bool inside = c.x + x < source.GetWidth() && c.y + y < source.GetHeight();
                ASSERT_EQ(At(region, x, y, 2), inside ? At(source, c.x + x, c.y + y, 2) : 0)
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(Image, MergeEnlargesAndPasteClipsAtTheRightEdge)
{
    const OmbrixImage left = Numbered(10, 5);
    const OmbrixImage right = Numbered(4, 8);
    OmbrixImage merged;
    ASSERT_TRUE(left.Merge(right, 10, 0, merged));
    EXPECT_EQ(merged.GetWidth(), 14);
    EXPECT_EQ(merged.GetHeight(), 8);
    EXPECT_EQ(At(merged, 9, 4), At(left, 9, 4));
    EXPECT_EQ(At(merged, 13, 7), At(right, 3, 7));
    EXPECT_EQ(At(merged, 0, 7), 0);

    OmbrixImage empty;
    OmbrixImage copy;
    ASSERT_TRUE(empty.Merge(left, 0, 0, copy));
    EXPECT_TRUE(copy.IsEqual(left));

    OmbrixImage canvas = OmbrixImage::Create(10, 5, 32);
    EXPECT_TRUE(canvas.Paste(right, 10, 0, 0, 0));  // at the width: nothing drawn
    EXPECT_FALSE(canvas.Paste(right, 11, 0, 0, 0));
    EXPECT_TRUE(canvas.Paste(right, 8, 1, 0, 0));
    EXPECT_EQ(At(canvas, 8, 1), At(right, 0, 0));
    EXPECT_EQ(At(canvas, 9, 4), At(right, 1, 3));
    EXPECT_EQ(At(canvas, 7, 1), 0);
}

TEST(Image, IsEqualComparesHeaderFieldsThenPixels)
{
    const OmbrixImage a = Numbered(3, 3);
    OmbrixImage b;
    ASSERT_TRUE(a.CopyTo(b));
    EXPECT_TRUE(a.IsEqual(b));
    b.GetBuffer()->GetData()[20] ^= 1;
    EXPECT_FALSE(a.IsEqual(b));
    OmbrixImage c;
    a.CopyTo(c);
    c.SetPixelDepth(24);
    EXPECT_FALSE(a.IsEqual(c));
    EXPECT_FALSE(OmbrixImage().SaveToFile("/nonexistent/never-written"));
}

TEST(ConnectionState, StartsDisconnectedAndNamesEveryState)
{
    COmbrixConnectionState state;
    EXPECT_EQ(state.GetState(), COmbrixConnectionState::Disconnected);
    EXPECT_EQ(state.SetState(COmbrixConnectionState::Connecting), COmbrixConnectionState::Disconnected);
    EXPECT_EQ(state.ToString(), "Connecting");
    const char* texts[] = {"Connected", "Connecting", "Disconnected", "Disconnecting", "Unknown"};
    for (std::int32_t value = 0; value < 5; ++value) {
        EXPECT_EQ(COmbrixConnectionState::StateToString(value), texts[value]);
    }
    EXPECT_EQ(COmbrixConnectionState::StateToString(-1), "Unknown");
}
