// The bench zip as a user unpacks it (check_release.cmake leaves it unpacked): the demo's calls,
// in the demo's order and with its values, through the plug-ins and simbench.mexw64 of that
// folder, loaded as a host loads them. The driver DLLs each plug-in takes must be the stand-ins
// beside it, so the folder works on its own; the host's libraries are the test host's.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "fake_host.h"

namespace {

using fakehost::Call;
using fakehost::Number;
using fakehost::Outcome;
using fakehost::Text;

// A plug-in's dependencies are looked for beside it first, as the host does for plug-ins.
fakehost::MexFunction Entry(const std::string &command)
{
    // The altered search order takes only a full path with backslashes.
    std::string given = std::string(BENCH_FOLDER) + "/" + command + ".mexw64";
    for (char &c : given) {
        if (c == '/') {
            c = '\\';
        }
    }
    char path[MAX_PATH] = {};
    EXPECT_NE(GetFullPathNameA(given.c_str(), MAX_PATH, path, nullptr), 0u) << given;
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    EXPECT_NE(module, nullptr) << path << ": LoadLibrary error " << GetLastError();
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<fakehost::MexFunction>(
        reinterpret_cast<void *>(GetProcAddress(module, "mexFunction")));
}

// The folder of a loaded module, lower case, or "" when it is not loaded.
std::string FolderOf(const char *module)
{
    HMODULE handle = GetModuleHandleA(module);
    char path[MAX_PATH] = {};
    if (handle == nullptr || GetModuleFileNameA(handle, path, MAX_PATH) == 0) {
        return "";
    }
    std::string folder(path);
    folder.erase(folder.find_last_of("\\/"));
    for (char &c : folder) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folder;
}

Outcome Invoke(const char *command, int nlhs, std::vector<mxArray *> inputs)
{
    fakehost::MexFunction entry = Entry(command);
    if (entry == nullptr) {
        return Outcome{};
    }
    return Call(entry, nlhs, std::move(inputs));
}

// The demo's set-up value, block parameters and entry count.
constexpr double kSetup = 14426176;
constexpr double kBlock0 = 64;
constexpr double kBlock3 = 16399;
constexpr double kEntries = 2048;

TEST(ReleaseBench, TheDemosCallsRunFromTheUnpackedFolder)
{
    Outcome reset = Invoke("simbench", 0, {Text("reset")});
    ASSERT_TRUE(reset.errorId.empty()) << reset.errorId;
    Outcome set = Invoke("simbench", 0, {Text("set"), Text("fill_rate"), Number(2e5)});
    ASSERT_TRUE(set.errorId.empty()) << set.errorId;
    // A setting the bench does not know is refused by name: the text reached it intact.
    EXPECT_EQ(Invoke("simbench", 0, {Text("set"), Text("fill_rat"), Number(1)}).errorId,
              "simbench:badSetting");
    Outcome pattern =
        Invoke("simbench", 4, {Text("pattern"), Number(kSetup), Number(0), Number(kEntries)});
    ASSERT_EQ(pattern.outputs.size(), 4u);
    Outcome block =
        Invoke("simbench", 1,
               {Text("block_pattern"), Number(kBlock0), Number(0), Number(2048), Number(kBlock3)});
    ASSERT_EQ(block.outputs.at(0).size(), 2048u);

    struct Family {
        const char *open, *put, *get, *fifo, *blockCommand, *shut;
        const char *device;
        bool usb2;
    };
    for (const Family &f : {Family{"supopen", "supput", "supget", "supfifo", "supblock", "supshut",
                                   "FTDI SuperSpeed-FIFO Bridge", false},
                            Family{"hipopen", "hipput", "hipget", "hipfifo", "hipblock", "hipshut",
                                   "Single RS232-HS", true}}) {
        SCOPED_TRACE(f.open);
        std::vector<mxArray *> openInputs = {Text(f.device)};
        if (f.usb2) {
            openInputs.push_back(Number(0));
        }
        Outcome opened = Invoke(f.open, 3, openInputs);
        ASSERT_EQ(opened.Value(0), 1) << opened.console;
        double handle = opened.Value(1);
        if (f.usb2) {
            EXPECT_EQ(Invoke("hippins", 1, {Number(handle), Number(255), Number(64)}).Value(0), 1);
        }
        EXPECT_EQ(Invoke(f.put, 1, {Number(handle), Number(1), Number(4660)}).Value(0), 1);
        Outcome got = Invoke(f.get, 2, {Number(handle), Number(1)});
        EXPECT_EQ(got.Value(0), 1) << got.console;
        EXPECT_EQ(got.Value(1), 4660);
        Outcome fifo = Invoke(f.fifo, 5, {Number(handle), Number(kSetup), Number(kEntries)});
        ASSERT_EQ(fifo.Value(0), 1) << fifo.console;
        for (size_t row = 0; row < 4; ++row) {
            EXPECT_EQ(fifo.outputs.at(row + 1), pattern.outputs.at(row)) << "row " << row;
        }
        Outcome samples =
            Invoke(f.blockCommand, 2,
                   {Number(handle), Number(kBlock0), Number(0), Number(2047), Number(kBlock3)});
        ASSERT_EQ(samples.Value(0), 1) << samples.console;
        EXPECT_EQ(samples.outputs.at(1), block.outputs.at(0));
        EXPECT_EQ(Invoke(f.shut, 1, {Number(handle)}).Value(0), 1);
    }

    // Every driver the plug-ins took came from the unpacked folder, not from elsewhere on the path.
    std::string folder = FolderOf("supopen.mexw64");
    ASSERT_FALSE(folder.empty());
    for (const char *dll :
         {"ftd3xx_sim.dll", "ftd2xx_sim.dll", "libsimbench.dll", "simbench.mexw64"}) {
        EXPECT_EQ(FolderOf(dll), folder) << dll;
    }
}

}  // namespace
