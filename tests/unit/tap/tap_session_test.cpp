// The taps' shared session: records get consecutive numbers and share one payload budget; the
// lines are the format's own text; a recording is opened only where nobody else can read it,
// replace it or take its name first; and a write that fails in the middle of a session turns the
// call's status into the failure status and stops the tap, the lines before it kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "recording.h"
#include "tap_session.h"

namespace {

const char *const kNoCalls[] = {""};
const tap::TapNames kNames = {
    "test_tap", "usb2", "TEST_TAP_LIBRARY", "TEST_TAP_FILE", "TEST_TAP_BUDGET", kNoCalls, 0};

// A fresh folder of the test's own.
std::string Folder(const std::string &name)
{
    std::string folder = testing::TempDir() + "tap_session_" + name;
    std::string command = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    return folder;
}

std::string Contents(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

mode_t Mode(const std::string &path)
{
    struct stat info;
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A session already started on `path`, its header written, with `budget` payload bytes.
void StartOn(tap::Session *session, const std::string &path, uint64_t budget)
{
    session->started = true;
    session->working = true;
    session->budgetLeft = budget;
    ASSERT_EQ(tap::OpenNamedRecording(*session, path), "");
    recording::Header header;
    header.family = "usb2";
    std::string line = recording::EncodeHeader(header) + "\n";
    ASSERT_TRUE(tap::WriteRecording(session->file, line.data(), line.size()));
}

tap::TapCall WriteCall(const tap::Session &session, size_t bytes)
{
    tap::TapCall call = tap::Begin(session, "FT_Write", nullptr);
    call.record.hasOut = true;
    call.record.outLength = bytes;
    call.record.out.assign(bytes, 0xAB);
    return call;
}

// The lines are what the format's encoder writes, at the edges of what a line holds: every byte
// value in texts and payloads, the largest and most negative numbers, empty and cut payloads.
TEST(TapSession, LinesAreTheFormatsOwnText)
{
    std::vector<recording::Call> calls(4);
    calls[0].fn = "FT_Close";  // no arguments, bytes or devices
    recording::Call &full = calls[1];
    full.seq = UINT64_MAX;
    full.timeUs = 1234567890123;
    full.durationUs = 7;
    full.fn = "FT_GetDeviceInfoList";
    full.handle = UINT64_MAX;
    full.args = {{"room", 2}, {"wait", INT64_MIN}, {"index", -1}, {"zero", 0}};
    full.status = UINT32_MAX;
    full.results = {{"count", 2}, {"handle", -1}};
    full.hasDevices = true;
    full.devices.resize(2);  // the second with every field zero and empty texts
    for (int b = 1; b < 256; ++b)
        full.devices[0].Description.push_back(static_cast<char>(b));
    full.devices[0].SerialNumber = "\"\\/\x7f";
    full.devices[0].Flags = UINT32_MAX;
    full.devices[0].ftHandle = UINT64_MAX;
    recording::Call &bytes = calls[2];
    bytes.fn = "FT_Read";
    bytes.hasIn = true;
    bytes.inLength = 300;
    for (int b = 0; b < 256; ++b)
        bytes.in.push_back(static_cast<uint8_t>(b));
    bytes.hasOut = true;  // handed over, none kept
    bytes.outLength = 9;
    calls[3].fn = "FT_ReadPipe";
    calls[3].hasIn = true;       // a queued read: nothing delivered yet
    calls[3].hasDevices = true;  // an empty device list
    for (const recording::Call &call : calls) {
        std::string line;
        tap::EncodeCallLine(call, &line);
        EXPECT_EQ(line, recording::EncodeCall(call) + "\n");
    }
}

TEST(TapSession, RecordsShareOneBudgetAndKeepTheirLengths)
{
    std::string path = Folder("budget") + "/recording.jsonl";
    tap::Session session;
    StartOn(&session, path, 10);
    tap::TapCall first = WriteCall(session, 9), second = WriteCall(session, 9),
                 third = WriteCall(session, 9);
    for (tap::TapCall *call : {&first, &second, &third})
        EXPECT_EQ(tap::Finish(session, kNames, call, 0, 18), 0u);
    tap::CloseRecording(session.file);

    std::ifstream file(path);
    recording::Call back[3];
    std::string text;
    std::getline(file, text);  // the header
    for (recording::Call &call : back) {
        ASSERT_TRUE(std::getline(file, text));
        ASSERT_EQ(recording::DecodeCall(text, &call), "") << text;
    }
    EXPECT_FALSE(std::getline(file, text)) << "after the lines: " << text;
    // 9 + 1 + 0 bytes kept of 9 + 9 + 9; every length kept.
    EXPECT_EQ(back[0].out.size(), 9u);
    EXPECT_EQ(back[1].out.size(), 1u);
    EXPECT_EQ(back[2].out.size(), 0u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(back[k].seq, static_cast<uint64_t>(k + 1));
        EXPECT_EQ(back[k].outLength, 9u);
    }
}

// A file system that cannot map the file (here: a descriptor open for writing only, which no
// shared mapping takes) gets every line written to the file directly, and no room reserved.
TEST(TapSession, AFileThatCannotBeMappedTakesTheLinesDirectly)
{
    std::string path = Folder("unmapped") + "/recording.jsonl";
    tap::Session session;
    session.file.chunkBytes = 64 << 10;
    session.started = session.working = true;
    session.budgetLeft = 100;
    ASSERT_EQ(tap::OpenNamedRecording(session, path), "");
    int writeOnly = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    ASSERT_EQ(dup2(writeOnly, session.file.fd), session.file.fd);
    close(writeOnly);
    recording::Header header;
    header.family = "usb2";
    std::string line = recording::EncodeHeader(header) + "\n";
    ASSERT_TRUE(tap::WriteRecording(session.file, line.data(), line.size()));
    for (int k = 0; k < 3; ++k) {
        tap::TapCall call = WriteCall(session, 9);
        EXPECT_EQ(tap::Finish(session, kNames, &call, 0, 18), 0u);
    }
    std::string contents = Contents(path);
    EXPECT_EQ(contents.find('\0'), std::string::npos);
    recording::Recording loaded;
    ASSERT_EQ(recording::ReadRecording(path, &loaded), "");
    EXPECT_EQ(loaded.calls.size(), 3u);
    EXPECT_FALSE(loaded.cutShort);
}

// The file named for a recording: whatever stands at the path, the recording never reaches
// another file through it, and what it writes only its user can read.
TEST(TapSession, NamedRecordingIsPrivateAndNeverFollowsALink)
{
    std::string folder = Folder("named");
    std::string victim = folder + "/victim.txt";
    const std::string victimText = "another file's contents\n";
    std::ofstream(victim) << victimText;
    umask(022);
    struct Case {
        const char *name;
        void (*prepare)(const std::string &at, const std::string &target);
        const char *why;  // empty: the recording is opened, empty, mode 0600
    } cases[] = {
        {"new", [](const std::string &, const std::string &) {}, ""},
        {"existing",
         [](const std::string &at, const std::string &) {
             std::ofstream(at) << "an old recording\n";
             chmod(at.c_str(), 0644);
         },
         ""},
        {"link",
         [](const std::string &at, const std::string &target) {
             ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
         },
         "it is a symbolic link"},
        {"dangling_link",
         [](const std::string &at, const std::string &target) {
             ASSERT_EQ(symlink((target + ".new").c_str(), at.c_str()), 0);
         },
         "it is a symbolic link"},
        {"fifo",
         [](const std::string &at, const std::string &) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         "not a regular file"},
        {"hard_link",
         [](const std::string &at, const std::string &target) {
             ASSERT_EQ(link(target.c_str(), at.c_str()), 0);
         },
         "it is a hard link (the file has another name)"},
    };
    const unsigned victimMode = Mode(victim);
    for (const Case &c : cases) {
        std::string path = folder + "/" + c.name + ".jsonl";
        c.prepare(path, victim);
        tap::Session session;
        EXPECT_EQ(tap::OpenNamedRecording(session, path), c.why) << c.name;
        if (!*c.why) {
            EXPECT_EQ(Mode(path), 0600u) << c.name;
            EXPECT_EQ(Contents(path), "") << c.name;
            // Held: a second tap named to the same file refuses it and leaves it alone.
            tap::Session other;
            EXPECT_EQ(tap::OpenNamedRecording(other, path), "another tap is writing it");
        }
        EXPECT_EQ(Contents(victim), victimText) << c.name;
        EXPECT_EQ(Mode(victim), victimMode) << c.name;
        EXPECT_NE(access((victim + ".new").c_str(), F_OK), 0) << c.name;
    }
}

// With no file named, the recording goes to the user's own folder in the temporary folder: made
// private when missing, refused when anyone else could read or replace what is in it; its name
// carries a random part, so no set of files made beforehand stands in its way.
TEST(TapSession, DefaultRecordingGoesToAPrivateFolder)
{
    std::string tmp = Folder("default");
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string own = tmp + "/ftbridge-" + std::to_string(geteuid());
    auto now = std::chrono::system_clock::now();
    struct Case {
        const char *name;
        void (*prepare)(const std::string &at, const std::string &top);
        const char *why;  // empty: a new file in `own`, mode 0600
    } cases[] = {
        {"missing", [](const std::string &, const std::string &) {}, ""},
        {"there", [](const std::string &at, const std::string &) { mkdir(at.c_str(), 0700); }, ""},
        {"open_to_others",
         [](const std::string &at, const std::string &) {
             mkdir(at.c_str(), 0700);
             chmod(at.c_str(), 0777);
         },
         "other users may write in the folder"},
        {"another_users",
         [](const std::string &at, const std::string &) {
             mkdir(at.c_str(), 0700);
             ASSERT_EQ(chown(at.c_str(), geteuid() + 1, getegid()), 0);
         },
         "the folder belongs to another user"},
        {"link",
         [](const std::string &at, const std::string &top) {
             ASSERT_EQ(mkdir((top + "/elsewhere").c_str(), 0700), 0);
             ASSERT_EQ(symlink((top + "/elsewhere").c_str(), at.c_str()), 0);
         },
         "not a folder but a link or a file"},
        {"file", [](const std::string &at, const std::string &) { std::ofstream(at) << "x"; },
         "not a folder but a link or a file"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(std::system(("rm -rf '" + own + "' '" + tmp + "/elsewhere'").c_str()), 0);
        if (std::string(c.name) == "another_users" && geteuid() != 0) {
            std::printf("(skipped %s: only root can give a folder away)\n", c.name);
            continue;
        }
        c.prepare(own, tmp);
        tap::Session session;
        std::string why = tap::OpenDefaultRecording(session, kNames, now);
        EXPECT_EQ(why, c.why) << c.name;
        if (*c.why) {
            EXPECT_EQ(session.path, own + "/") << c.name;
            continue;
        }
        EXPECT_EQ(Mode(own), 0700u) << c.name;
        EXPECT_EQ(Mode(session.path), 0600u) << c.name;
        std::string name = session.path.substr(own.size() + 1);
        EXPECT_TRUE(std::regex_match(name, std::regex("test_tap-\\d{8}-\\d{6}-\\d+-[0-9a-f]{16}"
                                                      "\\.jsonl")))
            << name;
        // The names a file made beforehand could take: the same time and process, numbered.
        std::string stamp = name.substr(0, name.rfind('-'));
        for (int k = 0; k <= 100; ++k)
            std::ofstream(own + "/" + stamp + (k ? "-" + std::to_string(k) : "") + ".jsonl");
        tap::Session next;
        EXPECT_EQ(tap::OpenDefaultRecording(next, kNames, now), "") << c.name;
        EXPECT_NE(next.path, session.path);
        EXPECT_EQ(Contents(next.path), "");
    }
    unsetenv("TMPDIR");
}

// Records calls of 1,000 bytes each on `path` under a file-size limit until one fails, then
// says on stderr how the session ended and exits.
void FillUntilFull(const std::string &path)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    tap::Session session;
    session.file.chunkBytes = 64 << 10;
    StartOn(&session, path, 1 << 30);
    uint32_t status = 0;
    int calls = 0;
    while (calls < 10000 && status == 0) {
        tap::TapCall call = WriteCall(session, 1000);
        status = tap::Finish(session, kNames, &call, 0, 18);
        ++calls;
    }
    tap::TapCall later = WriteCall(session, 9);
    bool written = tap::Append(session, kNames, &later.record);
    tap::CloseRecording(session.file);
    std::fprintf(stderr, "status %u after %d calls, working %d, later %d\n", status, calls,
                 session.working, written);
    std::exit(0);
}

TEST(TapSession, AWriteThatFailsMidSessionFailsTheCallAndStopsTheTap)
{
    std::string path = Folder("full") + "/recording.jsonl";
    // A file-size limit stands in for a full disk; it is the child's own.
    EXPECT_EXIT(
        FillUntilFull(path), testing::ExitedWithCode(0),
        "test_tap: cannot write the recording '.*' \\(File too large\\); this call and every "
        "later one fail\nstatus 18 after 1[0-9][0-9] calls, working 0, later 0");
    // The calls before the failing one are in the file, and nothing of the failing one.
    recording::Recording loaded;
    ASSERT_EQ(recording::ReadRecording(path, &loaded), "");
    EXPECT_FALSE(loaded.cutShort);
    EXPECT_GT(loaded.calls.size(), 99u);
}

}  // namespace
