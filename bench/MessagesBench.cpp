// Serialising and parsing of byte-block messages (channel-sends, demo tiles)
// against a plain copy of the same bytes. Each codec benchmark times that copy itself and reports
// ratio_to_memcpy (codec time / copy time); the Memcpy benchmarks show the
// baseline on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "session/messages/COmbrixMemStorage.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/messages/OmbrixMCSMessages.h"
#include "session/messages/OmbrixSessionMessages.h"

using namespace ombrix::messages;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Serialized(const COmbrixMessageBase& message)
{
    COmbrixMemStorage storage(COmbrixMemStorage::kSendGrowStep);
    message.Serialize(storage);
    std::uint32_t size = 0;
    storage.GetSize(size);
    return Bytes(storage.GetAsMemoryBuffer(), storage.GetAsMemoryBuffer() + size);
}

// A channel-send whose payload is `payload` bytes. The small case carries a
// real command confirmation, as the session sends it.
std::shared_ptr<COmbrixMessageChannelSend> ChannelSend(std::size_t payload)
{
    auto send = std::dynamic_pointer_cast<COmbrixMessageChannelSend>(COmbrixMessageFactory::Create(20));
    send->m_nSenderId = 1002;
    send->m_nChannelId = 1001;
    send->m_nSegmentation = 0xC0;
    Bytes inner;
    if (payload == 0) {
        auto confirm = std::dynamic_pointer_cast<COmbrixMessageCommandConfirm>(COmbrixMessageFactory::Create(91));
        confirm->m_nCommandId = 32;
        inner = Serialized(*confirm);
    } else {
        inner.resize(payload);
        for (std::size_t i = 0; i < payload; ++i) {
            inner[i] = static_cast<std::uint8_t>(i * 131 + 7);
        }
    }
    send->SetData(inner.data(), static_cast<std::uint32_t>(inner.size()));
    return send;
}

// Nanoseconds per plain copy of `size` bytes into a fresh block, as the codec
// must make one.
double MemcpyNanoseconds(const Bytes& source)
{
    // Long enough (at least 5 ms) that small copies are timed over many rounds.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = std::chrono::milliseconds(5);
    long rounds = 0;
    std::chrono::steady_clock::duration elapsed{};
    do {
        for (int i = 0; i < 64; ++i, ++rounds) {
            std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[source.size()]);
            std::memcpy(copy.get(), source.data(), source.size());
            benchmark::DoNotOptimize(copy.get());
            benchmark::ClobberMemory();
        }
        elapsed = std::chrono::steady_clock::now() - start;
    } while (elapsed < enough);
    return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(rounds);
}

void Report(benchmark::State& state, const Bytes& bytes, std::chrono::steady_clock::duration loopTime)
{
    const double perIteration =
        std::chrono::duration<double, std::nano>(loopTime).count() / static_cast<double>(state.iterations());
    const double baseline = MemcpyNanoseconds(bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["message_bytes"] = static_cast<double>(bytes.size());
    state.counters["memcpy_ns"] = baseline;
    state.counters["ratio_to_memcpy"] = baseline > 0 ? perIteration / baseline : 0;
}

void BM_ChannelSendSerialize(benchmark::State& state)
{
    const auto send = ChannelSend(static_cast<std::size_t>(state.range(0)));
    const Bytes bytes = Serialized(*send);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        COmbrixMemStorage storage(COmbrixMemStorage::kSendGrowStep);
        benchmark::DoNotOptimize(send->Serialize(storage));
        benchmark::DoNotOptimize(storage.GetAsMemoryBuffer());
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

void BM_ChannelSendParse(benchmark::State& state)
{
    const Bytes bytes = Serialized(*ChannelSend(static_cast<std::size_t>(state.range(0))));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto message = COmbrixMessageFactory::CreateMessageFromBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(message.get());
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

// A DemoTile (56) carrying `image` JPEG bytes, built as it arrives on the wire
// so that the benchmark needs nothing of the tile class but its type id.
Bytes DemoTileBytes(std::size_t image)
{
    Bytes bytes = {0x4F, 0x4D, 0x42, 0x4D, 0, 0, 0, 0, 56, 0, 1, 3, 5, 64, 0, 64, 0, 32};
    const auto length = static_cast<std::uint32_t>(image);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    for (std::size_t i = 0; i < image; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i * 131 + 7));
    }
    const auto total = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(&bytes[4], &total, 4);
    return bytes;
}

std::shared_ptr<COmbrixMessageBase> ParseOrSkip(benchmark::State& state, const Bytes& bytes)
{
    auto message = COmbrixMessageFactory::CreateMessageFromBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (!message) {
        state.SkipWithError("no class for this message in this build");
    }
    return message;
}

void BM_DemoTileSerialize(benchmark::State& state)
{
    const Bytes bytes = DemoTileBytes(static_cast<std::size_t>(state.range(0)));
    const auto tile = ParseOrSkip(state, bytes);
    if (!tile) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        COmbrixMemStorage storage(COmbrixMemStorage::kSendGrowStep);
        benchmark::DoNotOptimize(tile->Serialize(storage));
        benchmark::DoNotOptimize(storage.GetAsMemoryBuffer());
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

void BM_DemoTileParse(benchmark::State& state)
{
    const Bytes bytes = DemoTileBytes(static_cast<std::size_t>(state.range(0)));
    if (!ParseOrSkip(state, bytes)) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto message = COmbrixMessageFactory::CreateMessageFromBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        benchmark::DoNotOptimize(message.get());
    }
    Report(state, bytes, std::chrono::steady_clock::now() - start);
}

void BM_Memcpy(benchmark::State& state)
{
    const Bytes bytes = Serialized(*ChannelSend(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["message_bytes"] = static_cast<double>(bytes.size());
}

// 0: a channel-send carrying a command confirmation; then large byte blocks
// the size of screen frames.
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(0)->Arg(256 << 10)->Arg(4 << 20);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Apply(Sizes);
BENCHMARK(BM_ChannelSendSerialize)->Apply(Sizes);
BENCHMARK(BM_ChannelSendParse)->Apply(Sizes);
// A typical JPEG tile, and a large one.
BENCHMARK(BM_DemoTileSerialize)->Arg(16 << 10)->Arg(1 << 20);
BENCHMARK(BM_DemoTileParse)->Arg(16 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
