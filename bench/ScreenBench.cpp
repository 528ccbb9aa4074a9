// The screen pipeline on 1920 x 1080 and 3840 x 2160 content made in memory (a
// desktop-like frame of flat areas, windows and text, and a photo-like one of
// gradients and grain). Each figure is reported as `ratio` to its limit,
// measured in the same benchmark in turns with it, round for round:
//   capture_compose   synthetic capture into the reused frame / memcpy of the same bytes (target <= 1.5)
//   capture_then_compose  the two-step form (capture, then ComposeImages) / memcpy (reported)
//   compress_jpeg     OmbrixImage::CompressJPEG of the frame / tjCompress2 of the same pixels (target <= 1.05)
//   thumbnail         fitted capture into 300 x 170 + compose + JPEG / one read of the source + tjCompress2 of
//                     the small image (reported)
//   x11_capture       capture of a private Xvfb screen into the reused frame / memcpy of the same bytes (reported)
//   change_detection  the tiles provider on a static 1920 x 1080 frame, one task / memcpy of the frame + memcmp
//                     against it (target <= 1.5)
//   tile_coding       every 64 x 64 cell of a 1920 x 1080 frame changed and coded / tjCompress2 of the same cells
//                     straight from the frame, on as many tasks (1, or one per hardware thread) (target <= 1.15)
//   small_change      12 cells (about 1 % of a 1920 x 1080 frame) drawn and reported over 3 rows, then captured
//                     and coded: the process's CPU time with the tasks the provider picks / on one task (target
//                     <= 1.1: a small change wakes no worker)
//   tile_decoding     a full tile set of a 1920 x 1080 frame received (each message built from its bytes, as the
//                     receiver's connection delivers it) and joined / tjDecompress2 of the same tiles into the frame
//                     (target <= 1.2)
//   tile_batch_decoding  the same tiles joined as one batch, decoded side by side on the task pool / joined one
//                     after the other (reported: the wall time until the frame is whole)
//   demo_loop         demo sender -> demo receiver over loopback at the sender's 10 frames a second, 1920 x 1080:
//                     the process's CPU time per frame / 100 ms, one core's worth (target < 1); 1 % of the screen
//                     changes between frames, or all of it
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <mutex>

#include "session/sockets/COmbrixAsioLayer.h"
#include "session/engines/COmbrixDemoReceiverEngine.h"
#include "session/engines/COmbrixDemoSenderEngine.h"
#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/COmbrixMessagesDemo.h"
#include "session/sockets/COmbrixSocketFactory.h"
#include "session/engines/CTilesJoiner.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "session/engines/CTilesProvider.h"
#include "session/engines/IOmbrixGlobalEvents.h"
#include "session/screen/OmbrixComposer.h"
#include "session/messages/OmbrixImage.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "platform/screen/OmbrixScreen.h"
#include "session/sockets/OmbrixStorageBytes.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "tests/support/OmbrixXvfb.h"
#include "session/screen/PlatformDisplay.h"

using ombrix::screen::ComposeImages;
using ombrix::screen::Display;
using ombrix::screen::RunTasks;
using ombrix::screen::TaskLimit;

using namespace ombrix::engines;

using ombrix::sockets::COmbrixSocketFactory;
using ombrix::sockets::COmbrixAsioLayer;

using namespace ombrix::messages;

