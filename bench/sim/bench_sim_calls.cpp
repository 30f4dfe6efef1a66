// The simulated bench's own cost, through the stand-in D3XX library's calls as a plug-in makes
// them: one register transaction (request and answer), and one streamed entry at fill_rate Inf
// for reads of several sizes, with a waveform (set-up 0x42) and with the position pattern
// (set-up bit 31). Then the patterns alone: the device's words for 65,535 entries of each kind,
// beside a plain copy of the same bytes (the baseline; the ratio is in the counter `per_copy`).
// Google Benchmark reports the time per call and the entries per second; the plug-ins' figures
// are in bench_usb3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3xx_api.h"
#include "device_model.h"
#include "simbench.h"

namespace {

uint8_t frame[8];

// The sixth argument of a blocking pipe call in this system's form of the driver.
#if FT3_WINDOWS_FORM
constexpr OVERLAPPED *kBlocking = nullptr;
#else
constexpr uint32_t kBlocking = 1000;
#endif

void Frame(uint16_t command, uint16_t address, uint16_t data)
{
    uint16_t words[4] = {command, address, data, 0};
    words[3] = simbench::CheckWord(0xFFFF, words, 3);
    for (int i = 0; i < 4; ++i) {
        frame[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        frame[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

FT_HANDLE Open()
{
    simbench_reset();
    simbench_set("fill_rate", INFINITY);
    FT_HANDLE handle = nullptr;
    FT_Create(nullptr, FT3_OPEN_BY_INDEX, &handle);
    return handle;
}

void RegisterTransaction(benchmark::State &state)
{
    FT_HANDLE handle = Open();
    uint8_t answer[8];
    uint32_t n = 0;
    Frame(0x0052, 7, 0);
    for (auto _ : state) {
        FT_WritePipe(handle, kPipeOut, frame, 8, &n, kBlocking);
        FT_ReadPipe(handle, kPipeIn, answer, 8, &n, kBlocking);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(RegisterTransaction);

void StreamedEntries(benchmark::State &state)
{
    FT_HANDLE handle = Open();
    uint32_t n = 0;
    uint8_t answer[8];
    Frame(0x0057, 0x26A, static_cast<uint16_t>(state.range(1) >> 16));
    FT_WritePipe(handle, kPipeOut, frame, 8, &n, nullptr);
    Frame(0x0057, 0x269, static_cast<uint16_t>(state.range(1) & 0xFFFF));
    FT_WritePipe(handle, kPipeOut, frame, 8, &n, nullptr);
    Frame(0x0057, 0x268, 0x997D);
    FT_WritePipe(handle, kPipeOut, frame, 8, &n, kBlocking);
    FT_ReadPipe(handle, kPipeIn, answer, 8, &n, kBlocking);
    Frame(0x0053, 0, 0);
    FT_WritePipe(handle, kPipeOut, frame, 8, &n, kBlocking);
    std::vector<uint8_t> buffer(8 * static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        FT_ReadPipe(handle, kPipeIn, buffer.data(), static_cast<uint32_t>(buffer.size()), &n,
                    kBlocking);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StreamedEntries)
    ->ArgsProduct({{512, 65535, 1000000}, {0x42, int64_t{simbench::kPositionPatternBit}}});

// The words of 65,535 entries of a pattern (state.range(0): its set-up) from stream position
// 2^32 on, timed in turns with a plain copy of as many bytes from a buffer already made.
void PatternWords(benchmark::State &state)
{
    const size_t entries = 65535;
    simbench::WaveTable table;
    table.Pattern(static_cast<uint32_t>(state.range(0)));
    std::vector<uint8_t> made(8 * entries), copy(8 * entries);
    table.Words(uint64_t{4} << 32, 4 * entries, made.data());
    using Tick = std::chrono::steady_clock;
    double patternSeconds = 0, copySeconds = 0;
    uint64_t first = uint64_t{1} << 32;
    for (auto _ : state) {
        Tick::time_point t0 = Tick::now();
        table.Words(4 * first, 4 * entries, made.data());
        benchmark::DoNotOptimize(made.data());
        Tick::time_point t1 = Tick::now();
        std::memcpy(copy.data(), made.data(), made.size());
        benchmark::DoNotOptimize(copy.data());
        Tick::time_point t2 = Tick::now();
        patternSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
        first += entries;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries));
    state.counters["ns_per_entry"] =
        1e9 * patternSeconds / (static_cast<double>(state.iterations()) * entries);
    state.counters["per_copy"] = patternSeconds / copySeconds;
}
BENCHMARK(PatternWords)
    ->Arg(0x42)
    ->Arg(0x42 | (15 << 22))
    ->Arg(int64_t{simbench::kPositionPatternBit});

}  // namespace

BENCHMARK_MAIN();
