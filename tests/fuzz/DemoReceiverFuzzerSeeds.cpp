// Writes the seeds of demo_receiver_fuzzer: demo streams as a demo sender
// sends them, built by the test peer's byte builders and coder, and streams
// that a hostile sender might send. Each seed is the receive bound byte,
// then the stream. From the top folder:
//
//   build/fuzz/tests/fuzz/demo_receiver_fuzzer_seeds tests/fuzz/seeds/demo_receiver_fuzzer
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/screen_peer/OmbrixScreenJpeg.h"
#include "tests/support/screen_peer/OmbrixScreenWire.h"

using namespace ombrix::test;
using namespace ombrix::test::screen;

namespace {

// A picture at origin 0,0 with depth 32 and a clip that covers all of it. The clip edges are
// 16-bit signed, so sides above 32767 don't fit; the oversized seed fills the struct by hand.
CDemoActivate Geometry(std::uint32_t width, std::uint32_t height)
{
    return CDemoActivate{
        width, height, 0, 0, 32, 0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
}

// Row and column are signed so that a seed can ask for tile -1,-1. The size stays 64 by 64
// whatever the JPEG holds.
Bytes Tile(std::int8_t row, std::int8_t col, const Bytes& jpeg, std::uint8_t depth = 32)
{
    return Build(CDemoTile(CTileUpdate{row, col, 64, 64, depth, jpeg}));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <demo_receiver_fuzzer seeds>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const Bytes left = EncodeJpeg(DesktopLikePicture(64, 64, 2), 75);
    const Bytes right = EncodeJpeg(DesktopLikePicture(64, 64, 3), 75);
    // A 100 by 70 picture needs two columns and two rows of 64-pixel tiles; the second column
    // reaches 128 and the second row too, so both overhang the edges. Row 2 or column 2 is already
    // outside.
    const Bytes update = Concat({Build(Geometry(100, 70)), Tile(0, 0, left), Tile(0, 1, right), Tile(1, 0, right),
                                 Tile(1, 1, left), Build(CDemoMoveCursor{10, 20}), DemoFrameEnd()});
    CDemoActivate moved = Geometry(100, 70);
    // A screen left of the main one: -1920 wraps to 4294965376 in the unsigned field. The clip
    // below is a 60 by 50 part inside the picture.
    moved.nOriginX = static_cast<std::uint32_t>(-1920);
    moved.nLeft = 20;
    moved.nTop = 10;
    moved.nRight = 80;
    moved.nBottom = 60;
    // The same update is stored with bound 0 and bound 7, so it arrives once unbounded and once in
    // receives of at most 7 bytes, which split frames. The bound's lowest bit also sets the
    // receiver's display option, on for 7 and off for 0. Some broken streams end with the good
    // update, to exercise what follows the bad part.
    const struct {
        const char* name;
        std::uint8_t bound;
        Bytes stream;
    } streams[] = {
        {"update", 0, update},
        {"update_in_pieces", 7, update},
        {"two_updates", 0, Concat({update, Tile(0, 1, left), DemoFrameEnd(), DemoFrameEnd()})},
        {"clip_and_origin", 0,
         Concat({Build(moved), Tile(0, 0, left), Build(CDemoMoveCursor{-1800, 5}), DemoFrameEnd()})},
        {"frame_before_geometry", 0, Concat({Tile(0, 0, left), DemoFrameEnd(), update})},
        {"geometry_too_large", 0,
         Concat({Build(CDemoActivate{0x10040, 64, 0, 0, 32, 0, 0, 64, 64}), Tile(0, 0, left), DemoFrameEnd()})},
        {"geometry_of_depth_24", 0,
         Concat({Build(CDemoActivate{100, 70, 0, 0, 24, 0, 0, 100, 70}), Tile(0, 0, left), DemoFrameEnd()})},
        {"tiles_outside_the_grid", 0,
         Concat({Build(Geometry(100, 70)), Tile(2, 0, left), Tile(0, 2, left), Tile(-1, -1, left), DemoFrameEnd()})},
        {"tile_not_a_jpeg", 0,
         Concat({Build(Geometry(100, 70)), Tile(0, 0, Bytes{0xFF, 0xD8, 1, 2, 3}), DemoFrameEnd()})},
        {"tile_of_depth_24", 0, Concat({Build(Geometry(100, 70)), Tile(0, 0, left, 24), DemoFrameEnd()})},
        {"clip_outside", 0,
         Concat({Build(CDemoActivate{100, 70, 0, 0, 32, 200, 100, 300, 200}), Tile(0, 0, left), DemoFrameEnd()})},
        {"other_messages", 0,
         Concat({Build(Geometry(100, 70)), CWireWriter().U16(3).Frame(80), CWireWriter().U8(1).Frame(202),
                 Build(CConnectRequest{1, 2}), DemoFrameEnd()})},
        {"header_below_its_size", 0, Concat({Build(Geometry(100, 70)), CWireWriter().FrameWithSize(56, 5), update})},
        {"header_past_the_cap", 0,
         Concat({Build(Geometry(100, 70)), CWireWriter().FrameWithSize(56, 2 * 1024 * 1024 + 1)})},
    };
    bool ok = true;
    for (const auto& stream : streams) {
        // The write stands before the && so that the remaining seeds are still written after one
        // fails; the other order would skip them. One failure is enough to make the exit code 1.
        ok = fuzzing::WriteSeed(folder, stream.name, {stream.bound}, stream.stream) && ok;
    }
    return ok ? 0 : 1;
}
