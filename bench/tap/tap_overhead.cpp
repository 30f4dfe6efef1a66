// What the D2XX tap adds to a driver call: a register read as hipget makes it (the 9-byte read
// line, a queue poll, the 5-byte reply) and a lone queue poll, each made straight into the
// simulated library and through the tap that forwards to it and records every call. Google
// Benchmark runs both kinds interleaved in random order, repeated, after a warm-up; the ratios of
// the medians, and the time the tap adds to each driver call, are printed at the end. The
// recording goes to the file named on the command line.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "simbench.h"

namespace {

using OpenCall = uint32_t (*)(int32_t, void **);
using QueueCall = uint32_t (*)(void *, uint32_t *);
using ReadCall = uint32_t (*)(void *, void *, uint32_t, uint32_t *);
using WriteCall = uint32_t (*)(void *, void *, uint32_t, uint32_t *);
using HandleCall = uint32_t (*)(void *);

struct Driver {
    OpenCall open;
    QueueCall queue;
    ReadCall read;
    WriteCall write;
    HandleCall close;
    void *handle = nullptr;
};

template <typename Fn> Fn Symbol(void *library, const char *name)
{
    void *address = dlsym(library, name);
    if (!address) {
        std::fprintf(stderr, "no %s\n", name);
        std::exit(1);
    }
    Fn fn;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

Driver Load(const char *path)
{
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        std::exit(1);
    }
    return {Symbol<OpenCall>(library, "FT_Open"), Symbol<QueueCall>(library, "FT_GetQueueStatus"),
            Symbol<ReadCall>(library, "FT_Read"), Symbol<WriteCall>(library, "FT_Write"),
            Symbol<HandleCall>(library, "FT_Close")};
}

Driver direct, tapped;

// One read of register 1, as the USB 2 link makes it (the read line carries the data "0123").
void RegisterRead(benchmark::State &state, Driver *driver)
{
    char line[9] = {'R', '0', '0', '1', '0', '1', '2', '3', '\r'};
    uint8_t reply[5];
    double calls = 0;
    for (auto _ : state) {
        uint32_t count = 0, written = 0, delivered = 0;
        driver->write(driver->handle, line, 9, &written);
        while (count < 5) {
            driver->queue(driver->handle, &count);
            ++calls;
        }
        driver->read(driver->handle, reply, 5, &delivered);
        calls += 2;
        benchmark::DoNotOptimize(reply);
    }
    state.counters["calls"] = benchmark::Counter(calls, benchmark::Counter::kAvgIterations);
}

void QueuePoll(benchmark::State &state, Driver *driver)
{
    for (auto _ : state) {
        uint32_t count = 0;
        driver->queue(driver->handle, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["calls"] = benchmark::Counter(1);
}

// Keeps every repetition's time per iteration, by benchmark name.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) {
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
                auto calls = run.counters.find("calls");
                if (calls != run.counters.end())
                    callsPerOperation[run.run_name.function_name] = calls->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> callsPerOperation;  // driver calls in one operation
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    const char *recording = argc > 1 ? argv[1] : "tap_overhead.jsonl";
    setenv("FTBRIDGE_TAP_D2XX_LIBRARY", D2XX_SIM_PATH, 1);
    setenv("FTBRIDGE_TAP_D2XX_FILE", recording, 1);
    simbench_reset();
    simbench_set("byte_rate", INFINITY);
    simbench_device devices[2];
    simbench_device_defaults(SIMBENCH_USB2, 1, &devices[0]);
    simbench_device_defaults(SIMBENCH_USB2, 2, &devices[1]);
    simbench_devices(SIMBENCH_USB2, devices, 2);
    direct = Load(D2XX_SIM_PATH);
    tapped = Load(D2XX_TAP_PATH);
    // Each path has a bridge of its own, so neither sees the other's bytes.
    if (direct.open(0, &direct.handle) != 0 || tapped.open(1, &tapped.handle) != 0) {
        std::fprintf(stderr, "cannot open the simulated bridges\n");
        return 1;
    }

    // A fixed number of iterations keeps the recording to a few megabytes.
    benchmark::RegisterBenchmark("register_read/direct", RegisterRead, &direct)->Iterations(2000);
    benchmark::RegisterBenchmark("register_read/tap", RegisterRead, &tapped)->Iterations(2000);
    benchmark::RegisterBenchmark("queue_poll/direct", QueuePoll, &direct)->Iterations(5000);
    benchmark::RegisterBenchmark("queue_poll/tap", QueuePoll, &tapped)->Iterations(5000);
    std::vector<char *> args(argv, argv + 1);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string warmup = "--benchmark_min_warmup_time=0.2";
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
    args.push_back(warmup.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    direct.close(direct.handle);
    tapped.close(tapped.handle);

    std::printf("\nmedian time per operation, through the tap / straight into the library, and "
                "what the tap adds to each driver call:\n");
    for (const char *name : {"register_read", "queue_poll"}) {
        double base = Median(collector.times[std::string(name) + "/direct"]);
        double tap = Median(collector.times[std::string(name) + "/tap"]);
        double calls = collector.callsPerOperation[std::string(name) + "/tap"];
        std::printf("  %-14s %8.2f us / %8.2f us = %5.2f   %.2f calls: +%.2f us a call\n", name,
                    tap / 1000, base / 1000, tap / base, calls, (tap - base) / 1000 / calls);
    }
    std::remove(recording);
    return 0;
}