namespace {

using Clock = std::chrono::steady_clock;
using ombrix::platform::screen::COmbrixSyntheticScreen;

enum Content : int { kDesktop = 0, kPhoto = 1 };

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

Size SizeOf(std::int64_t index)
{
    return index == 0 ? Size{1920, 1080} : Size{3840, 2160};
}

void Put(std::uint8_t* p, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = 0;
}

// A desktop: wallpaper gradient, a task bar, overlapping windows with title
// bars, and lines of glyph-sized marks on white.
void PaintDesktop(std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint64_t pitch)
{
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Put(data + y * pitch + x * 4, static_cast<std::uint8_t>(120 + y * 60 / height), 80,
                static_cast<std::uint8_t>(40 + x * 40 / width));
        }
    }
    const std::uint32_t unit = width / 64;
    struct Window {
        std::uint32_t x, y, w, h;
    };
    const Window windows[] = {{4 * unit, 3 * unit, 30 * unit, 22 * unit},
                              {26 * unit, 8 * unit, 32 * unit, 24 * unit},
                              {10 * unit, 18 * unit, 20 * unit, 12 * unit}};
    for (const auto& w : windows) {
        for (std::uint32_t y = w.y; y < w.y + w.h && y < height; ++y) {
            for (std::uint32_t x = w.x; x < w.x + w.w && x < width; ++x) {
                std::uint8_t* p = data + y * pitch + x * 4;
                const std::uint32_t row = y - w.y;
                const std::uint32_t col = x - w.x;
                if (row < unit) {
                    Put(p, 200, 120, 50);  // title bar
                } else if ((row / 3) % 6 < 2 && col > unit / 2 && (col * 7 + row * 3) % 11 < 6 &&
                           (col / (unit * 4)) % 5 != 4) {
                    Put(p, 30, 30, 30);  // text
                } else {
                    Put(p, 250, 250, 250);
                }
            }
        }
    }
    for (std::uint32_t y = height - unit; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Put(data + y * pitch + x * 4, 40, 40, 40);
        }
    }
}

// A photograph: soft gradients and shapes with grain.
void PaintPhoto(std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint64_t pitch)
{
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            const int dx = static_cast<int>(x) - static_cast<int>(width / 3);
            const int dy = static_cast<int>(y) - static_cast<int>(height / 2);
            const int disc = (dx * dx + dy * dy) < static_cast<int>(height * height / 9) ? 60 : 0;
            auto clamp = [](int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
            Put(data + y * pitch + x * 4, clamp(static_cast<int>(x * 200 / width) + grain + disc),
                clamp(static_cast<int>(y * 180 / height) + grain + disc / 2),
                clamp(static_cast<int>((x + y) * 120 / (width + height)) + 60 + grain));
        }
    }
}

std::shared_ptr<COmbrixSyntheticScreen> Screen(std::int64_t content, std::int64_t sizeIndex)
{
    const Size size = SizeOf(sizeIndex);
    auto screen = std::make_shared<COmbrixSyntheticScreen>(size.width, size.height);
    screen->Draw(content == kDesktop ? PaintDesktop : PaintPhoto);
    return screen;
}

std::shared_ptr<COmbrixSyntheticScreen> Screen(const benchmark::State& state)
{
    return Screen(state.range(0), state.range(1));
}

OmbrixImage Frame(const std::shared_ptr<COmbrixSyntheticScreen>& screen)
{
    OmbrixImage frame;
    Display(Display::kCapture, screen).CaptureComposed({0}, frame);
    return frame;
}

// Times body and limit in turns, round after round, so that both meet the
// same load on the machine; the benchmark's time is body's alone.
void Measure(benchmark::State& state, const std::function<void()>& body, const std::function<void()>& limit,
             std::uint64_t bytes)
{
    double bodyTime = 0;
    double limitTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        body();
        const auto middle = Clock::now();
        limit();
        const auto end = Clock::now();
        bodyTime += std::chrono::duration<double>(middle - start).count();
        limitTime += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["limit_ms"] = limitTime * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = limitTime > 0 ? bodyTime / limitTime : 0;
}

// A memcpy of the frame's bytes into a block kept from round to round, as the
// capture keeps its frame.
struct MemcpyLimit {
    explicit MemcpyLimit(std::uint64_t size) : from(size, 1), to(size, 0) {}
    void operator()()
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    std::vector<std::uint8_t> from;
    std::vector<std::uint8_t> to;
};

// A capture of screen's first monitor into a kept frame, against a memcpy of
// the frame's bytes; twoStep captures, then composes.
void CaptureAgainstMemcpy(benchmark::State& state,
                          const std::shared_ptr<ombrix::platform::screen::IOmbrixScreen>& screen, bool twoStep,
                          const char* label)
{
    Display display(Display::kCapture, screen);
    OmbrixImage frame;
    display.CaptureComposed({0}, frame);
    const std::uint64_t bytes = frame.GetBuffer()->GetSize();
    MemcpyLimit limit(bytes);
    state.SetLabel(label);
    Measure(
        state,
        [&] {
            benchmark::DoNotOptimize(twoStep ? ComposeImages(display.CaptureSources({0}), frame)
                                             : display.CaptureComposed({0}, frame));
        },
        std::ref(limit), bytes);
}

