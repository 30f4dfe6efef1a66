// The .mexw64 plug-ins of every command (commands.tsv) as the bench's folder delivers them (built
// against the stand-ins ftd3xx_sim.dll/ftd2xx_sim.dll), loaded with LoadLibrary as a host loads
// them, beside the stand-ins and the forwarding libmex.dll/libmx.dll/libut.dll. Each must load, export its two entries and report its interface version;
// one session per family then runs through the exported entry points against the simulated bench.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "command_names.h"
#include "fake_host.h"
#include "simbench.h"

namespace {

using fakehost::Call;
using fakehost::Number;
using fakehost::Outcome;
using fakehost::Text;

using VersionQuery = void (*)(uint32_t *, uint32_t *);

// One loaded plug-in and its two exports. A null module means the load failed; a null function
// pointer beside a valid module means that export was not found. The module is never freed, so the
// pointers stay good until the process ends.
struct Plugin {
    HMODULE module = nullptr;
    fakehost::MexFunction entry = nullptr;
    VersionQuery version = nullptr;
};

// Reports no failure itself: the caller tests the members. Loading the same command again gives
// the module already in the process, so whatever a plug-in keeps between calls survives repeated
// Load calls.
Plugin Load(const std::string &command)
{
    Plugin plugin;
    std::string path = std::string(MEX_DIR) + "/" + command + ".mexw64";
    plugin.module = LoadLibraryA(path.c_str());
    if (plugin.module != nullptr) {
        // GetProcAddress returns a generic function pointer; the step through void * keeps
        // compilers from warning about a cast between unrelated function types.
        plugin.entry = reinterpret_cast<fakehost::MexFunction>(
            reinterpret_cast<void *>(GetProcAddress(plugin.module, "mexFunction")));
        plugin.version = reinterpret_cast<VersionQuery>(
            reinterpret_cast<void *>(GetProcAddress(plugin.module, "mexfilerequiredapiversion")));
    }
    return plugin;
}

const char *const kCommands[] = {FTBRIDGE_COMMAND_NAMES};

TEST(PluginDlls, EveryPluginLoadsAndReportsItsInterfaceVersion)
{
    for (const char *command : kCommands) {
        Plugin plugin = Load(command);
        // After a failed load no GetProcAddress call follows, so the error code printed here is
        // still the one LoadLibraryA left.
        ASSERT_NE(plugin.module, nullptr) << command << ": LoadLibrary error " << GetLastError();
        EXPECT_NE(plugin.entry, nullptr) << command;
        // Must stop the test where the check of entry need not: version is called just below,
        // entry is only compared with null.
        ASSERT_NE(plugin.version, nullptr) << command;
        uint32_t release = 0;
        uint32_t target = 0;
        plugin.version(&release, &target);
        EXPECT_EQ(release, 0x2022Bu) << command;
        EXPECT_EQ(target, 0x07300000u) << command;
        // A helper of the plug-in stays inside it.
        EXPECT_EQ(GetProcAddress(plugin.module, "OsWaitMicroseconds"), nullptr) << command;
    }
}

// Each command is a DLL of its own, so the handle that supopen returns has to be accepted by
// supput, supget and the rest. It travels between them as a double.
TEST(PluginDlls, Usb3SessionThroughThePlugins)
{
    simbench_reset();
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    Outcome opened = Call(Load("supopen").entry, 3, {Text("FTDI SuperSpeed-FIFO Bridge")});
    ASSERT_EQ(opened.Value(0), 1) << opened.console;
    double handle = opened.Value(1);
    // 4294967296 is 2^32. A handle above it cannot pass through a 32-bit integer unharmed, so the
    // calls below also show that all its bits are kept.
    EXPECT_GT(handle, 4294967296.0);

    // 0xBEEF has its top bit set: read back as a signed 16-bit number it would come out as -16657
    // instead of 48879.
    EXPECT_EQ(Call(Load("supput").entry, 1, {Number(handle), Number(7), Number(0xBEEF)}).Value(0),
              1);
    Outcome get = Call(Load("supget").entry, 2, {Number(handle), Number(7)});
    EXPECT_EQ(get.Value(0), 1);
    EXPECT_EQ(get.Value(1), 0xBEEF);

    // Both commands must return the same entries for the same request. 70000 does not fit in 16
    // bits; cut to 16 it would become 4464.
    for (const char *command : {"supfifo", "supflow"}) {
        Outcome fifo = Call(Load(command).entry, 5, {Number(handle), Number(70000), Number(600)});
        EXPECT_EQ(fifo.Value(0), 1) << command << ": " << fifo.console;
        std::vector<uint16_t> w0(600);
        // Null pointers leave out the columns this test does not compare. Output 0 is the status,
        // so the first column is output 1.
        simbench_pattern(70000, 0, w0.size(), w0.data(), nullptr, nullptr, nullptr);
        // The comparison covers the length too, and is exact because a double holds every 16-bit
        // value without rounding.
        EXPECT_EQ(fifo.outputs[1], std::vector<double>(w0.begin(), w0.end())) << command;
    }
    // First and last sample are both included: 0 to 1023 makes 1024 samples, while the bench's
    // pattern call takes a start and a count.
    Outcome block = Call(Load("supblock").entry, 2,
                         {Number(handle), Number(2), Number(0), Number(1023), Number(31)});
    EXPECT_EQ(block.Value(0), 1) << block.console;
    std::vector<uint16_t> samples(1024);
    simbench_block_pattern(2, 0, samples.size(), 31, samples.data());
    EXPECT_EQ(block.outputs[1], std::vector<double>(samples.begin(), samples.end()));

    Outcome closed = Call(Load("supshut").entry, 1, {Number(handle)});
    EXPECT_EQ(closed.Value(0), 1);
    EXPECT_EQ(closed.console, "Connection closed. \n");
}

TEST(PluginDlls, Usb2SessionThroughThePlugins)
{
    simbench_reset();
    Outcome opened = Call(Load("hipopen").entry, 3, {Text("Single RS232-HS"), Number(0)});
    ASSERT_EQ(opened.Value(0), 1) << opened.console;
    double handle = opened.Value(1);
    EXPECT_GT(handle, 4294967296.0);
    // Set only after the open, so hipopen itself runs with the rates that the reset left.
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    ASSERT_EQ(simbench_set("byte_rate", INFINITY), 0);

    EXPECT_EQ(Call(Load("hippins").entry, 1, {Number(handle), Number(0), Number(0)}).Value(0), 1);
    EXPECT_EQ(
        Call(Load("hipput").entry, 1, {Number(handle), Number(0x20), Number(0xBEEF)}).Value(0), 1);
    Outcome get = Call(Load("hipget").entry, 2, {Number(handle), Number(0x20)});
    EXPECT_EQ(get.Value(0), 1);
    EXPECT_EQ(get.Value(1), 0xBEEF);

    Outcome fifo = Call(Load("hipfifo").entry, 5, {Number(handle), Number(65539), Number(100)});
    EXPECT_EQ(fifo.Value(0), 1) << fifo.console;
    std::vector<uint16_t> w3(100);
    // Here the last column is checked, which is output 4. The set-up value 65539 would shrink to 3
    // if it were cut to 16 bits.
    simbench_pattern(65539, 0, w3.size(), nullptr, nullptr, nullptr, w3.data());
    EXPECT_EQ(fifo.outputs[4], std::vector<double>(w3.begin(), w3.end()));

    // Starting at 16 rather than 0 shows that the offset is honoured: 16 to 271 inclusive gives
    // 271 - 16 + 1 = 256 samples.
    Outcome block = Call(Load("hipblock").entry, 2,
                         {Number(handle), Number(1), Number(16), Number(271), Number(0xAB)});
    EXPECT_EQ(block.Value(0), 1) << block.console;
    std::vector<uint16_t> samples(256);
    simbench_block_pattern(1, 16, samples.size(), 0xAB, samples.data());
    EXPECT_EQ(block.outputs[1], std::vector<double>(samples.begin(), samples.end()));

    EXPECT_EQ(Call(Load("hipshut").entry, 1, {Number(handle)}).Value(0), 1);
}

// The list, the open by index and the handle check of each family, through the exported entry
// points: the list's struct array (serial numbers and Descriptions in the driver's order), the
// bridge opened at index 1, the handle held until it is closed.
TEST(PluginDlls, ListOpenByIndexAndHandleCheckThroughThePlugins)
{
    struct Family {
        const char *list, *open, *holds, *shut;
        int family;
    };
    for (const Family &f :
         {Family{"suplist", "supopenindex", "supholds", "supshut", SIMBENCH_USB3},
          Family{"hiplist", "hipopenindex", "hipholds", "hipshut", SIMBENCH_USB2}}) {
        simbench_reset();
        simbench_device devices[2];
        for (size_t k = 0; k < 2; ++k) {
            simbench_device_defaults(f.family, k + 1, &devices[k]);
        }
        ASSERT_EQ(simbench_devices(f.family, devices, 2), 0) << f.list;
        Outcome listed = Call(Load(f.list).entry, 2, {});
        EXPECT_EQ(listed.Value(0), 1) << f.list << listed.console;
        EXPECT_EQ(listed.console, "") << f.list;
        ASSERT_EQ(listed.elements.at(1), 2u) << f.list;
        // The expected text runs element by element and stops after the second serial number. Only
        // that much of the result is compared, so the second Description is not checked here.
        std::string serials = std::string("SerialNumber=") + devices[0].serial_number + ";" +
                              "Description=" + devices[0].description + ";" +
                              "SerialNumber=" + devices[1].serial_number + ";";
        EXPECT_EQ(listed.texts[1].substr(0, serials.size()), serials) << f.list;
        // The index counts from 0, so with two devices 1 is the last valid one.
        Outcome opened = Call(Load(f.open).entry, 3, {Number(1)});
        ASSERT_EQ(opened.Value(0), 1) << f.open << opened.console;
        double handle = opened.Value(1);
        Outcome held = Call(Load(f.holds).entry, 2, {Number(handle)});
        EXPECT_EQ(held.Value(0), 1) << f.holds;
        EXPECT_EQ(held.Value(1), 1) << f.holds;
        EXPECT_EQ(Call(Load(f.shut).entry, 1, {Number(handle)}).Value(0), 1) << f.shut;
        // The handle is now just an old number; the query must answer 0 for it.
        EXPECT_EQ(Call(Load(f.holds).entry, 2, {Number(handle)}).Value(1), 0) << f.holds;
    }
}

// supstream's worker thread under Windows: a stream to memory and one to a file run to their
// count beside the host's thread, every entry in order; the plug-in is locked while a stream runs
// and let go after, and the host's exit stops a stream that still runs, its file closed.
TEST(PluginDlls, Usb3StreamsThroughThePlugin)
{
    simbench_reset();
    ASSERT_EQ(simbench_set("fill_rate", 4e6), 0);
    fakehost::MexFunction stream = Load("supstream").entry;
    Outcome opened = Call(Load("supopen").entry, 3, {Text("FTDI SuperSpeed-FIFO Bridge")});
    ASSERT_EQ(opened.Value(0), 1) << opened.console;
    double handle = opened.Value(1);
    auto waitForEnd = [&](double id) {
        Outcome status;
        auto started = std::chrono::steady_clock::now();
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            status = Call(stream, 1, {Text("status"), Number(id)});
        } while (status.structs.at(0).numbers["running"] != 0 &&
                 std::chrono::steady_clock::now() - started < std::chrono::seconds(20));
        return status;
    };

