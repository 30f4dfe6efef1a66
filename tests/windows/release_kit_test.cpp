// Both release zips as a user unpacks them (check_release.cmake leaves them unpacked), in one
// process, as in one MATLAB session:
//   - after a plug-in of the bench's folder has loaded its stand-in, a plug-in of the toolbox
//     folder does not take the stand-in for the vendor's DLL: with no FTD3XX.dll / FTD2XX.dll
//     anywhere it does not load at all ("The specified module could not be found");
//   - the recording kit, used as its recipe says (the tap copied beside the plug-ins, the
//     vendor's DLL named by its full path, the recording's file named), records a session of the
//     toolbox's plug-ins; the vendor's DLLs are played by copies of the stand-ins under the
//     vendor's names in a folder of their own, so the tap forwards to a DLL of its own name;
//   - the recording then replays on the bench through the bench folder's plug-ins, every call
//     answered from it, with the same outputs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fake_host.h"

namespace {

using fakehost::Call;
using fakehost::Number;
using fakehost::Outcome;
using fakehost::Text;

// A full path with backslashes, which the altered search order needs.
std::string WindowsPath(const std::string &given)
{
    std::string path = given;
    for (char &c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    char full[MAX_PATH] = {};
    EXPECT_NE(GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr), 0u) << path;
    return full;
}

const std::string kToolbox = WindowsPath(TOOLBOX_FOLDER);
const std::string kBench = WindowsPath(BENCH_FOLDER);
const std::string kWork = WindowsPath(WORK_FOLDER);

// A plug-in loaded as a host loads it: its DLLs are looked for beside it first.
HMODULE LoadPlugin(const std::string &folder, const char *command, DWORD *error = nullptr)
{
    std::string path = folder + "\\" + command + ".mexw64";
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (error != nullptr) {
        *error = module == nullptr ? GetLastError() : 0;
    }
    return module;
}

Outcome Invoke(const std::string &folder, const char *command, int nlhs,
               std::vector<mxArray *> inputs)
{
    HMODULE module = LoadPlugin(folder, command);
    EXPECT_NE(module, nullptr) << folder << "\\" << command << ": error " << GetLastError();
    if (module == nullptr) {
        return Outcome{};
    }
    auto entry = reinterpret_cast<fakehost::MexFunction>(
        reinterpret_cast<void *>(GetProcAddress(module, "mexFunction")));
    return Call(entry, nlhs, std::move(inputs));
}

std::string Lower(std::string text)
{
    for (char &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The file of the module loaded under `name` first, lower case, or "" when none is.
std::string FileOf(const char *name)
{
    HMODULE handle = GetModuleHandleA(name);
    char path[MAX_PATH] = {};
    if (handle == nullptr || GetModuleFileNameA(handle, path, MAX_PATH) == 0) {
        return "";
    }
    return Lower(path);
}

// One session of each family, as a user's script runs it; its outputs, in order.
std::vector<std::vector<double>> Session(const std::string &folder)
{
    std::vector<std::vector<double>> seen;
    auto keep = [&](const Outcome &outcome, size_t from) {
        for (size_t slot = from; slot < outcome.outputs.size(); ++slot) {
            seen.push_back(outcome.outputs[slot]);
        }
    };
    Outcome opened = Invoke(folder, "supopen", 3, {Text("FTDI SuperSpeed-FIFO Bridge")});
    EXPECT_EQ(opened.Value(0), 1) << opened.console;
    double handle = opened.Value(1);
    keep(Invoke(folder, "supput", 1, {Number(handle), Number(1), Number(4660)}), 0);
    keep(Invoke(folder, "supget", 2, {Number(handle), Number(1)}), 0);
    keep(Invoke(folder, "supfifo", 5, {Number(handle), Number(70000), Number(600)}), 0);
    keep(Invoke(folder, "supshut", 1, {Number(handle)}), 0);

    opened = Invoke(folder, "hipopen", 3, {Text("Single RS232-HS"), Number(0)});
    EXPECT_EQ(opened.Value(0), 1) << opened.console;
    handle = opened.Value(1);
    keep(Invoke(folder, "hipput", 1, {Number(handle), Number(0x20), Number(0xBEEF)}), 0);
    keep(Invoke(folder, "hipget", 2, {Number(handle), Number(0x20)}), 0);
    keep(Invoke(folder, "hipfifo", 5, {Number(handle), Number(65539), Number(100)}), 0);
    keep(Invoke(folder, "hipshut", 1, {Number(handle)}), 0);
    return seen;
}

void BenchSettings()
{
    EXPECT_TRUE(Invoke(kBench, "simbench", 0, {Text("reset")}).errorId.empty());
    for (const char *setting : {"fill_rate", "byte_rate"}) {
        EXPECT_TRUE(Invoke(kBench, "simbench", 0, {Text("set"), Text(setting), Number(INFINITY)})
                        .errorId.empty());
    }
}

TEST(ReleaseKit, BenchThenToolboxThenTheKitsRecordingReplayedOnTheBench)
{
    // The kit's taps left beside the plug-ins by an earlier run of this test go first.
    for (const char *dll : {"FTD3XX.dll", "FTD2XX.dll"}) {
        DeleteFileA((kToolbox + "\\" + dll).c_str());
    }

    // A bench plug-in of each family, with its stand-in, loaded first.
    ASSERT_NE(LoadPlugin(kBench, "supopen"), nullptr) << GetLastError();
    ASSERT_NE(LoadPlugin(kBench, "hipopen"), nullptr) << GetLastError();
    EXPECT_EQ(FileOf("ftd3xx_sim.dll"), Lower(kBench + "\\ftd3xx_sim.dll"));
    EXPECT_EQ(FileOf("ftd2xx_sim.dll"), Lower(kBench + "\\ftd2xx_sim.dll"));
    // The toolbox's plug-ins then find no vendor DLL and do not load.
    for (const char *command : {"supopen", "hipopen", "supget", "hipshut"}) {
        DWORD error = 0;
        EXPECT_EQ(LoadPlugin(kToolbox, command, &error), nullptr) << command;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << command;
    }
    EXPECT_EQ(GetModuleHandleA("FTD3XX.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("FTD2XX.dll"), nullptr);

    // The vendor's DLLs, in a folder of their own.
    std::string vendor = kWork + "\\vendor";
    CreateDirectoryA(kWork.c_str(), nullptr);
    CreateDirectoryA(vendor.c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileA((kBench + "\\ftd3xx_sim.dll").c_str(), (vendor + "\\FTD3XX.dll").c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileA((kBench + "\\ftd2xx_sim.dll").c_str(), (vendor + "\\FTD2XX.dll").c_str(), FALSE));
    // The recipe: the taps beside the plug-ins, the variables set in the session.
    for (const char *dll : {"FTD3XX.dll", "FTD2XX.dll"}) {
        ASSERT_TRUE(CopyFileA((kToolbox + "\\recording-kit\\" + dll).c_str(),
                              (kToolbox + "\\" + dll).c_str(), FALSE))
            << dll;
    }
    std::string usb3File = kWork + "\\failing-usb3.jsonl";
    std::string usb2File = kWork + "\\failing-usb2.jsonl";
    DeleteFileA(usb3File.c_str());
    DeleteFileA(usb2File.c_str());
    ASSERT_TRUE(
        SetEnvironmentVariableA("FTBRIDGE_TAP_D3XX_LIBRARY", (vendor + "\\FTD3XX.dll").c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D3XX_FILE", usb3File.c_str()));
    ASSERT_TRUE(
        SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_LIBRARY", (vendor + "\\FTD2XX.dll").c_str()));
    ASSERT_TRUE(SetEnvironmentVariableA("FTBRIDGE_TAP_D2XX_FILE", usb2File.c_str()));

    BenchSettings();
    std::vector<std::vector<double>> recorded = Session(kToolbox);
    ASSERT_FALSE(HasFailure());
    // The toolbox's plug-ins took the taps beside them, which took the vendor's DLLs.
    EXPECT_EQ(FileOf("FTD3XX.dll"), Lower(kToolbox + "\\FTD3XX.dll"));
    EXPECT_EQ(FileOf("FTD2XX.dll"), Lower(kToolbox + "\\FTD2XX.dll"));
    // supput, supget, supfifo, supshut, hipput, hipget, hipfifo, hipshut: 18 outputs.
    ASSERT_EQ(recorded.size(), 18u);
    EXPECT_EQ(recorded[2], (std::vector<double>{4660}));     // supget's value
    EXPECT_EQ(recorded[3], (std::vector<double>{1}));        // supfifo's ok
    EXPECT_EQ(recorded[4].size(), 600u);                     // and its entries
    EXPECT_EQ(recorded[11], (std::vector<double>{0xBEEF}));  // hipget's value
    EXPECT_EQ(recorded[12], (std::vector<double>{1}));       // hipfifo's ok

    // Here: the recordings replayed on the bench, through the bench's own plug-ins.
    BenchSettings();
    for (const auto &[family, file] : {std::pair<const char *, std::string>{"usb3", usb3File},
                                       std::pair<const char *, std::string>{"usb2", usb2File}}) {
        Outcome replay = Invoke(kBench, "simbench", 0, {Text("replay"), Text(family), Text(file)});
        EXPECT_TRUE(replay.errorId.empty()) << family << ": " << replay.errorId << replay.console;
    }
    EXPECT_EQ(Session(kBench), recorded);
    for (const char *family : {"usb3", "usb2"}) {
        Outcome status = Invoke(kBench, "simbench", 1, {Text("replay_status"), Text(family)});
        ASSERT_EQ(status.structs.size(), 1u) << family;
        auto &numbers = status.structs[0].numbers;
        EXPECT_EQ(numbers["active"], 1) << family;
        EXPECT_EQ(numbers["diverged"], 0) << family << ": " << status.structs[0].texts["came"];
        EXPECT_GT(numbers["records"], 5) << family;
        EXPECT_EQ(numbers["answered"], numbers["records"]) << family;
    }
}

}  // namespace
