// The simulated bench's own cost, through the stand-in D3XX library's calls as a plug-in makes
// them: one register transaction (request and answer), and one streamed entry at fill_rate Inf
// for reads of several sizes. Google Benchmark reports the time per call and the entries per
// second; the plug-ins' figures are in bench_usb3.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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
BENCHMARK(StreamedEntries)->Arg(512)->Arg(65535)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