    const double count = 3 * 131072 + 5;
    Outcome started =
        Call(stream, 2, {Text("start"), Number(handle), Number(70000), Number(count), Text("")});
    ASSERT_EQ(started.Value(0), 1) << started.console;
    EXPECT_TRUE(fakehost::Locked());
    Outcome status = waitForEnd(started.Value(1));
    EXPECT_EQ(status.structs.at(0).texts["ended"], "count") << status.console;
    EXPECT_EQ(status.structs.at(0).numbers["entries"], count);
    Outcome read = Call(stream, 5, {Text("read"), Number(started.Value(1)), Number(INFINITY)});
    ASSERT_EQ(read.Value(0), 1) << read.console;
    std::vector<uint16_t> w0(static_cast<size_t>(count)), w3(w0.size());
    simbench_pattern(70000, 0, w0.size(), w0.data(), nullptr, nullptr, w3.data());
    EXPECT_EQ(read.outputs[1], std::vector<double>(w0.begin(), w0.end()));
    EXPECT_EQ(read.outputs[4], std::vector<double>(w3.begin(), w3.end()));
    Outcome stopped = Call(stream, 1, {Text("stop"), Number(started.Value(1))});
    EXPECT_EQ(stopped.structs.at(0).texts["ended"], "count");
    EXPECT_FALSE(fakehost::Locked());

    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof folder, folder), 0u);
    std::string file = std::string(folder) + "ftbridge_stream_test.u16";
    std::remove(file.c_str());
    std::remove((file + ".json").c_str());
    started = Call(stream, 2,
                   {Text("start"), Number(handle), Number(70000), Number(INFINITY), Text(file)});
    ASSERT_EQ(started.Value(0), 1) << started.console << started.errorId;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fakehost::RunAtExit();
    FILE *data = std::fopen(file.c_str(), "rb");
    ASSERT_NE(data, nullptr);
    std::vector<uint16_t> words(4 * 200000);
    size_t got = std::fread(words.data(), 8, 200000, data);
    std::fclose(data);
    EXPECT_EQ(got, 200000u) << "the stream had not written 0.3 s of entries";
    std::vector<uint16_t> expected(got);
    simbench_pattern(70000, 0, got, nullptr, expected.data(), nullptr, nullptr);
    for (size_t i = 0; i < got; ++i) {
        ASSERT_EQ(words[4 * i + 1], expected[i]) << "entry " << i;
    }
    FILE *side = std::fopen((file + ".json").c_str(), "rb");
    ASSERT_NE(side, nullptr);
    char text[2048] = {};
    std::fread(text, 1, sizeof text - 1, side);
    std::fclose(side);
    EXPECT_NE(std::string(text).find("\"ended\": \"stopped\""), std::string::npos) << text;
    std::remove(file.c_str());
    std::remove((file + ".json").c_str());
    EXPECT_EQ(Call(Load("supshut").entry, 1, {Number(handle)}).Value(0), 1);
}

