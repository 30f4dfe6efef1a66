// The USB 3 commands, built from their real sources, run through the fake host against the
// simulated bench's stand-in D3XX library: each command's main paths and a failure path, checked
// on the host side (outputs, console) and on the device side (registers, wire bytes). The same
// program runs on Linux and, cross-built, under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "argument_counts.h"
#include "d3xx_api.h"
#include "failure_rows.h"
#include "fake_host.h"
#include "list_commands.h"
#include "simbench.h"

// Each command's entry point, renamed at build time so they share one program.
extern "C" {
void mexFunction_supopen(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supshut(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supget(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supput(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supfifo(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supflow(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supblock(int, mxArray *[], int, const mxArray *[]);
void mexFunction_suplist(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supopenindex(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supholds(int, mxArray *[], int, const mxArray *[]);
void mexFunction_supstream(int, mxArray *[], int, const mxArray *[]);
}

namespace {

using fakehost::Call;
using fakehost::Number;
using fakehost::Outcome;
using fakehost::StructOutput;
using fakehost::Text;

const char kBridge[] = "FTDI SuperSpeed-FIFO Bridge";

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::vector<double> Pattern(uint32_t setup, uint32_t count, int word)
{
    std::vector<uint16_t> w[4];
    for (auto &row : w) {
        row.assign(count, 0);
    }
    simbench_pattern(setup, 0, count, w[0].data(), w[1].data(), w[2].data(), w[3].data());
    return std::vector<double>(w[word].begin(), w[word].end());
}

class Usb3Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        simbench_reset();
        ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
    }

    // Opens the bench's bridge and clears the transcript; the handle as the host holds it.
    double Open()
    {
        Outcome opened = Call(mexFunction_supopen, 3, {Text(kBridge)});
        EXPECT_EQ(opened.Value(0), 1) << opened.console;
        simbench_clear_transcript();
        return opened.Value(1);
    }

    std::vector<uint8_t> Wire()
    {
        std::vector<uint8_t> bytes(simbench_wire(SIMBENCH_USB3, nullptr, 0));
        simbench_wire(SIMBENCH_USB3, bytes.data(), bytes.size());
        return bytes;
    }
};

// The handle travels as a double holding all 64 bits of the driver's handle (well above 2^32 on
// the bench), and supshut closes exactly that handle.
TEST_F(Usb3Commands, OpenByDescriptionAndClose)
{
    Outcome opened = Call(mexFunction_supopen, 3, {Text(kBridge)});
    EXPECT_EQ(opened.Value(0), 1);
    double base = 0;
    ASSERT_EQ(simbench_get("usb3_handle_base", &base), 0);
    EXPECT_EQ(opened.Value(1), base);
    EXPECT_GT(opened.Value(1), 4294967296.0);
    EXPECT_EQ(opened.texts[2], kBridge);
    EXPECT_TRUE(Contains(opened.console, "\t     --> Device recognized!\n"));
    EXPECT_TRUE(Contains(opened.console, "Connected!\n"));
    EXPECT_TRUE(opened.unreleasedMemory.empty());

    Outcome closed = Call(mexFunction_supshut, 1, {Number(opened.Value(1))});
    EXPECT_EQ(closed.Value(0), 1);
    EXPECT_EQ(closed.console, "Connection closed. \n");

    // Closing it again: the driver refuses the stale handle, reported with ok 0.
    Outcome again = Call(mexFunction_supshut, 1, {Number(opened.Value(1))});
    EXPECT_EQ(again.Value(0), 0);
    EXPECT_EQ(again.console, "Close failed! \n\t ftStatus : 1 \n");
}

// No description matches: the user's answer at the prompt chooses; 0 opens nothing.
TEST_F(Usb3Commands, OpenByAnswerAtThePrompt)
{
    fakehost::AnswerPrompts({1});
    Outcome chosen = Call(mexFunction_supopen, 3, {Text("no such bridge")});
    EXPECT_EQ(chosen.Value(0), 1);
    EXPECT_EQ(chosen.texts[2], kBridge);
    EXPECT_EQ(chosen.prompts.size(), 1u);
    EXPECT_EQ(chosen.unreleasedArrays, 0u) << "prompt or answer left to the host";
    ASSERT_EQ(Call(mexFunction_supshut, 1, {Number(chosen.Value(1))}).Value(0), 1);

    fakehost::AnswerPrompts({0});
    Outcome none = Call(mexFunction_supopen, 3, {Text("no such bridge")});
    EXPECT_EQ(none.Value(0), 0);
    EXPECT_EQ(none.Value(1), 0);
    EXPECT_EQ(none.texts[2], "<none>");
}

// A wrong argument count is a host error before anything reaches the driver.
TEST_F(Usb3Commands, ArgumentCountErrors)
{
    const ArgumentCountCase cases[] = {
        {"supopen", mexFunction_supopen, 3, 0, "MATLAB:yprime:invalidNumInputs"},
        {"supshut", mexFunction_supshut, 2, 1, "MATLAB:yprime:maxlhs"},
        {"supget", mexFunction_supget, 1, 2, "MATLAB:yprime:invalidNumOutputs"},
        {"supput", mexFunction_supput, 1, 2, "MATLAB:yprime:invalidNumInputs"},
        {"supfifo", mexFunction_supfifo, 5, 2, "MATLAB:yprime:invalidNumInputs"},
        {"supflow", mexFunction_supflow, 4, 3, "MATLAB:yprime:invalidNumOutputs"},
        {"supblock", mexFunction_supblock, 2, 4, "MATLAB:yprime:invalidNumInputs"},
    };
    ExpectArgumentCountErrors(cases);
    EXPECT_EQ(simbench_transcript_count(SIMBENCH_USB3), 0u);
}

// A register written with supput reaches the device, supget reads it back; a failed pipe call
// gives ok 0, value 0 and the link's lines.
TEST_F(Usb3Commands, RegisterWriteAndRead)
{
    double handle = Open();
    Outcome put = Call(mexFunction_supput, 1, {Number(handle), Number(5), Number(0x1234)});
    EXPECT_EQ(put.Value(0), 1);
    EXPECT_EQ(put.console, "");
    uint16_t onDevice = 0;
    ASSERT_EQ(simbench_register_get(SIMBENCH_USB3, 1, 5, &onDevice), 0);
    EXPECT_EQ(onDevice, 0x1234);
    // The worked write frame of 0x1234 to register 5: 57 00 05 00 34 12, then its check word.
    std::vector<uint8_t> wire = Wire();
    ASSERT_EQ(wire.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 6),
              (std::vector<uint8_t>{0x57, 0x00, 0x05, 0x00, 0x34, 0x12}));

    Outcome get = Call(mexFunction_supget, 2, {Number(handle), Number(5)});
    EXPECT_EQ(get.Value(0), 1);
    EXPECT_EQ(get.Value(1), 0x1234);

    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_ReadPipe", 1, 4, 0), 0);
    Outcome failed = Call(mexFunction_supget, 2, {Number(handle), Number(5)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_ReadPipe"), 1u);
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.Value(1), 0);
    EXPECT_EQ(failed.console, "FT_ReadPipe failed: \nftStatus = 4\n"
                              "   ---- Transfer ERROR in supget during ReadUSB! ----\n");

    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_WritePipe", 1, 4, 0), 0);
    Outcome refused = Call(mexFunction_supput, 1, {Number(handle), Number(5), Number(1)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_WritePipe"), 1u);
    EXPECT_EQ(refused.Value(0), 0);
    EXPECT_TRUE(Contains(refused.console, "Transmission ERROR in supget during WriteUSB!"));
}

// supfifo for counts inside its fixed buffer and beyond it: the four rows are the device's
// entries; a FIFO checksum that disagrees gives ok 0 and zero rows.
TEST_F(Usb3Commands, FifoAcquisition)
{
    double handle = Open();
    for (uint32_t count : {1u, 512u, 513u, 2048u}) {
        Outcome fifo = Call(mexFunction_supfifo, 5, {Number(handle), Number(70000), Number(count)});
        EXPECT_EQ(fifo.Value(0), 1) << count << ": " << fifo.console;
        for (int word = 0; word < 4; ++word) {
            EXPECT_EQ(fifo.outputs[1 + word], Pattern(70000, count, word))
                << count << " word " << word;
        }
        uint16_t counted = 0;
        ASSERT_EQ(simbench_register_get(SIMBENCH_USB3, 1, 619, &counted), 0);
        EXPECT_EQ(counted, count);
    }

    ASSERT_EQ(simbench_set("checksum_error", 1), 0);
    Outcome bad = Call(mexFunction_supfifo, 5, {Number(handle), Number(70000), Number(16)});
    EXPECT_EQ(bad.Value(0), 0);
    EXPECT_EQ(bad.outputs[1], std::vector<double>(16, 0.0));
    EXPECT_TRUE(Contains(bad.console, "   ---- FIFO CRC ERROR in supfifo during ReadFifo! ----\n"));
}

// supflow streams the entries through one overlapped read; a transfer that ends in a driver
// failure gives ok 0.
TEST_F(Usb3Commands, StreamAcquisition)
{
    double handle = Open();
    Outcome flow = Call(mexFunction_supflow, 5, {Number(handle), Number(3932160), Number(1000)});
    EXPECT_EQ(flow.Value(0), 1) << flow.console;
    for (int word = 0; word < 4; ++word) {
        EXPECT_EQ(flow.outputs[1 + word], Pattern(3932160, 1000, word)) << "word " << word;
    }

    ASSERT_EQ(simbench_set("pending_polls", 2), 0);
    ASSERT_EQ(simbench_fault(SIMBENCH_USB3, "FT_GetOverlappedResult", 1, 4, 0), 0);
    Outcome failed = Call(mexFunction_supflow, 5, {Number(handle), Number(3932160), Number(10)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB3, "FT_GetOverlappedResult"), 1u);
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.outputs[4], std::vector<double>(10, 0.0));
    EXPECT_TRUE(
        Contains(failed.console, "   ---- Transfer ERROR in supflow during ReadFifo! ----\n"));
}

// supblock returns the window's samples; a block request the device does not acknowledge gives
// ok 0 and a zero row.
TEST_F(Usb3Commands, BlockAcquisition)
{
    double handle = Open();
    Outcome block = Call(mexFunction_supblock, 2,
                         {Number(handle), Number(2), Number(0), Number(2047), Number(31)});
    EXPECT_EQ(block.Value(0), 1) << block.console;
    std::vector<uint16_t> samples(2048);
    simbench_block_pattern(2, 0, samples.size(), 31, samples.data());
    EXPECT_EQ(block.outputs[1], std::vector<double>(samples.begin(), samples.end()));

    ASSERT_EQ(simbench_set("block_ack", 0x1234), 0);
    Outcome refused = Call(mexFunction_supblock, 2,
                           {Number(handle), Number(2), Number(0), Number(15), Number(31)});
    EXPECT_EQ(refused.Value(0), 0);
    EXPECT_EQ(refused.outputs[1], std::vector<double>(16, 0.0));
    EXPECT_TRUE(
        Contains(refused.console, "   ---- CRC ERROR in supget during FT_ReadPipe! ----\n"));
}

// Every way an acquisition fails after its rows exist: a refused set-up write or request, a level
// read, the block or the stream failing, a short block, a checksum or acknowledge that disagrees.
// Counts above the fixed stack buffers (512 entries, 2048 samples) take the host's memory instead.
// Driver calls are counted from the call on: supfifo writes four set-up registers (a pipe write
// and read each), reads register 0 once (the FIFO fills at once), then the block.
TEST_F(Usb3Commands, EveryFailureReturnsZeroRows)
{
    // clang-format off
    const FailureCase cases[] = {
        {"supfifo: set-up write refused",    mexFunction_supfifo,  5, {70000, 600},
         kDriverFault,  "FT_WritePipe",           3, 0,       600},
        {"supfifo: level read fails",        mexFunction_supfifo,  5, {70000, 16},
         kDriverFault,  "FT_ReadPipe",            5, 0,       16},
        {"supfifo: block read fails",        mexFunction_supfifo,  5, {70000, 600},
         kDriverFault,  "FT_ReadPipe",            6, 0,       600},
        {"supfifo: short block",             mexFunction_supfifo,  5, {70000, 600},
         kShortRead,    "",                       6, 8 * 599, 600},
        {"supfifo: checksums differ",        mexFunction_supfifo,  5, {70000, 16},
         kBenchSetting, "checksum_error",         0, 1,       16},
        {"supflow: set-up write refused",    mexFunction_supflow,  5, {3932160, 1000},
         kDriverFault,  "FT_WritePipe",           1, 0,       1000},
        {"supflow: stream fails",            mexFunction_supflow,  5, {3932160, 1000},
         kDriverFault,  "FT_GetOverlappedResult", 1, 0,       1000},
        {"supblock: request not acknowledged", mexFunction_supblock, 2, {2, 0, 4095, 31},
         kBenchSetting, "block_ack",              0, 0x1234,  4096},
        {"supblock: level read fails",       mexFunction_supblock, 2, {2, 0, 15, 31},
         kDriverFault,  "FT_ReadPipe",            2, 0,       16},
        {"supblock: block read fails",       mexFunction_supblock, 2, {2, 0, 4095, 31},
         kDriverFault,  "FT_ReadPipe",            3, 0,       4096},
    };
    // clang-format on
    ExpectZeroRowsOnFailure(SIMBENCH_USB3, cases, [this] {
        SetUp();
        return Open();
    });
}

// The list, the open by index and the handle check release what they take, on every path.
TEST_F(Usb3Commands, ListCommandsReleaseWhatTheyTake)
{
    ExpectListCommandsReleaseWhatTheyTake({SIMBENCH_USB3, mexFunction_suplist,
                                           mexFunction_supopenindex, mexFunction_supholds,
                                           mexFunction_supshut});
}

// supstream through the fake host: the outputs of every verb, the plug-in's lock while a stream
// runs, and no host memory left behind on any path (a start refused at each step, a read of a
// stream to a file, a read with n < 0, the status and stop structs).
class SupstreamCommand : public Usb3Commands {
protected:
    Outcome Stream(std::vector<mxArray *> inputs, int nlhs)
    {
        Outcome outcome = Call(mexFunction_supstream, nlhs, std::move(inputs));
        EXPECT_TRUE(outcome.unreleasedMemory.empty()) << outcome.console;
        EXPECT_EQ(outcome.unreleasedArrays, 0u) << outcome.console;
        EXPECT_EQ(outcome.errorId, "") << outcome.console;
        return outcome;
    }

    StructOutput Status(const char *verb, double id)
    {
        Outcome outcome = Stream({Text(verb), Number(id)}, 1);
        EXPECT_EQ(outcome.structs.size(), 1u);
        return outcome.structs.empty() ? StructOutput{} : outcome.structs[0];
    }

    StructOutput AwaitEnd(double id)
    {
        StructOutput status = Status("status", id);
        for (int i = 0; i < 5000 && status.numbers["running"] != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            status = Status("status", id);
        }
        return status;
    }
};

TEST_F(SupstreamCommand, MemoryStreamOutputsAndLock)
{
    double handle = Open();
    const uint32_t count = 3 * 131072 + 5;
    Outcome started =
        Stream({Text("start"), Number(handle), Number(70000), Number(count), Text("")}, 2);
    ASSERT_EQ(started.Value(0), 1) << started.console;
    double id = started.Value(1);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(fakehost::Locked());
#ifdef __GLIBC__
    // Rows of up to 32 MiB come from the heap, not as fresh pages (glibc counts its mmap blocks).
    int mapped = mallinfo2().hblks;
    // (volatile: a block that is never used may be left out altogether)
    volatile char *row = static_cast<volatile char *>(std::malloc(31u << 20));
    ASSERT_NE(row, nullptr);
    row[0] = 1;
    EXPECT_EQ(mallinfo2().hblks, mapped) << "a 31 MiB row was mapped afresh";
    std::free(const_cast<char *>(row));
#endif
    StructOutput ended = AwaitEnd(id);
    EXPECT_EQ(ended.numbers["running"], 0);
    EXPECT_EQ(ended.numbers["entries"], count);
    EXPECT_EQ(ended.numbers["bytes"], 8.0 * count);
    EXPECT_EQ(ended.numbers["lost"], 0);
    EXPECT_EQ(ended.texts["ended"], "count");
    EXPECT_EQ(ended.texts["file"], "");
    EXPECT_FALSE(fakehost::Locked()) << "let go once no stream runs";

    // Five outputs, then six with the position of the first; the rows are uint16 and every
    // element is written (the fake host fills uninitialised rows with 0xA5A5).
    Outcome five = Stream({Text("read"), Number(id), Number(1000)}, 5);
    EXPECT_EQ(five.Value(0), 1);
    ASSERT_EQ(five.classes.size(), 5u);
    for (int word = 0; word < 4; ++word) {
        EXPECT_EQ(five.classes[1 + word], mxUINT16_CLASS);
        EXPECT_EQ(five.outputs[1 + word], Pattern(70000, 1000, word)) << word;
    }
    Outcome six = Stream({Text("read"), Number(id), Number(INFINITY)}, 6);
    EXPECT_EQ(six.Value(0), 1);
    EXPECT_EQ(six.Value(5), 1000);
    EXPECT_EQ(six.outputs[1].size(), count - 1000u);
    EXPECT_EQ(six.outputs[4].back(), Pattern(70000, count, 3).back());
    Outcome none = Stream({Text("read"), Number(id), Number(5)}, 6);
    EXPECT_EQ(none.Value(0), 1);
    EXPECT_EQ(none.elements[1], 0u);
    EXPECT_EQ(none.Value(5), count);

    Outcome negative = Stream({Text("read"), Number(id), Number(-1)}, 6);
    EXPECT_EQ(negative.Value(0), 0);
    EXPECT_EQ(negative.console,
              "   ---- supstream: the number of entries to read is negative! ----\n");
    StructOutput stopped = Status("stop", id);
    EXPECT_EQ(stopped.texts["ended"], "count");

    Outcome wrongCount = Call(mexFunction_supstream, 4, {Text("read"), Number(id), Number(1)});
    EXPECT_EQ(wrongCount.errorId, "MATLAB:yprime:invalidNumOutputs");
}

TEST_F(SupstreamCommand, FileStreamAndItsSideFile)
{
    double handle = Open();
    std::string file = ::testing::TempDir() + "supstream_unit.u16";
    std::remove(file.c_str());
    std::remove((file + ".json").c_str());
    Outcome started =
        Stream({Text("start"), Number(handle), Number(5), Number(1000), Text(file)}, 2);
    ASSERT_EQ(started.Value(0), 1) << started.console;
    StructOutput ended = AwaitEnd(started.Value(1));
    EXPECT_EQ(ended.texts["ended"], "count");
    EXPECT_EQ(ended.texts["file"], file);
    Outcome read = Stream({Text("read"), Number(started.Value(1)), Number(10)}, 6);
    EXPECT_EQ(read.Value(0), 0);
    EXPECT_EQ(read.elements[1], 0u);
    EXPECT_TRUE(Contains(read.console, "read it with supload"));
    std::string json;
    {
        // Closed again before the files are removed (Windows keeps an open file).
        std::ifstream data(file, std::ios::binary | std::ios::ate);
        EXPECT_EQ(static_cast<long long>(data.tellg()), 8000);
        std::ifstream side(file + ".json");
        json.assign(std::istreambuf_iterator<char>(side), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(Contains(json, "\"entries\": 1000")) << json;
    EXPECT_TRUE(Contains(json, "\"serial_number\": \"SIM30001\"")) << json;

    // The same names again: refused, the files left as they are.
    Outcome again = Stream({Text("start"), Number(handle), Number(5), Number(10), Text(file)}, 2);
    EXPECT_EQ(again.Value(0), 0);
    EXPECT_TRUE(Contains(again.console, "exists; give a new file name")) << again.console;
    std::remove(file.c_str());
    Outcome sideOnly =
        Stream({Text("start"), Number(handle), Number(5), Number(10), Text(file)}, 2);
    EXPECT_EQ(sideOnly.Value(0), 0);
    EXPECT_TRUE(Contains(sideOnly.console, ".json exists; give a new file name"))
        << sideOnly.console;
    std::remove((file + ".json").c_str());
}

// The call that queues a stream's read, and which of its calls is the first read queued: on
// Windows FT_ReadPipe with an overlapped record (after the set-up's three answers), elsewhere
// FT_ReadPipeAsync.
#if FT3_WINDOWS_FORM
const char *const kQueuedRead = "FT_ReadPipe";
const uint64_t kFirstQueuedRead = 4;
#else
const char *const kQueuedRead = "FT_ReadPipeAsync";
const uint64_t kFirstQueuedRead = 1;
#endif

// Each step of the start that can fail: ok 0, id 0, the line, no memory or lock left, and the
// bridge streams again afterwards.
TEST_F(SupstreamCommand, RefusedStartsLeaveNothing)
{
    double handle = Open();
    struct Case {
        const char *name;
        double count;
        const char *fault;
        uint64_t k;
        const char *line;
    };
    const Case cases[] = {
        {"count 0", 0, nullptr, 0, "the entry count must be 1 to 2^53 or Inf"},
        {"count 2^53 + 2", 9007199254740994.0, nullptr, 0, "the entry count must be 1 to 2^53"},
        {"records refused", 10, "FT_InitializeOverlapped", 1, "FT_InitializeOverlapped Failed!"},
        {"set-up write refused", 10, "FT_WritePipe", 1,
         "Transmission ERROR in supstream during WriteUSB!"},
        {"stream request refused", 10, "FT_WritePipe", 4, "SetStream failed!"},
        {"first read refused", 10, kQueuedRead, kFirstQueuedRead,
         "the driver refused the stream's reads!"},
    };
    for (const Case &c : cases) {
        simbench_clear_faults();
        if (c.fault != nullptr) {
            ASSERT_EQ(simbench_fault(SIMBENCH_USB3, c.fault, c.k, 4, 0), 0);
        }
        Outcome refused =
            Stream({Text("start"), Number(handle), Number(1), Number(c.count), Text("")}, 2);
        EXPECT_EQ(refused.Value(0), 0) << c.name;
        EXPECT_EQ(refused.Value(1), 0) << c.name;
        EXPECT_TRUE(Contains(refused.console, c.line)) << c.name << ": " << refused.console;
        if (c.fault != nullptr) {
            EXPECT_EQ(simbench_fired(SIMBENCH_USB3, c.fault), 1u) << c.name;
        }
        EXPECT_FALSE(fakehost::Locked()) << c.name;
    }
    simbench_clear_faults();
    Outcome started = Stream({Text("start"), Number(handle), Number(1), Number(10), Text("")}, 2);
    EXPECT_EQ(started.Value(0), 1) << started.console;
    EXPECT_EQ(AwaitEnd(started.Value(1)).texts["ended"], "count");
}

// A second start on a streaming handle is refused; the host's exit stops the running stream.
TEST_F(SupstreamCommand, OneStreamPerBridgeAndTheHostsExit)
{
    ASSERT_EQ(simbench_set("fill_rate", 1e5), 0);
    double handle = Open();
    Outcome first =
        Stream({Text("start"), Number(handle), Number(1), Number(INFINITY), Text("")}, 2);
    ASSERT_EQ(first.Value(0), 1);
    Outcome second = Stream({Text("start"), Number(handle), Number(1), Number(10), Text("")}, 2);
    EXPECT_EQ(second.Value(0), 0);
    EXPECT_EQ(second.console, "   ---- supstream: stream " +
                                  std::to_string(static_cast<long long>(first.Value(1))) +
                                  " runs on this bridge; stop it first! ----\n");
    EXPECT_EQ(Status("status", first.Value(1)).numbers["running"], 1);
    EXPECT_TRUE(fakehost::Locked());
    fakehost::RunAtExit();
    EXPECT_EQ(Status("status", first.Value(1)).texts["ended"], "stopped");
}

}  // namespace
