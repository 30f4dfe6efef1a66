// The tap DLLs under wine, each loaded with LoadLibrary as a plug-in's import loads it. The D2XX
// tap forwards to the stand-in DLL and records the call, its target and file named by variables
// the host set during the session (as MATLAB's setenv does, after the C runtime took its copy of
// the environment); with no file named, it records to a new file in the user's temporary folder.
// The D3XX tap named as its own target refuses it rather than call itself without end.
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "recording.h"

namespace {

using ListCall = uint32_t(WINAPI *)(uint32_t *);

ListCall CreateDeviceInfoList(HMODULE module)
{
    FARPROC address = GetProcAddress(module, "FT_CreateDeviceInfoList");
    EXPECT_NE(address, nullptr);
    return reinterpret_cast<ListCall>(reinterpret_cast<void *>(address));
}

// What `run` writes on stderr (the C runtime's, which the tap shares).
std::string StderrOf(const std::function<void()> &run)
{
    std::string path = testing::TempDir() + "tap_dll_stderr.txt";
    std::fflush(stderr);
    int saved = _dup(_fileno(stderr));
    FILE *capture = std::fopen(path.c_str(), "w");
    _dup2(_fileno(capture), _fileno(stderr));
    run();
    std::fflush(stderr);
    _dup2(saved, _fileno(stderr));
    _close(saved);
    std::fclose(capture);
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(TapDll, ForwardsAndRecordsWithVariablesSetDuringTheSession)
{
    std::string file = testing::TempDir() + "tap_dll_usb2.jsonl";
    std::remove(file.c_str());
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_LIBRARY", D2XX_SIM_PATH));
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_FILE", file.c_str()));
    HMODULE tap = LoadLibraryA(D2XX_TAP_PATH);
    ASSERT_NE(tap, nullptr) << GetLastError();
    uint32_t count = 77;
    EXPECT_EQ(CreateDeviceInfoList(tap)(&count), 0u);
    EXPECT_EQ(count, 1u);  // the bench's one USB 2 bridge

    recording::Recording loaded;
    ASSERT_EQ(recording::ReadRecording(file, &loaded), "");
    EXPECT_EQ(loaded.header.family, "usb2");
    EXPECT_EQ(loaded.header.library, D2XX_SIM_PATH);
    ASSERT_EQ(loaded.calls.size(), 1u);
    EXPECT_EQ(loaded.calls[0].fn, "FT_CreateDeviceInfoList");
    int64_t recorded = -1;
    EXPECT_TRUE(recording::Find(loaded.calls[0].results, "count", &recorded));
    EXPECT_EQ(recorded, 1);
}

TEST(TapDll, NamedAsItsOwnTargetFailsEveryCall)
{
    std::string file = testing::TempDir() + "tap_dll_usb3.jsonl";
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D3XX_LIBRARY", D3XX_TAP_PATH));
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D3XX_FILE", file.c_str()));
    HMODULE tap = LoadLibraryA(D3XX_TAP_PATH);
    ASSERT_NE(tap, nullptr) << GetLastError();
    uint32_t count = 77, status = 0;
    std::string said = StderrOf([&] { status = CreateDeviceInfoList(tap)(&count); });
    EXPECT_EQ(said, std::string("ftd3xx_tap: FTBRIDGE_TAP_D3XX_LIBRARY '") + D3XX_TAP_PATH +
                        "' is this tap, not the driver; every driver call fails\n");
    EXPECT_EQ(status, 2u);  // "device not found"
    EXPECT_EQ(count, 77u);
}

// A tap starts once per process: a copy of the D2XX tap is a tap of its own, started afresh.
TEST(TapDll, RecordsToANewFileInTheTemporaryFolderWhenNoFileIsNamed)
{
    std::string copy = testing::TempDir() + "ftd2xx_tap_default.dll";
    ASSERT_TRUE(CopyFileA(D2XX_TAP_PATH, copy.c_str(), FALSE)) << GetLastError();
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_LIBRARY", D2XX_SIM_PATH));
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_FILE", nullptr));
    HMODULE tap = LoadLibraryA(copy.c_str());
    ASSERT_NE(tap, nullptr) << GetLastError();
    uint32_t count = 77, status = 1;
    std::string said = StderrOf([&] { status = CreateDeviceInfoList(tap)(&count); });
    EXPECT_EQ(status, 0u);
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    ASSERT_GT(length, 0u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(said, match, std::regex("ftd2xx_tap: recording to (.*)\n")))
        << said;
    std::string file = match[1];
    EXPECT_EQ(file.substr(0, length), std::string(folder, length));
    EXPECT_TRUE(std::regex_match(file.substr(length),
                                 std::regex("ftd2xx_tap-\\d{8}-\\d{6}-\\d+-[0-9a-f]{16}\\.jsonl")))
        << file;
    recording::Recording loaded;
    ASSERT_EQ(recording::ReadRecording(file, &loaded), "");
    ASSERT_EQ(loaded.calls.size(), 1u);
    EXPECT_EQ(loaded.calls[0].fn, "FT_CreateDeviceInfoList");
}

}  // namespace