// Ctrl-C in MATLAB on Windows: the plug-ins ask libut's utIsInterruptPending (here the stand-in
// libut.dll, forwarding to the fake host). A device that never reaches the level supfifo waits
// for keeps the wait going through several register reads; the interrupt then ends it at the
// next query, with the console line and ok = 0, and the bridge still answers afterwards.
TEST(PluginDlls, AnInterruptEndsSupfifosLevelWait)
{
    simbench_reset();
    ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    ASSERT_EQ(simbench_set("level_cap", 10), 0);
    Outcome opened = Call(Load("supopen").entry, 3, {Text("FTDI SuperSpeed-FIFO Bridge")});
    ASSERT_EQ(opened.Value(0), 1) << opened.console;
    double handle = opened.Value(1);

    fakehost::InterruptPendingAfter(5);
    Outcome fifo = Call(Load("supfifo").entry, 5, {Number(handle), Number(70000), Number(1000)});
    long queries = fakehost::InterruptQueries();
    fakehost::InterruptPendingAfter(-1);
    EXPECT_EQ(fifo.Value(0), 0);
    EXPECT_NE(fifo.console.find("supfifo: interrupted by the user (Ctrl-C)!"), std::string::npos)
        << fifo.console;
    EXPECT_EQ(fifo.console.find("Timeout"), std::string::npos) << fifo.console;
    // Five answers of no kept the wait going; the first yes ended it.
    EXPECT_GE(queries, 6);

    Outcome get = Call(Load("supget").entry, 2, {Number(handle), Number(0)});
    EXPECT_EQ(get.Value(0), 1) << get.console;
    EXPECT_EQ(Call(Load("supshut").entry, 1, {Number(handle)}).Value(0), 1);
}

}  // namespace
