// The screen pipeline on 1920 x 1080 and 3840 x 2160 content made in memory (a
// desktop-like frame of flat areas, windows and text, and a photo-like one of
// gradients and grain). Each figure is reported as `ratio` to its limit,
// measured in the same benchmark in turns with it, round for round:
//   capture_compose   synthetic capture into the reused frame / memcpy of the same bytes (target <= 1.5)
//   capture_then_compose  the two-step form (capture, then ombrix::ComposeImages) / memcpy (reported)
//   compress_jpeg     OmbrixImage::CompressJPEG of the frame / tjCompress2 of the same pixels (target <= 1.05)
//   thumbnail         fitted capture into 300 x 170 + compose + JPEG / one read of the source + tjCompress2 of
//                     the small image (reported)
//   x11_capture       capture of a private Xvfb screen into the reused frame / memcpy of the same bytes (reported)
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OmbrixImage.h"
#include "OmbrixSyntheticScreen.h"
#include "OmbrixXvfb.h"
#include "PlatformDisplay.h"

namespace {

using Clock = std::chrono::steady_clock;
using ombrix::platform::COmbrixSyntheticScreen;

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

std::shared_ptr<COmbrixSyntheticScreen> Screen(const benchmark::State& state)
{
    const Size size = SizeOf(state.range(1));
    auto screen = std::make_shared<COmbrixSyntheticScreen>(size.width, size.height);
    screen->Draw(state.range(0) == kDesktop ? PaintDesktop : PaintPhoto);
    return screen;
}

OmbrixImage Frame(const std::shared_ptr<COmbrixSyntheticScreen>& screen)
{
    OmbrixImage frame;
    Platform::Display(Platform::Display::kCapture, screen).CaptureComposed({0}, frame);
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
void CaptureAgainstMemcpy(benchmark::State& state, const std::shared_ptr<ombrix::platform::IOmbrixScreen>& screen,
                          bool twoStep, const char* label)
{
    Platform::Display display(Platform::Display::kCapture, screen);
    OmbrixImage frame;
    display.CaptureComposed({0}, frame);
    const std::uint64_t bytes = frame.GetBuffer()->GetSize();
    MemcpyLimit limit(bytes);
    state.SetLabel(label);
    Measure(
        state,
        [&] {
            benchmark::DoNotOptimize(twoStep ? ombrix::ComposeImages(display.CaptureSources({0}), frame)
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
    ombrix::COmbrixJpegHandle compressor = ombrix::COmbrixJpegHandle::MakeCompressor();
    ombrix::COmbrixJpegHandle direct = ombrix::COmbrixJpegHandle::MakeCompressor();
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
    Platform::Display display(Platform::Display::kCapture | Platform::Display::kScaling, screen);
    OmbrixImage small;
    {
        const auto images = display.CaptureSourcesFit(300, 170, {0});
        ombrix::ComposeImages(images, small);
    }
    ombrix::COmbrixJpegHandle direct = ombrix::COmbrixJpegHandle::MakeCompressor();
    const auto* words = reinterpret_cast<const std::uint64_t*>(frame.GetBuffer()->GetData());
    const std::size_t sourceWords = frame.GetBuffer()->GetSize() / 8;
    state.SetLabel("reported");
    Measure(
        state,
        [&] {
            OmbrixImage composed;
            ombrix::ComposeImages(display.CaptureSourcesFit(300, 170, {0}), composed);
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
    auto screen = server ? ombrix::platform::CreateX11Screen(server->Display()) : nullptr;
    if (!screen) {
        state.SkipWithError("Xvfb does not start");
        return;
    }
    CaptureAgainstMemcpy(state, screen, false, "reported");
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
BENCHMARK(BM_X11Capture)->ArgName("4k")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
