// The taps' shared session: records get consecutive numbers and share one payload budget, and a
// write that fails in the middle of a session turns the call's status into the failure status
// and stops the tap.
#include <gtest/gtest.h>

#include <cstdio>

#include "recording.h"
#include "tap_session.h"

namespace {

const char *const kNoCalls[] = {""};
const tap::TapNames kNames = {
    "test_tap", "usb2", "TEST_TAP_LIBRARY", "TEST_TAP_FILE", "TEST_TAP_BUDGET", kNoCalls, 0};

// A session already started on `path` with `budget` payload bytes.
void StartOn(tap::Session *session, const char *path, uint64_t budget)
{
    session->started = true;
    session->working = true;
    session->path = path;
    session->file = std::fopen(path, "wb");
    session->budgetLeft = budget;
    ASSERT_NE(session->file, nullptr);
}

tap::TapCall WriteCall(const tap::Session &session, size_t bytes)
{
    tap::TapCall call = tap::Begin(session, "FT_Write", nullptr);
    call.record.hasOut = true;
    call.record.outLength = bytes;
    call.record.out.assign(bytes, 0xAB);
    return call;
}

TEST(TapSession, RecordsShareOneBudgetAndKeepTheirLengths)
{
    std::string path = testing::TempDir() + "tap_session_budget.jsonl";
    tap::Session session;
    StartOn(&session, path.c_str(), 10);
    tap::TapCall first = WriteCall(session, 9), second = WriteCall(session, 9),
                 third = WriteCall(session, 9);
    for (tap::TapCall *call : {&first, &second, &third})
        EXPECT_EQ(tap::Finish(session, kNames, call, 0, 18), 0u);
    std::fclose(session.file);

    recording::Call back[3];
    std::FILE *file = std::fopen(path.c_str(), "rb");
    char line[512];
    for (recording::Call &call : back) {
        ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
        std::string text(line);
        text.pop_back();
        ASSERT_EQ(recording::DecodeCall(text, &call), "") << text;
    }
    std::fclose(file);
    std::remove(path.c_str());
    // 9 + 1 + 0 bytes kept of 9 + 9 + 9; every length kept.
    EXPECT_EQ(back[0].out.size(), 9u);
    EXPECT_EQ(back[1].out.size(), 1u);
    EXPECT_EQ(back[2].out.size(), 0u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(back[k].seq, static_cast<uint64_t>(k + 1));
        EXPECT_EQ(back[k].outLength, 9u);
    }
}

TEST(TapSession, AWriteThatFailsMidSessionFailsTheCallAndStopsTheTap)
{
    tap::Session session;
    StartOn(&session, "/dev/full", 100);
    tap::TapCall call = WriteCall(session, 9);
    EXPECT_EQ(tap::Finish(session, kNames, &call, 0, 18), 18u);
    EXPECT_FALSE(session.working);
    tap::TapCall later = WriteCall(session, 9);
    EXPECT_FALSE(tap::Append(session, kNames, &later.record));
    std::fclose(session.file);
}

}  // namespace
