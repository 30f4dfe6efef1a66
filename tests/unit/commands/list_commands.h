// The list, open-by-index and handle-check commands of a family through the fake host: each call,
// on its main path and on every failure of the list, returns all its outputs and hands back all
// it took from the host (the device list from mxCalloc, the arrays it did not return), and the
// list's struct array holds the driver's records in order.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fake_host.h"
#include "simbench.h"

struct ListCommands {
    int family;  // SIMBENCH_USB3 or SIMBENCH_USB2
    fakehost::MexFunction list, openIndex, holds, shut;
};

inline void ExpectReleased(const fakehost::Outcome &outcome, size_t outputs, const char *label)
{
    EXPECT_EQ(outcome.errorId, "") << label;
    EXPECT_EQ(outcome.unreleasedMemory.size(), 0u) << label;
    EXPECT_EQ(outcome.unreleasedArrays, 0u) << label;
    EXPECT_EQ(outcome.strayDestroys, 0u) << label;
    for (size_t slot = 0; slot < outputs; ++slot) {
        EXPECT_TRUE(outcome.filled.at(slot)) << label << ", output " << slot + 1;
    }
}

inline void ExpectListCommandsReleaseWhatTheyTake(const ListCommands &c)
{
    using fakehost::Call;
    using fakehost::Number;
    simbench_reset();
    simbench_device devices[3];
    for (size_t k = 0; k < 3; ++k) {
        simbench_device_defaults(c.family, k + 1, &devices[k]);
    }
    ASSERT_EQ(simbench_devices(c.family, devices, 3), 0);
    std::string expected;
    for (const simbench_device &d : devices) {
        expected +=
            std::string("SerialNumber=") + d.serial_number + ";Description=" + d.description + ";";
    }
    for (const char *failing : {"", "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList"}) {
        simbench_clear_faults();
        bool fails = *failing != '\0';
        if (fails) {
            // Every call of the list step fails, the open and the check included.
            ASSERT_EQ(simbench_fault(c.family, failing, 1, 4, 1), 0);
        }
        std::string label = fails ? failing : "no failure";
        fakehost::Outcome listed = Call(c.list, 2, {});
        ExpectReleased(listed, 2, (label + ", list").c_str());
        EXPECT_EQ(listed.Value(0), fails ? 0 : 1) << label;
        EXPECT_EQ(listed.elements.at(1), fails ? 0u : 3u) << label;
        EXPECT_EQ(listed.texts.at(1), fails ? "" : expected) << label;
        fakehost::Outcome opened = Call(c.openIndex, 3, {Number(2)});
        ExpectReleased(opened, 3, (label + ", open by index").c_str());
        EXPECT_EQ(opened.Value(0), fails ? 0 : 1) << label << opened.console;
        fakehost::Outcome held = Call(c.holds, 2, {Number(opened.Value(1))});
        ExpectReleased(held, 2, (label + ", handle check").c_str());
        EXPECT_EQ(held.outputs.at(1), std::vector<double>{fails ? 0.0 : 1.0}) << label;
        if (!fails) {
            EXPECT_EQ(Call(c.shut, 1, {Number(opened.Value(1))}).Value(0), 1);
        }
    }
}