void BM_CaptureCompose(benchmark::State& state)
{
    CaptureAgainstMemcpy(state, Screen(state), false, "target <= 1.5");
}

void BM_CaptureThenCompose(benchmark::State& state)
{
    CaptureAgainstMemcpy(state, Screen(state), true, "reported");
}

void BM_CompressJpeg(benchmark::State& state)
{
    const OmbrixImage frame = Frame(Screen(state));
    ombrix::messages::COmbrixJpegHandle compressor = ombrix::messages::COmbrixJpegHandle::MakeCompressor();
    ombrix::messages::COmbrixJpegHandle direct = ombrix::messages::COmbrixJpegHandle::MakeCompressor();
    OmbrixImage jpeg;
    state.SetLabel("target <= 1.05");
    Measure(
        state, [&] { benchmark::DoNotOptimize(frame.CompressJPEG(compressor.Get(), 75, jpeg)); },
        [&] {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            tjCompress2(direct.Get(), frame.GetBuffer()->GetData(), frame.GetWidth(), 0, frame.GetHeight(), TJPF_BGRA,
                        &out, &size, TJSAMP_444, 75, TJFLAG_FASTDCT);
            benchmark::DoNotOptimize(out);
            tjFree(out);
        },
        frame.GetBuffer()->GetSize());
    state.counters["jpeg_kb"] = jpeg.GetBuffer()->GetSize() / 1024.0;
}

void BM_Thumbnail(benchmark::State& state)
{
    const auto screen = Screen(state);
    const OmbrixImage frame = Frame(screen);
    Display display(Display::kCapture | Display::kScaling, screen);
    OmbrixImage small;
    {
        const auto images = display.CaptureSourcesFit(300, 170, {0});
        ComposeImages(images, small);
    }
    ombrix::messages::COmbrixJpegHandle direct = ombrix::messages::COmbrixJpegHandle::MakeCompressor();
    const auto* words = reinterpret_cast<const std::uint64_t*>(frame.GetBuffer()->GetData());
    const std::size_t sourceWords = frame.GetBuffer()->GetSize() / 8;
    state.SetLabel("reported");
    Measure(
        state,
        [&] {
            OmbrixImage composed;
            ComposeImages(display.CaptureSourcesFit(300, 170, {0}), composed);
            OmbrixImage jpeg;
            benchmark::DoNotOptimize(composed.CompressJPEG(70, jpeg));
        },
        [&] {
            // One read of every byte of the source...
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < sourceWords; ++i) {
                sum ^= words[i];
            }
            benchmark::DoNotOptimize(sum);
            // ...and the small picture coded.
            unsigned char* out = nullptr;
            unsigned long size = 0;
            tjCompress2(direct.Get(), small.GetBuffer()->GetData(), small.GetWidth(), 0, small.GetHeight(), TJPF_BGRA,
                        &out, &size, TJSAMP_444, 70, TJFLAG_FASTDCT);
            benchmark::DoNotOptimize(out);
            tjFree(out);
        },
        frame.GetBuffer()->GetSize());
}

void BM_X11Capture(benchmark::State& state)
{
    const Size size = SizeOf(state.range(0));
    const auto server = ombrix::test::CXvfb::Start(
        {"-screen", "0", std::to_string(size.width) + "x" + std::to_string(size.height) + "x24"});
    auto screen = server ? ombrix::platform::screen::CreateX11Screen(server->Display()) : nullptr;
    if (!screen) {
        state.SkipWithError("Xvfb does not start");
        return;
    }
    CaptureAgainstMemcpy(state, screen, false, "reported");
}

constexpr std::uint16_t kTile = 64;
constexpr std::uint8_t kQuality = 75;

// A 1920 x 1080 frame of the benchmark's first argument's content.
OmbrixImage FullHdFrame(const benchmark::State& state)
{
    return Frame(Screen(state.range(0), 0));
}

