// The failure table both families' command tests run: an acquisition that fails after its rows
// exist returns ok 0 and zero rows of the length asked for, although the rows are created
// uninitialised (the fake host fills such memory with garbage).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_host.h"
#include "simbench.h"

// How a case makes the call fail on the bench.
enum FailureKind {
    kDriverFault,   // the k-th call of `name` from now fails with status 4
    kBenchSetting,  // simbench_set(name, value)
    kShortRead,     // the k-th read of the family from now delivers only `value` bytes
};

struct FailureCase {
    const char *label;
    fakehost::MexFunction command;
    int nlhs;
    std::vector<double> inputs;  // after the handle
    FailureKind kind;
    const char *name;
    uint64_t k;
    double value;
    size_t rowLength;
};

// Runs each case on a freshly reset bench: open() resets, opens and returns the handle.
template <size_t N, typename Open>
void ExpectZeroRowsOnFailure(int family, const FailureCase (&cases)[N], Open open)
{
    for (const FailureCase &c : cases) {
        double handle = open();
        switch (c.kind) {
        case kDriverFault:
            ASSERT_EQ(simbench_fault(family, c.name, c.k, 4, 0), 0) << c.label;
            break;
        case kBenchSetting:
            ASSERT_EQ(simbench_set(c.name, c.value), 0) << c.label;
            break;
        case kShortRead:
            ASSERT_EQ(simbench_tamper_read(family, c.k, 1, static_cast<uint32_t>(c.value), 0), 0)
                << c.label;
            break;
        }
        std::vector<mxArray *> inputs{fakehost::Number(handle)};
        for (double input : c.inputs) {
            inputs.push_back(fakehost::Number(input));
        }
        fakehost::Outcome failed = fakehost::Call(c.command, c.nlhs, inputs);
        EXPECT_EQ(failed.Value(0), 0) << c.label << ": " << failed.console;
        if (c.kind == kDriverFault) {
            EXPECT_EQ(simbench_fired(family, c.name), 1u) << c.label;
        }
        for (int slot = 1; slot < c.nlhs; ++slot) {
            EXPECT_EQ(failed.outputs[slot], std::vector<double>(c.rowLength, 0.0))
                << c.label << ", output " << slot + 1;
        }
    }
}
