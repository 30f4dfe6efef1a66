// The operating-system waits: never shorter than asked (the settling read relies on it), not even
// when signals interrupt their sleeps, and on Linux the calling thread's timer slack is lowered
// only while the wait lasts. Built twice on POSIX systems: with clock_nanosleep and without it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "os_wait.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>

#include <atomic>
#endif

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>
#endif

namespace {

using Clock = std::chrono::steady_clock;

int64_t ElapsedMicroseconds(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Around the settling wait of 1,000 us, around the last 100 us that are watched on the clock
// rather than slept, and the degenerate zero; long enough to span a system tick on Windows
// (15.6 ms), short enough to keep the test quick.
TEST(OsWait, MicrosecondWaitsLastAtLeastAsLongAsAsked)
{
    for (uint64_t microseconds : {0u, 1u, 99u, 100u, 101u, 999u, 1000u, 1001u, 2500u, 16000u}) {
        for (int repeat = 0; repeat < 5; ++repeat) {
            Clock::time_point start = Clock::now();
            OsWaitMicroseconds(microseconds);
            EXPECT_GE(ElapsedMicroseconds(start), static_cast<int64_t>(microseconds))
                << microseconds << " us";
        }
    }
}

TEST(OsWait, MillisecondSleepsLastAtLeastAsLongAsAsked)
{
    for (uint32_t milliseconds : {0u, 1u, 2u, 17u}) {
        Clock::time_point start = Clock::now();
        OsSleepMilliseconds(milliseconds);
        EXPECT_GE(ElapsedMicroseconds(start), static_cast<int64_t>(milliseconds) * 1000)
            << milliseconds << " ms";
    }
}

#ifndef _WIN32
void IgnoreSignal(int) {}

// A signal that interrupts a sleep must not end the wait early: the remaining time is slept again,
// measured from the same deadline. A handler without SA_RESTART makes every sleep return EINTR.
TEST(OsWait, SignalsDuringAWaitDoNotShortenIt)
{
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    struct Case {
        const char *name;
        void (*wait)();
        int64_t microseconds;
    };
    const Case cases[] = {
        {"OsWaitMicroseconds(50000)", [] { OsWaitMicroseconds(50000); }, 50000},
        {"OsWaitMicrosecondsPlain(50000)", [] { OsWaitMicrosecondsPlain(50000); }, 50000},
        {"OsSleepMilliseconds(50)", [] { OsSleepMilliseconds(50); }, 50000},
    };
    for (const Case &c : cases) {
        std::atomic<bool> waiting{true};
        int64_t took = 0;
        std::thread waiter([&] {
            Clock::time_point start = Clock::now();
            c.wait();
            took = ElapsedMicroseconds(start);
            waiting = false;
        });
        pthread_t target = waiter.native_handle();
        int sent = 0;
        while (waiting) {
            pthread_kill(target, SIGUSR1);
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        waiter.join();
        EXPECT_GE(took, c.microseconds) << c.name << " after " << sent << " signals";
        EXPECT_GE(sent, 3) << c.name << ": too few signals reached the wait";
    }
    sigaction(SIGUSR1, &previous, nullptr);
}
#endif

#ifdef __linux__
// The slack another thread sees for this one, from /proc; -1 when it cannot be read.
long SlackOfThread(long threadId)
{
    // /proc/<thread id> addresses a thread like a process.
    std::ifstream file("/proc/" + std::to_string(threadId) + "/timerslack_ns");
    long slack = -1;
    if (!(file >> slack)) {
        return -1;
    }
    return slack;
}

// The host's thread keeps its own slack, whatever it was, and waits with slack 1 ns in between.
TEST(OsWait, TimerSlackIsLoweredForTheWaitAndRestoredAfterIt)
{
    for (unsigned long hostSlack : {50000ul, 123457ul, 1ul}) {
        long waitingThread = -1;
        long slackBefore = -1;
        long slackAfter = -1;
        long slackDuring = -1;
        std::thread waiter([&] {
            ASSERT_EQ(prctl(PR_SET_TIMERSLACK, hostSlack, 0, 0, 0), 0);
            waitingThread = static_cast<long>(syscall(SYS_gettid));
            slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
            OsWaitMicroseconds(300000);
            slackAfter = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitingThread > 0) {
            slackDuring = SlackOfThread(waitingThread);
        }
        waiter.join();
        EXPECT_EQ(slackBefore, static_cast<long>(hostSlack));
        EXPECT_EQ(slackAfter, static_cast<long>(hostSlack)) << "the host's thread was left changed";
        if (slackDuring >= 0) {
            EXPECT_EQ(slackDuring, 1) << "host slack " << hostSlack;
        } else {
            ADD_FAILURE() << "cannot read the waiting thread's slack from /proc";
        }
    }
}
#endif

}  // namespace