void BM_ChangeDetection(benchmark::State& state)
{
    const OmbrixImage frame = FullHdFrame(state);
    CTilesProvider provider(kTile, kTile, kQuality);
    provider.SetTasks(1);
    provider.GetChangedTiles(frame);  // every cell sent once
    const std::uint64_t bytes = frame.GetBuffer()->GetSize();
    const std::uint8_t* pixels = frame.GetBuffer()->GetData();
    const std::vector<std::uint8_t> kept(pixels, pixels + bytes);
    std::vector<std::uint8_t> copy(bytes);
    state.SetLabel("target <= 1.5");
    Measure(
        state,
        [&] {
            if (!provider.GetChangedTiles(frame).empty()) {
                state.SkipWithError("a static frame gave tiles");
            }
        },
        [&] {
            std::memcpy(copy.data(), pixels, bytes);
            benchmark::DoNotOptimize(std::memcmp(copy.data(), kept.data(), bytes));
            benchmark::ClobberMemory();
        },
        bytes);
}

// TurboJPEG at the provider's settings straight from the frame: each cell
// where it lies, the bottom row's cells as high as the frame reaches, one
// compressor and one output block per task, rows spread over the tasks as
// the provider spreads them.
class CDirectCoder {
public:
    explicit CDirectCoder(std::size_t tasks)
    {
        for (std::size_t t = 0; t < tasks; ++t) {
            m_vHandles.push_back(ombrix::messages::COmbrixJpegHandle::MakeCompressor());
            m_vBlocks.emplace_back(tjBufSize(kTile, kTile, TJSAMP_444));
        }
    }
    void Code(const OmbrixImage& frame)
    {
        const std::uint32_t width = frame.GetWidth();
        const std::uint32_t height = frame.GetHeight();
        const std::size_t rows = (height + kTile - 1) / kTile;
        const std::size_t tasks = m_vHandles.size();
        RunTasks(rows, tasks, [&](std::size_t row) {
            const std::size_t task = row % tasks;
            const std::uint32_t top = static_cast<std::uint32_t>(row) * kTile;
            const int cellHeight = static_cast<int>(std::min<std::uint32_t>(kTile, height - top));
            for (std::uint32_t left = 0; left < width; left += kTile) {
                unsigned char* out = m_vBlocks[task].data();
                unsigned long size = m_vBlocks[task].size();
                tjCompress2(m_vHandles[task].Get(), frame.GetBuffer()->GetData() + (std::size_t(top) * width + left) * 4,
                            static_cast<int>(std::min<std::uint32_t>(kTile, width - left)),
                            static_cast<int>(width * 4), cellHeight, TJPF_BGRA, &out, &size, TJSAMP_444, kQuality,
                            TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
                benchmark::DoNotOptimize(size);
            }
        });
    }

private:
    std::vector<ombrix::messages::COmbrixJpegHandle> m_vHandles;
    std::vector<std::vector<unsigned char>> m_vBlocks;
};

void BM_TileCoding(benchmark::State& state)
{
    const OmbrixImage frame = FullHdFrame(state);
    const std::size_t tasks = state.range(1) == 0 ? 1 : TaskLimit();
    CTilesProvider provider(kTile, kTile, kQuality);
    provider.SetTasks(tasks);
    CDirectCoder direct(tasks);
    std::size_t tiles = 0;
    state.SetLabel("target <= 1.15");
    Measure(
        state,
        [&] {
            provider.ResetCache();
            tiles = provider.GetChangedTiles(frame).size();
        },
        [&] { direct.Code(frame); }, frame.GetBuffer()->GetSize());
    state.counters["tasks"] = static_cast<double>(tasks);
    state.counters["tiles"] = static_cast<double>(tiles);
}


double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Changes cells cells of the screen, four to a row, from the top left of
// its sixth column, and reports them as drawn.
void ChangeCells(COmbrixSyntheticScreen& screen, std::size_t cells, int round)
{
    const std::uint32_t rows = static_cast<std::uint32_t>((cells + 3) / 4);
    screen.DrawArea({5 * kTile, 3 * kTile, 4 * kTile, rows * kTile},
                    [&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
                        for (std::size_t c = 0; c < cells; ++c) {
                            const std::size_t top = (3 + c / 4) * kTile;
                            const std::size_t left = (5 + c % 4) * kTile;
                            for (std::size_t y = 0; y < kTile; ++y) {
                                for (std::size_t x = 0; x < kTile; ++x) {
                                    data[(top + y) * pitch + (left + x) * 4 + 1] ^=
                                        static_cast<std::uint8_t>(x * 3 + y + static_cast<std::size_t>(round));
                                }
                            }
                        }
                    });
}

void BM_SmallChange(benchmark::State& state)
{
    auto screen = Screen(state.range(0), 0);
    screen->ReportDamage();
    ombrix::platform::screen::SetScreen(screen);
    const std::size_t cells = static_cast<std::size_t>(state.range(1));
    CTilesProvider provider(kTile, kTile, kQuality);
    provider.SetTasks(TaskLimit());
    CTilesProvider single(kTile, kTile, kQuality);
    single.SetTasks(1);
    provider.GetChangedTiles();
    single.GetChangedTiles();
    double bodyCpu = 0;
    double limitCpu = 0;
    int round = 0;
    state.SetLabel("target <= 1.1");
    for (auto _ : state) {
        ChangeCells(*screen, cells, ++round);
        const double start = ProcessCpuSeconds();
        const auto startTime = Clock::now();
        const std::size_t coded = provider.GetChangedTiles().size();
        const auto endTime = Clock::now();
        const double middle = ProcessCpuSeconds();
        const std::size_t limitCoded = single.GetChangedTiles().size();
        limitCpu += ProcessCpuSeconds() - middle;
        bodyCpu += middle - start;
        if (coded != cells || limitCoded != cells) {
            state.SkipWithError("not every changed cell was coded");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(endTime - startTime).count());
        // The sender's pace leaves the pool's workers waiting between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ombrix::platform::screen::SetScreen(nullptr);
    state.counters["cpu_us"] = bodyCpu * 1e6 / static_cast<double>(state.iterations());
    state.counters["limit_cpu_us"] = limitCpu * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = limitCpu > 0 ? bodyCpu / limitCpu : 0;
}

void BM_TileDecoding(benchmark::State& state)
{
    // Each round builds its pictures anew, and glibc raises its threshold for
    // mapping a block of its own whenever such a block is freed: from the
    // second round on the 8 MB picture would come from the heap, at another
    // alignment than the first round's, and decoding straight into it runs up
    // to twice as slow on some of them. The threshold is held at its starting
    // value from here on (the benchmarks that run later are only reported).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const OmbrixImage frame = FullHdFrame(state);
    const std::uint16_t width = frame.GetWidth();
    const std::uint16_t height = frame.GetHeight();
    CTilesProvider provider(kTile, kTile, kQuality);
    const auto tiles = provider.GetChangedTiles(frame);
    // Each tile as the receiver's connection delivers it: one whole message.
    std::vector<std::vector<std::uint8_t>> messages;
    for (const auto& spTile : tiles) {
        auto spMessage =
            std::dynamic_pointer_cast<COmbrixMessageDemoTile>(COmbrixMessageFactory::Create(ombrix::msg::DemoTile));
        spMessage->m_spTile = spTile;
        auto spStorage = std::make_shared<COmbrixMemStorage>(COmbrixMemStorage::kSendGrowStep);
        spMessage->Serialize(*spStorage);
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        ombrix::sockets::GetStorageBytes(spStorage, data, size);
        messages.emplace_back(data, data + size);
    }
    CTilesJoiner joiner;
    joiner.SetDesktopGeometry(width, height, 0, 0, 32,
                              ClipRect{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)});
    // The direct decode writes whole tiles: its frame reaches to the grid's edge.
    const std::size_t gridHeight = (height + kTile - 1) / kTile * kTile;
    std::vector<std::uint8_t> direct(std::size_t(width) * gridHeight * 4);
    ombrix::messages::COmbrixJpegHandle decompressor = ombrix::messages::COmbrixJpegHandle::MakeDecompressor();
    state.SetLabel("target <= 1.2");
    Measure(
        state,
        [&] {
            // What the receiver does with each: built on the I/O thread, then
            // handed to the joiner on its worker.
            for (const auto& bytes : messages) {
                auto spMessage = std::dynamic_pointer_cast<COmbrixMessageDemoTile>(COmbrixMessageFactory::CreateMessageFromBuffer(
                    bytes.data(), static_cast<std::uint32_t>(bytes.size())));
                joiner.AddTile(*spMessage->m_spTile);
            }
        },
        [&] {
            for (const auto& spTile : tiles) {
                const auto spJpeg = spTile->GetBuffer();
                const std::size_t offset =
                    (std::size_t(spTile->GetGridRow()) * kTile * width + std::size_t(spTile->GetGridCol()) * kTile) * 4;
                tjDecompress2(decompressor.Get(), spJpeg->GetData(), spJpeg->GetSize(), direct.data() + offset, kTile,
                              width * 4, kTile, TJPF_BGRA, TJFLAG_ACCURATEDCT);
            }
            benchmark::DoNotOptimize(direct.data());
        },
        frame.GetBuffer()->GetSize());
    state.counters["tiles"] = static_cast<double>(tiles.size());
}

// A whole frame's tiles joined as the receiver joins an update, in one batch
// whose tiles decode side by side on the task pool, against the same tiles
// joined one after the other: the time until the frame is whole.
void BM_TileBatchDecoding(benchmark::State& state)
{
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // as BM_TileDecoding
    const OmbrixImage frame = FullHdFrame(state);
    CTilesProvider provider(kTile, kTile, kQuality);
    const auto tiles = provider.GetChangedTiles(frame);
    std::vector<const IOmbrixTile*> batch;
    for (const auto& spTile : tiles) {
        batch.push_back(spTile.get());
    }
    CTilesJoiner joiner;
    joiner.SetDesktopGeometry(frame.GetWidth(), frame.GetHeight(), 0, 0, 32, ClipRect{});
    state.SetLabel("limit: one tile after the other, reported; " +
                   std::to_string(ombrix::platform::threads::COmbrixTaskPool::HardwareTasks()) + " hardware threads");
    Measure(
        state, [&] { benchmark::DoNotOptimize(joiner.AddTiles(batch)); },
        [&] {
            for (const IOmbrixTile* pTile : batch) {
                benchmark::DoNotOptimize(joiner.AddTile(*pTile));
            }
        },
        frame.GetBuffer()->GetSize());
    state.counters["tiles"] = static_cast<double>(tiles.size());
}

// Counts what an engine passes up of one type (dropping it) and wakes a waiter.
class CEventCounter : public IOmbrixGlobalEvents {
public:
    explicit CEventCounter(std::int32_t type) : m_type(type) {}

