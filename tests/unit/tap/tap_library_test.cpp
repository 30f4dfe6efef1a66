// What each tap exports, and what a tap that cannot work answers: the list and open calls
// "device not found", every other call the driver's "other error" (32 for D3XX, 18 for D2XX),
// without touching the caller's outputs. A tap starts once per process, so each failure gets a
// test (a process) of its own: the D3XX tap with no target named, the D2XX tap with a recording
// it cannot write (/dev/full). And a host killed outright keeps every call that returned.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver_calls.h"
#include "recording.h"
#ifdef D2XX_SIM_PATH
#include "simbench.h"
#endif

namespace {

using ListCall = uint32_t (*)(uint32_t *);
using HandleCall = uint32_t (*)(void *);
using D3xxCreate = uint32_t (*)(void *, uint32_t, void **);
// The Linux and macOS form: the sixth argument is a time-out.
using D3xxWritePipe = uint32_t (*)(void *, uint8_t, uint8_t *, uint32_t, uint32_t *, uint32_t);
using D2xxOpen = uint32_t (*)(int32_t, void **);
using D2xxWrite = uint32_t (*)(void *, void *, uint32_t, uint32_t *);
using D2xxRead = uint32_t (*)(void *, void *, uint32_t, uint32_t *);
using D2xxQueue = uint32_t (*)(void *, uint32_t *);

template <typename Fn> Fn Symbol(void *library, const char *name)
{
    void *address = dlsym(library, name);
    EXPECT_NE(address, nullptr) << name;
    Fn fn;
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
}

void ClearTapVariables()
{
    for (const char *name :
         {"FTBRIDGE_TAP_D3XX_LIBRARY", "FTBRIDGE_TAP_D3XX_FILE", "FTBRIDGE_TAP_D3XX_BUDGET",
          "FTBRIDGE_TAP_D2XX_LIBRARY", "FTBRIDGE_TAP_D2XX_FILE", "FTBRIDGE_TAP_D2XX_BUDGET"})
        unsetenv(name);
}

// The names a tap's version script lets out: the lines between "global:" and "local:".
std::set<std::string> ScriptNames(const char *path)
{
    std::ifstream file(path);
    std::set<std::string> names;
    std::string line;
    bool inside = false;
    while (std::getline(file, line)) {
        std::string word;
        std::istringstream(line) >> word;
        if (word == "global:")
            inside = true;
        else if (word == "local:")
            inside = false;
        else if (inside && !word.empty() && word.back() == ';')
            names.insert(word.substr(0, word.size() - 1));
    }
    return names;
}

// The names a tap's Windows export list names: every word after "EXPORTS".
std::set<std::string> DefinitionNames(const char *path)
{
    std::ifstream file(path);
    std::set<std::string> names;
    std::string word;
    bool inside = false;
    while (file >> word) {
        if (inside)
            names.insert(word);
        inside = inside || word == "EXPORTS";
    }
    return names;
}

// Each tap lets out exactly its system's form of the family's calls: the version script the
// Linux and macOS form, the Windows export list the Windows form (driver_calls.h), and the built
// tap exports each of them. A recording may hold the calls of both forms, so that one made on
// either system loads on the other.
#define TAP_CALL_TEXT(name, args, results) #name,
TEST(TapExports, AreTheCallsOfEachSystemsForm)
{
    struct Tap {
        const char *family, *path, *script, *definitions;
        std::set<std::string> posix, windows;
    } taps[] = {{"usb3",
                 D3XX_TAP_PATH,
                 D3XX_TAP_SCRIPT,
                 D3XX_TAP_DEFINITIONS,
                 {DRIVER_D3XX_POSIX_CALLS(TAP_CALL_TEXT)},
                 {DRIVER_D3XX_WINDOWS_CALLS(TAP_CALL_TEXT)}},
                {"usb2",
                 D2XX_TAP_PATH,
                 D2XX_TAP_SCRIPT,
                 D2XX_TAP_DEFINITIONS,
                 {DRIVER_D2XX_CALLS(TAP_CALL_TEXT)},
                 {DRIVER_D2XX_CALLS(TAP_CALL_TEXT)}}};
    for (const Tap &tap : taps) {
        std::vector<std::string> calls = recording::FamilyCalls(tap.family);
        std::set<std::string> recorded(calls.begin(), calls.end());
        std::set<std::string> both = tap.posix;
        both.insert(tap.windows.begin(), tap.windows.end());
        EXPECT_EQ(recorded, both) << tap.family;
        EXPECT_EQ(ScriptNames(tap.script), tap.posix) << tap.script;
        EXPECT_EQ(DefinitionNames(tap.definitions), tap.windows) << tap.definitions;
        void *library = dlopen(tap.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        for (const std::string &name : tap.posix)
            EXPECT_NE(dlsym(library, name.c_str()), nullptr) << tap.family << " " << name;
    }
}
#undef TAP_CALL_TEXT

TEST(TapFailure, D3xxTapWithoutTarget)
{
    ClearTapVariables();
    void *tap = dlopen(D3XX_TAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(tap, nullptr) << dlerror();
    uint32_t count = 77;
    void *handle = reinterpret_cast<void *>(uintptr_t{5});
    uint8_t frame[8] = {0};
    uint32_t transferred = 77;
    EXPECT_EQ(Symbol<ListCall>(tap, "FT_CreateDeviceInfoList")(&count), 2u);
    EXPECT_EQ(Symbol<D3xxCreate>(tap, "FT_Create")(nullptr, 0x10, &handle), 2u);
    EXPECT_EQ(Symbol<HandleCall>(tap, "FT_Close")(handle), 32u);
    EXPECT_EQ(Symbol<D3xxWritePipe>(tap, "FT_WritePipe")(handle, 2, frame, 8, &transferred, 1000),
              32u);
    EXPECT_EQ(count, 77u);
    EXPECT_EQ(transferred, 77u);
    EXPECT_EQ(handle, reinterpret_cast<void *>(uintptr_t{5}));
}

#ifdef D2XX_SIM_PATH
TEST(TapFailure, D2xxTapWithAnUnwritableRecording)
{
    ClearTapVariables();
    setenv("FTBRIDGE_TAP_D2XX_LIBRARY", D2XX_SIM_PATH, 1);
    setenv("FTBRIDGE_TAP_D2XX_FILE", "/dev/full", 1);
    void *tap = dlopen(D2XX_TAP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(tap, nullptr) << dlerror();
    void *handle = nullptr;
    char line[9] = {'W', '0', '0', '1', '0', '0', '0', '5', '\r'};
    uint32_t written = 77;
    EXPECT_EQ(Symbol<D2xxOpen>(tap, "FT_Open")(0, &handle), 2u);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Symbol<D2xxWrite>(tap, "FT_Write")(handle, line, 9, &written), 18u);
    EXPECT_EQ(Symbol<HandleCall>(tap, "FT_ResetDevice")(handle), 18u);
    EXPECT_EQ(written, 77u);
    // The target was loaded but never called.
    EXPECT_EQ(simbench_transcript_count(SIMBENCH_USB2), 0u);
}

// A host that records register reads through the D2XX tap and then is killed (SIGKILL: no exit
// handlers, no buffers flushed) or exits: the recording loads with every call that returned. The
// host is a child process with a copy of the tap of its own, so the tap starts afresh in it.
TEST(TapDurability, EveryCallThatReturnedOutlivesTheHost)
{
    const int rounds = 20000;  // 60,001 calls, a few chunks of the file
    struct Case {
        const char *name;
        bool killed;
    } cases[] = {{"killed", true}, {"exits", false}};
    for (const Case &c : cases) {
        // Named after the process too: two build trees may run this test at once.
        std::string folder =
            testing::TempDir() + "tap_durability_" + c.name + "_" + std::to_string(getpid());
        std::string file = folder + "/recording.jsonl", tapCopy = folder + "/libftd2xx_tap.so";
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir '" + folder + "' && cp '" +
                               D2XX_TAP_PATH + "' '" + tapCopy + "'")
                                  .c_str()),
                  0);
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ClearTapVariables();
            setenv("FTBRIDGE_TAP_D2XX_LIBRARY", D2XX_SIM_PATH, 1);
            setenv("FTBRIDGE_TAP_D2XX_FILE", file.c_str(), 1);
            simbench_reset();
            simbench_set("byte_rate", INFINITY);
            void *tap = dlopen(tapCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
            void *handle = nullptr;
            if (!tap || Symbol<D2xxOpen>(tap, "FT_Open")(0, &handle) != 0)
                _exit(3);
            auto write = Symbol<D2xxWrite>(tap, "FT_Write");
            auto queue = Symbol<D2xxQueue>(tap, "FT_GetQueueStatus");
            auto read = Symbol<D2xxRead>(tap, "FT_Read");
            char line[9] = {'R', '0', '0', '1', '0', '1', '2', '3', '\r'};
            uint8_t reply[5];
            for (int k = 0; k < rounds; ++k) {
                uint32_t written = 0, count = 0, delivered = 0;
                write(handle, line, 9, &written);
                queue(handle, &count);
                read(handle, reply, 5, &delivered);
            }
            if (c.killed) {
                char ready = 1;
                if (::write(done[1], &ready, 1) != 1)
                    _exit(4);
                pause();
            }
            std::exit(0);
        }
        close(done[1]);
        char ready = 0;
        if (c.killed) {
            ASSERT_EQ(read(done[0], &ready, 1), 1) << "the child stopped before its last call";
            kill(child, SIGKILL);
        }
        close(done[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.killed)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        recording::Recording loaded;
        ASSERT_EQ(recording::ReadRecording(file, &loaded), "") << c.name;
        EXPECT_FALSE(loaded.cutShort) << c.name;
        ASSERT_EQ(loaded.calls.size(), 1u + 3u * rounds) << c.name;
        const recording::Call &last = loaded.calls.back();
        EXPECT_EQ(last.fn, "FT_Read") << c.name;
        EXPECT_EQ(last.in.size(), 5u) << c.name;
        // A host that exits leaves the file cut to its lines; a killed one, the room reserved
        // ahead of them.
        std::ifstream text(file, std::ios::binary);
        std::string contents((std::istreambuf_iterator<char>(text)),
                             std::istreambuf_iterator<char>());
        size_t lines = contents.find_last_not_of('\0') + 1;
        EXPECT_EQ(contents[lines - 1], '\n') << c.name;
        EXPECT_EQ(lines < contents.size(), c.killed) << c.name;
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
}
#endif

}  // namespace
