// A fresh bench with its one USB 2 bridge open, driven only through the stand-in's exported D2XX
// calls and the bench's C control interface, as a plug-in and a test would drive them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "d2xx_api.h"
#include "simbench.h"

class Usb2Bench : public ::testing::Test {
protected:
    void SetUp() override
    {
        simbench_reset();
        // Raw data is acquired and arrives at once unless a test asks for rates.
        ASSERT_EQ(simbench_set("byte_rate", INFINITY), 0);
        ASSERT_EQ(simbench_set("fill_rate", INFINITY), 0);
        ASSERT_EQ(FT_Open(0, &handle), FT2_OK);
    }

    void Send(const std::string &text)
    {
        uint32_t written = 0;
        ASSERT_EQ(FT_Write(handle, const_cast<char *>(text.data()),
                           static_cast<uint32_t>(text.size()), &written),
                  FT2_OK);
        ASSERT_EQ(written, text.size());
    }

    uint32_t Arrived()
    {
        uint32_t count = 0;
        EXPECT_EQ(FT_GetQueueStatus(handle, &count), FT2_OK);
        return count;
    }

    // Arrived or still on their way.
    size_t Queued()
    {
        size_t count = 0;
        EXPECT_EQ(simbench_queued(1, &count), 0);
        return count;
    }

    std::vector<uint8_t> Read(uint32_t length)
    {
        std::vector<uint8_t> bytes(length);
        uint32_t delivered = 0;
        EXPECT_EQ(FT_Read(handle, bytes.data(), length, &delivered), FT2_OK);
        bytes.resize(delivered);
        return bytes;
    }

    std::string ReadText(uint32_t length)
    {
        std::vector<uint8_t> bytes = Read(length);
        return std::string(bytes.begin(), bytes.end());
    }

    uint16_t Register(uint32_t address)
    {
        uint16_t value = 0;
        EXPECT_EQ(simbench_register_get(SIMBENCH_USB2, 1, address, &value), 0);
        return value;
    }

    FT_HANDLE handle = nullptr;
};

inline void AppendWord(std::vector<uint8_t> *bytes, uint16_t word)
{
    bytes->push_back(static_cast<uint8_t>(word & 0xFF));
    bytes->push_back(static_cast<uint8_t>(word >> 8));
}

// The raw bytes of entries first .. first + count - 1 of an acquisition with this set-up value.
inline std::vector<uint8_t> EntryBytes(uint32_t setup, uint32_t first, size_t count)
{
    std::vector<uint16_t> w[4];
    for (auto &row : w)
        row.resize(count);
    simbench_pattern(setup, first, count, w[0].data(), w[1].data(), w[2].data(), w[3].data());
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i)
        for (auto &row : w)
            AppendWord(&bytes, row[i]);
    return bytes;
}

inline std::vector<uint8_t> WindowBytes(uint16_t p0, uint32_t first, size_t count, uint16_t p3)
{
    std::vector<uint16_t> samples(count);
    simbench_block_pattern(p0, first, count, p3, samples.data());
    std::vector<uint8_t> bytes;
    for (uint16_t sample : samples)
        AppendWord(&bytes, sample);
    return bytes;
}