    bool OnGlobalEvent(const std::shared_ptr<COmbrixMessageBase>& spMessage) override
    {
        if (spMessage->GetType() == m_type) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_count;
            }
            m_cv.notify_all();
        }
        return true;
    }
    bool Wait(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= n; });
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    const std::int32_t m_type;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_count = 0;
};

double CpuSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::uint16_t FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A showcase of a 1920 x 1080 screen to a demo receiver in the same process,
// at the sender's own pace (an update every 100 ms). After each frame 1 % of
// the screen changes (a 144 x 144 square that moves) or all of it (two
// pictures in turn). The CPU time is the whole process's, less the drawing
// of the changes.
void BM_DemoLoop(benchmark::State& state)
{
    const bool full = state.range(0) != 0;
    constexpr std::uint32_t width = 1920;
    constexpr std::uint32_t height = 1080;
    constexpr std::size_t framesPerRound = 30;
    const auto spSockets = std::make_shared<COmbrixSocketFactory>(std::make_shared<COmbrixAsioLayer>());
    auto screen = std::make_shared<COmbrixSyntheticScreen>(width, height);
    ombrix::platform::screen::SetScreen(screen);
    std::vector<std::uint8_t> pictures[2] = {std::vector<std::uint8_t>(std::size_t(width) * height * 4),
                                             std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    PaintDesktop(pictures[0].data(), width, height, width * 4);
    PaintPhoto(pictures[1].data(), width, height, width * 4);
    auto show = [&](const std::vector<std::uint8_t>& picture) {
        screen->Draw([&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
            for (std::uint32_t y = 0; y < height; ++y) {
                std::memcpy(data + y * pitch, picture.data() + std::size_t(y) * width * 4, width * 4);
            }
        });
    };
    show(pictures[0]);
    std::size_t step = 0;
    auto change = [&] {
        ++step;
        if (full) {
            show(pictures[step % 2]);
            return;
        }
        screen->Draw([&](std::uint8_t* data, std::uint32_t, std::uint32_t, std::uint64_t pitch) {
            const std::size_t x0 = (step * 97) % (width - 144);
            const std::size_t y0 = (step * 61) % (height - 144);
            for (std::size_t y = y0; y < y0 + 144; ++y) {
                for (std::size_t x = x0; x < x0 + 144; ++x) {
                    data[y * pitch + x * 4 + 2] = static_cast<std::uint8_t>(step * 29);
                }
            }
        });
    };

    const std::uint16_t port = FreeLoopbackPort();
    auto sender = std::make_shared<COmbrixDemoSenderEngine>(spSockets, 1, port, 42, nullptr);
    auto confirmed = std::make_shared<CEventCounter>(ombrix::msg::EventGlobal);
    sender->AddEventsHandler(confirmed);
    sender->SetTimeout(10);
    auto frames = std::make_shared<CEventCounter>(ombrix::msg::EventUpdateFrame);
    auto receiver = std::make_shared<COmbrixDemoReceiverEngine>(spSockets, 2, 0x0100007F, port, 42);
    receiver->AddEventsHandler(frames);
    receiver->SetTimeout(10);
    // The first frame; updates that change nothing hand over none.
    if (!sender->Start() || !confirmed->Wait(1) || !receiver->Start() || !frames->Wait(1)) {
        state.SkipWithError("no frames came");
        return;
    }
    double cpu = 0;
    double wall = 0;
    std::size_t received = 0;
    for (auto _ : state) {
        double drawing = 0;
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto wallStart = Clock::now();
        const std::size_t first = frames->Count();
        for (std::size_t n = 1; n <= framesPerRound; ++n) {
            const double before = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            change();
            drawing += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
            if (!frames->Wait(first + n)) {
                state.SkipWithError("frames stopped");
                break;
            }
        }
        const double roundWall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart - drawing;
        wall += roundWall;
        received += frames->Count() - first;
        state.SetIterationTime(roundWall);
    }
    receiver->Stop();
    sender->Stop();
    const double cpuPerFrame = received ? cpu / static_cast<double>(received) : 0;
    state.SetLabel(full ? "all changes, target < 1" : "1 % changes, target < 1");
    state.counters["cpu_ms_per_frame"] = cpuPerFrame * 1e3;
    state.counters["fps"] = wall > 0 ? static_cast<double>(received) / wall : 0;
    state.counters["ratio"] = cpuPerFrame / 0.1;
}

void Frames(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"photo", "4k"});
    for (int size : {0, 1}) {
        for (int content : {kDesktop, kPhoto}) {
            benchmark->Args({content, size});
        }
    }
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime();
}

}  // namespace

