// The argument-count table both families' command tests run: a wrong count of inputs or outputs is
// a host error with its identifier, raised before anything reaches the driver.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "fake_host.h"

struct ArgumentCountCase {
    const char *name;
    fakehost::MexFunction command;
    int nlhs;
    int nrhs;  // inputs, each the number 1
    const char *identifier;
};

template <size_t N> void ExpectArgumentCountErrors(const ArgumentCountCase (&cases)[N])
{
    for (const ArgumentCountCase &c : cases) {
        std::vector<mxArray *> inputs;
        for (int i = 0; i < c.nrhs; ++i) {
            inputs.push_back(fakehost::Number(1));
        }
        fakehost::Outcome outcome = fakehost::Call(c.command, c.nlhs, inputs);
        EXPECT_EQ(outcome.errorId, c.identifier) << c.name;
    }
}
