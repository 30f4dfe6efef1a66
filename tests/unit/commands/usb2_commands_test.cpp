// The seven USB 2 commands, built from their real sources, run through the fake host against the
// simulated bench's stand-in D2XX library: each command's main paths and a failure path, checked
// on the host side (outputs, console) and on the device side (registers, bridge set-up, wire
// lines). The same program runs on Linux and, cross-built, under wine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "argument_counts.h"
#include "failure_rows.h"
#include "fake_host.h"
#include "simbench.h"

// Each command's entry point, renamed at build time so the seven share one program.
extern "C" {
void mexFunction_hipopen(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hipshut(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hippins(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hipget(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hipput(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hipfifo(int, mxArray *[], int, const mxArray *[]);
void mexFunction_hipblock(int, mxArray *[], int, const mxArray *[]);
}

namespace {

using fakehost::Call;
using fakehost::Number;
using fakehost::Outcome;
using fakehost::Text;

const char kBridge[] = "Single RS232-HS";

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class Usb2Commands : public ::testing::Test {
protected:
    void SetUp() override { simbench_reset(); }

    // Opens the bench's bridge, makes its bulk bytes arrive without delay, clears the transcript.
    double Open()
    {
        Outcome opened = Call(mexFunction_hipopen, 3, {Text(kBridge), Number(0)});
        EXPECT_EQ(opened.Value(0), 1) << opened.console;
        EXPECT_EQ(simbench_set("fill_rate", INFINITY), 0);
        EXPECT_EQ(simbench_set("byte_rate", INFINITY), 0);
        simbench_clear_transcript();
        return opened.Value(1);
    }

    std::string WireText()
    {
        std::vector<uint8_t> bytes(simbench_wire(SIMBENCH_USB2, nullptr, 0));
        simbench_wire(SIMBENCH_USB2, bytes.data(), bytes.size());
        return std::string(bytes.begin(), bytes.end());
    }
};

// hipopen recognises the bridge, opens it and configures it; the handle keeps all 64 bits.
TEST_F(Usb2Commands, OpenConfigureAndClose)
{
    Outcome opened = Call(mexFunction_hipopen, 3, {Text(kBridge), Number(0)});
    EXPECT_EQ(opened.Value(0), 1) << opened.console;
    double base = 0;
    ASSERT_EQ(simbench_get("usb2_handle_base", &base), 0);
    EXPECT_EQ(opened.Value(1), base);
    EXPECT_GT(opened.Value(1), 4294967296.0);
    EXPECT_EQ(opened.texts[2], kBridge);
    EXPECT_TRUE(Contains(opened.console, "Connected!\n"));
    simbench_bridge_config bridge{};
    ASSERT_EQ(simbench_bridge(1, &bridge), 0);
    EXPECT_EQ(bridge.latency, 2u);
    EXPECT_EQ(bridge.baud, 230400u);
    EXPECT_EQ(bridge.word_length, 8u);
    EXPECT_EQ(bridge.stop_bits, 0u);
    EXPECT_EQ(bridge.parity, 0u);

    Outcome closed = Call(mexFunction_hipshut, 1, {Number(opened.Value(1))});
    EXPECT_EQ(closed.Value(0), 1);
    EXPECT_EQ(closed.console, "Connection closed. \n");
    Outcome again = Call(mexFunction_hipshut, 1, {Number(opened.Value(1))});
    EXPECT_EQ(again.Value(0), 0);
    EXPECT_EQ(again.console, "Close failed! \n\t ftStatus : 1 \n");
}

// No match: with ask 0 nothing is asked and nothing opened; with ask 1 the answer chooses.
TEST_F(Usb2Commands, OpenWithoutAMatch)
{
    Outcome skipped = Call(mexFunction_hipopen, 3, {Text("no such bridge"), Number(0)});
    EXPECT_EQ(skipped.Value(0), 0);
    EXPECT_EQ(skipped.Value(1), 0);
    EXPECT_EQ(skipped.texts[2], "<none>");
    EXPECT_TRUE(Contains(skipped.console, "User input is skipped.\n"));
    EXPECT_TRUE(skipped.prompts.empty());

    fakehost::AnswerPrompts({1});
    Outcome chosen = Call(mexFunction_hipopen, 3, {Text("no such bridge"), Number(1)});
    EXPECT_EQ(chosen.Value(0), 1);
    EXPECT_EQ(chosen.prompts.size(), 1u);
    EXPECT_EQ(chosen.unreleasedArrays, 0u) << "prompt or answer left to the host";
}

TEST_F(Usb2Commands, ArgumentCountErrors)
{
    const ArgumentCountCase cases[] = {
        {"hipopen", mexFunction_hipopen, 3, 1, "MATLAB:yprime:invalidNumInputs"},
        {"hipshut", mexFunction_hipshut, 2, 1, "MATLAB:yprime:maxlhs"},
        {"hippins", mexFunction_hippins, 1, 2, "MATLAB:yprime:invalidNumInputs"},
        {"hipget", mexFunction_hipget, 1, 2, "MATLAB:yprime:invalidNumOutputs"},
        {"hipput", mexFunction_hipput, 1, 4, "MATLAB:yprime:invalidNumInputs"},
        {"hipfifo", mexFunction_hipfifo, 4, 3, "MATLAB:yprime:invalidNumOutputs"},
        {"hipblock", mexFunction_hipblock, 2, 3, "MATLAB:yprime:invalidNumInputs"},
    };
    ExpectArgumentCountErrors(cases);
    EXPECT_EQ(simbench_transcript_count(SIMBENCH_USB2), 0u);
}

TEST_F(Usb2Commands, BitMode)
{
    double handle = Open();
    Outcome set = Call(mexFunction_hippins, 1, {Number(handle), Number(255), Number(64)});
    EXPECT_EQ(set.Value(0), 1);
    EXPECT_EQ(set.console, "");
    simbench_bridge_config bridge{};
    ASSERT_EQ(simbench_bridge(1, &bridge), 0);
    EXPECT_EQ(bridge.bit_mask, 255u);
    EXPECT_EQ(bridge.bit_mode, 64u);

    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_SetBitMode", 1, 4, 0), 0);
    Outcome failed = Call(mexFunction_hippins, 1, {Number(handle), Number(0), Number(0)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_SetBitMode"), 1u);
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.console, "\t ftStatus : 4 \n");
}

// hipput sends one write line the device takes; hipget reads it back; a bridge whose queue
// cannot be asked gives ok 0 and value 0 after every attempt.
TEST_F(Usb2Commands, RegisterWriteAndRead)
{
    double handle = Open();
    Outcome put = Call(mexFunction_hipput, 1, {Number(handle), Number(0x10), Number(0x1234)});
    EXPECT_EQ(put.Value(0), 1);
    EXPECT_EQ(WireText(), "W0101234\r");
    uint16_t onDevice = 0;
    ASSERT_EQ(simbench_register_get(SIMBENCH_USB2, 1, 0x10, &onDevice), 0);
    EXPECT_EQ(onDevice, 0x1234);

    Outcome get = Call(mexFunction_hipget, 2, {Number(handle), Number(0x10)});
    EXPECT_EQ(get.Value(0), 1);
    EXPECT_EQ(get.Value(1), 0x1234);

    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_GetQueueStatus", 1, 4, 1), 0);
    Outcome failed = Call(mexFunction_hipget, 2, {Number(handle), Number(0x10)});
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.Value(1), 0);
    EXPECT_TRUE(Contains(failed.console, "      ====== Error  at FT_GetQueueStatus ======\n"));

    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Write", 1, 4, 0), 0);
    Outcome refused = Call(mexFunction_hipput, 1, {Number(handle), Number(0x10), Number(1)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_Write"), 1u);
    EXPECT_EQ(refused.Value(0), 0);
}

// hipfifo returns the device's entries as four rows; a set-up line the driver refuses gives ok 0
// and the time-out lines.
TEST_F(Usb2Commands, FifoAcquisition)
{
    double handle = Open();
    Outcome fifo = Call(mexFunction_hipfifo, 5, {Number(handle), Number(65539), Number(100)});
    EXPECT_EQ(fifo.Value(0), 1) << fifo.console;
    EXPECT_EQ(WireText(), "W2690003\rW26A0001\rW26B0064\rW268997D\r");
    std::vector<uint16_t> w[4];
    for (auto &row : w) {
        row.assign(100, 0);
    }
    simbench_pattern(65539, 0, 100, w[0].data(), w[1].data(), w[2].data(), w[3].data());
    for (int word = 0; word < 4; ++word) {
        EXPECT_EQ(fifo.outputs[1 + word], std::vector<double>(w[word].begin(), w[word].end()))
            << "word " << word;
    }

    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Write", 1, 4, 0), 0);
    Outcome failed = Call(mexFunction_hipfifo, 5, {Number(handle), Number(65539), Number(8)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_Write"), 1u);
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.outputs[1], std::vector<double>(8, 0.0));
    EXPECT_EQ(failed.console, "\t Timeout during hipfifo.\n\t BytesAvailable = 0\n");
}

// hipblock sends its request lines and returns the window; a read the driver refuses gives ok 0
// and a zero row.
TEST_F(Usb2Commands, BlockAcquisition)
{
    double handle = Open();
    Outcome block = Call(mexFunction_hipblock, 2,
                         {Number(handle), Number(1), Number(16), Number(271), Number(0xAB)});
    EXPECT_EQ(block.Value(0), 1) << block.console;
    EXPECT_EQ(WireText(), "Y0000001\rY0000001\rY0010010\rY0010010\rY002010F\rY002010F\rY00300AB\r");
    std::vector<uint16_t> samples(256);
    simbench_block_pattern(1, 16, samples.size(), 0xAB, samples.data());
    EXPECT_EQ(block.outputs[1], std::vector<double>(samples.begin(), samples.end()));

    ASSERT_EQ(simbench_fault(SIMBENCH_USB2, "FT_Read", 1, 4, 0), 0);
    Outcome failed =
        Call(mexFunction_hipblock, 2, {Number(handle), Number(1), Number(0), Number(3), Number(0)});
    EXPECT_EQ(simbench_fired(SIMBENCH_USB2, "FT_Read"), 1u);
    EXPECT_EQ(failed.Value(0), 0);
    EXPECT_EQ(failed.outputs[1], std::vector<double>(4, 0.0));
}

// Every way an acquisition fails after its rows exist: the receive queue that cannot be drained,
// a refused line, the read failing or delivering fewer bytes than asked. Driver calls are counted
// from the call on: hipfifo sends four set-up lines, hipblock seven request lines (Y003 last); the
// receive queue starts empty, so the data read is the first.
TEST_F(Usb2Commands, EveryFailureReturnsZeroRows)
{
    // clang-format off
    const FailureCase cases[] = {
        {"hipfifo: queue cannot be drained",    mexFunction_hipfifo,  5, {65539, 100},
         kDriverFault, "FT_GetQueueStatus", 1, 0,       100},
        {"hipfifo: set-up line refused",        mexFunction_hipfifo,  5, {65539, 100},
         kDriverFault, "FT_Write",          2, 0,       100},
        {"hipfifo: read fails",                 mexFunction_hipfifo,  5, {65539, 100},
         kDriverFault, "FT_Read",           1, 0,       100},
        {"hipfifo: short read",                 mexFunction_hipfifo,  5, {65539, 100},
         kShortRead,   "",                  1, 8 * 99,  100},
        {"hipblock: last request line refused", mexFunction_hipblock, 2, {1, 16, 271, 0xAB},
         kDriverFault, "FT_Write",          7, 0,       256},
        {"hipblock: read fails",                mexFunction_hipblock, 2, {1, 16, 271, 0xAB},
         kDriverFault, "FT_Read",           1, 0,       256},
        {"hipblock: short read",                mexFunction_hipblock, 2, {1, 16, 271, 0xAB},
         kShortRead,   "",                  1, 2 * 255, 256},
    };
    // clang-format on
    ExpectZeroRowsOnFailure(SIMBENCH_USB2, cases, [this] {
        SetUp();
        return Open();
    });
}

}  // namespace