BENCHMARK(BM_CaptureCompose)->Apply(Frames);
BENCHMARK(BM_CaptureThenCompose)->Apply(Frames);
BENCHMARK(BM_CompressJpeg)->Apply(Frames);
BENCHMARK(BM_Thumbnail)->Apply(Frames);
BENCHMARK(BM_ChangeDetection)->ArgName("photo")->Arg(kDesktop)->Arg(kPhoto)->Unit(benchmark::kMillisecond)->UseManualTime();
// The second argument picks the task count: 1, or one per hardware thread.
BENCHMARK(BM_TileCoding)
    ->ArgNames({"photo", "all_tasks"})
    ->Args({kDesktop, 0})
    ->Args({kDesktop, 1})
    ->Args({kPhoto, 0})
    ->Args({kPhoto, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
// Before the tile decoding, which fixes how large blocks are placed.
BENCHMARK(BM_DemoLoop)->ArgName("full")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TileDecoding)->ArgName("photo")->Arg(kDesktop)->Arg(kPhoto)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_TileBatchDecoding)->ArgName("photo")->Arg(kDesktop)->Arg(kPhoto)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_X11Capture)->ArgName("4k")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK(BM_SmallChange)
    ->ArgNames({"photo", "cells"})
    ->Args({kDesktop, 12})
    ->Args({kPhoto, 12})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK_MAIN();
