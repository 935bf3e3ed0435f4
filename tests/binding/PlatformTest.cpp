// The operating system layer's contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "platform/diagnostics.h"
#include "platform/platform.h"

namespace {

TEST(Platform, LoadsByFileNameAndLooksUpSymbols) {
    EXPECT_EQ(platformLoadLibrary("no-such-library.dll"), nullptr);
    EXPECT_NE(platformLastLoadErrorText(), "") << "the system says why";
    EXPECT_EQ(platformLoadLibrary(nullptr), nullptr);
    PlatformLibrary library = platformLoadLibrary("ftrScanAPI.dll");
    ASSERT_NE(library, nullptr) << "the emulator is on the library search path";
    uint64_t lookups = platformSymbolLookupCount();
    EXPECT_NE(platformLookupSymbol(library, "ftrScanOpenDevice"), nullptr);
    EXPECT_EQ(platformLookupSymbol(library, "ftrScanNoSuchEntry"), nullptr);
    EXPECT_EQ(platformSymbolLookupCount() - lookups, 2u);
    PlatformLibrary again = platformLoadLibrary("ftrScanAPI.dll");
    EXPECT_EQ(again, library) << "a second load by name reaches the loaded copy";
    platformFreeLibrary(again);
    platformFreeLibrary(library);
    platformFreeLibrary(nullptr);
}

// The plug-in is loaded by the name hosts use (on Linux its SONAME, a link to
// the versioned file); the emulator declares no version at all.
TEST(Platform, LibraryVersionIsWhatTheFileDeclares) {
    PlatformLibrary plugin = platformLoadLibrary(ZOCAP_TEST_PLUGIN_LOAD_PATH);
    ASSERT_NE(plugin, nullptr) << ZOCAP_TEST_PLUGIN_LOAD_PATH;
    EXPECT_EQ(platformLibraryVersion(plugin), ZOCAP_TEST_PLUGIN_VERSION);
    PlatformLibrary emulator = platformLoadLibrary("ftrScanAPI.dll");
    ASSERT_NE(emulator, nullptr);
    EXPECT_EQ(platformLibraryVersion(emulator), "");
    EXPECT_EQ(platformLibraryVersion(nullptr), "");
    platformFreeLibrary(emulator);
    platformFreeLibrary(plugin);
}

// Windows tick counts advance in steps of up to about 16 ms.
TEST(Platform, SleepLastsAtLeastItsTimeAndTheTickClockFollows) {
    const auto started = std::chrono::steady_clock::now();
    const uint32_t startTick = platformTickCount();
    platformSleep(60);
    const uint32_t ticks = platformTickCount() - startTick;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(59));
    EXPECT_GE(ticks, 60u - 17u);
}

// Starting and joining a thread are system calls that may themselves set the
// caller's code, so the codes are compared while both threads are running.
TEST(Platform, LastErrorBelongsToTheCallingThread) {
    std::atomic<int> step{0};
    uint32_t seenElsewhere = 1;
    std::thread other([&] {
        while (step.load() != 1) {
        }
        platformSetLastError(2);
        seenElsewhere = platformLastError();
        step.store(2);
    });
    platformSetLastError(31);
    step.store(1);
    while (step.load() != 2) {
    }
    const uint32_t seenHere = platformLastError();
    other.join();
    EXPECT_EQ(seenElsewhere, 2u);
    EXPECT_EQ(seenHere, 31u);
    platformSetLastError(0);
    EXPECT_EQ(platformLastError(), 0u);
}

}  // namespace

namespace {
// The tool and the tests hand folder names in any language to the scanner
// library and the tracer through the environment.
TEST(Platform, AnEnvironmentVariableSetInAnyLanguageReadsBackTheSame) {
    const char* const name = "ZOCAP_TEST_VARIABLE";
    const char* const value = "C:\\Apps\\\xE5\xBC\xA0\xE4\xBC\x9F\\trace.log";  // C:\Apps\张伟\trace.log
    platformSetEnvironment(name, value);
    EXPECT_EQ(platformEnvironmentVariable(name), value);
    platformSetEnvironment(name, "");
    EXPECT_EQ(platformEnvironmentVariable(name), "");
}

int32_t answerArgument(void* argument) { return *static_cast<int32_t*>(argument); }

TEST(Platform, AThreadRunsItsMainAndJoiningGivesItsResult) {
    int32_t value = 42;
    PlatformThread thread = platformStartThread(answerArgument, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(platformIsCurrentThread(thread));
    EXPECT_EQ(platformJoinThread(thread), 42);
}

#ifndef _WIN32
// 1 when the thread's mask blocks what a host's handlers catch and leaves
// faults deliverable, 0 otherwise.
int32_t blocksOnlyAsynchronousSignals(void*) {
    sigset_t mask;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0) return 0;
    for (int hostSignal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD, SIGPROF, SIGRTMIN + 4})
        if (!sigismember(&mask, hostSignal)) return 0;
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        if (sigismember(&mask, fault)) return 0;
    return 1;
}

// A host's handler running on our thread would end its pauses early and run
// host code where the host does not expect it; a fault must still reach the
// host's crash handler. The creating thread's own mask is left as it was.
TEST(Platform, AThreadBlocksTheHostsSignalsButNotFaults) {
    sigset_t before, after;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &before), 0);
    PlatformThread thread = platformStartThread(blocksOnlyAsynchronousSignals, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(platformJoinThread(thread), 1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &after), 0);
    for (int number = 1; number < SIGRTMIN; ++number)
        EXPECT_EQ(sigismember(&before, number), sigismember(&after, number)) << "signal " << number;
}
#endif

// A stop signal's wait is the loop's pause: never shorter than asked unless
// raised, and ended at once by a raise from another thread or one made
// before the wait began.
TEST(Platform, StopSignalWaitsItsTimeUnlessRaised) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 120));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));

    std::thread raiser([signal] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platformRaiseStopSignal(signal);
    });
    started = std::chrono::steady_clock::now();
    EXPECT_TRUE(platformWaitStopSignal(signal, 60000));
    raiser.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the raise ended the wait";
    EXPECT_TRUE(platformWaitStopSignal(signal, 60000)) << "a raised signal stays raised";

    platformLowerStopSignal(signal);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
    platformDestroyStopSignal(signal);
}

struct WaitOutcome {
    bool raised;
    std::chrono::steady_clock::duration lasted;
};

std::future<WaitOutcome> waitOnAnotherThread(PlatformStopSignal signal, uint32_t milliseconds) {
    return std::async(std::launch::async, [signal, milliseconds] {
        const auto started = std::chrono::steady_clock::now();
        const bool raised = platformWaitStopSignal(signal, milliseconds);
        return WaitOutcome{raised, std::chrono::steady_clock::now() - started};
    });
}

// Far below the waits' own length, far above any scheduling delay: a wait
// that a raise failed to end runs into it.
const auto kRaiseEndsWaitWithin = std::chrono::seconds(30);
const uint32_t kWaitLongerThanAnyTest = 120000;

TEST(Platform, StopSignalRaiseEndsEveryWaitUnderWay) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    std::vector<std::future<WaitOutcome>> waits;
    for (int waiter = 0; waiter < 4; ++waiter) waits.push_back(waitOnAnotherThread(signal, kWaitLongerThanAnyTest));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platformRaiseStopSignal(signal);
    for (auto& wait : waits) {
        const WaitOutcome outcome = wait.get();
        EXPECT_TRUE(outcome.raised);
        EXPECT_LT(outcome.lasted, kRaiseEndsWaitWithin);
    }
    platformDestroyStopSignal(signal);
}

// A raise may land before the wait begins, between its test of the signal
// and its block in the system, or during the block: none may be lost.
TEST(Platform, StopSignalRaiseIsNeverLostWhateverItsMomentAndLoweringRearmsIt) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    const std::chrono::microseconds raiseAfter[] = {std::chrono::microseconds(0), std::chrono::microseconds(10),
                                                    std::chrono::microseconds(100), std::chrono::microseconds(2000)};
    for (int round = 0; round < 200; ++round) {
        const auto delay = raiseAfter[round % 4];
        std::future<WaitOutcome> wait = waitOnAnotherThread(signal, kWaitLongerThanAnyTest);
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        platformRaiseStopSignal(signal);
        const WaitOutcome outcome = wait.get();
        ASSERT_TRUE(outcome.raised) << "round " << round;
        ASSERT_LT(outcome.lasted, kRaiseEndsWaitWithin) << "round " << round;
        platformLowerStopSignal(signal);
        ASSERT_FALSE(platformWaitStopSignal(signal, 0)) << "lowered again in round " << round;
    }
    platformRaiseStopSignal(signal);
    EXPECT_TRUE(platformWaitStopSignal(signal, 0)) << "a raise before the wait ends even a wait of no time";
    platformDestroyStopSignal(signal);
}

#ifndef _WIN32
void ignoreSignal(int) {}
#endif

// Crosses a second boundary of the clock, and on POSIX is interrupted by
// signal handlers, which wake the thread from its wait without a raise.
TEST(Platform, StopSignalLongWaitIsNotShortened) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    const uint32_t milliseconds = 1250;
    std::future<WaitOutcome> wait = waitOnAnotherThread(signal, milliseconds);
#ifndef _WIN32
    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = ignoreSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: the wait is interrupted
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
    std::promise<pthread_t> waiterThread;
    std::future<WaitOutcome> interrupted = std::async(std::launch::async, [signal, &waiterThread] {
        waiterThread.set_value(pthread_self());
        const auto started = std::chrono::steady_clock::now();
        const bool raised = platformWaitStopSignal(signal, milliseconds);
        return WaitOutcome{raised, std::chrono::steady_clock::now() - started};
    });
    const pthread_t waiter = waiterThread.get_future().get();
    for (int kick = 0; kick < 10; ++kick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(waiter, SIGUSR1);
    }
    const WaitOutcome afterSignals = interrupted.get();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_FALSE(afterSignals.raised);
    EXPECT_GE(afterSignals.lasted, std::chrono::milliseconds(milliseconds)) << "signal handlers shortened the wait";
#endif
    const WaitOutcome outcome = wait.get();
    EXPECT_FALSE(outcome.raised);
    EXPECT_GE(outcome.lasted, std::chrono::milliseconds(milliseconds));
    platformDestroyStopSignal(signal);
}
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().u8string());
    return names;
}

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whole or not at all: the target holds all it held before or all the new
// bytes, no temporary file stays beside it, and a failure says why. The
// name is not ASCII, as a folder in any language may be.
TEST(Platform, WritesAWholeFileThroughATemporaryBesideItOrNone) {
    const std::filesystem::path folder = std::filesystem::u8path(::testing::TempDir() + "zocap-whole-\xc3\xa9\xe6\x8c\x87");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string target = (folder / std::filesystem::u8path("print-\xe6\x8c\x87.png")).u8string();
    std::string reason;
    ASSERT_TRUE(platformWriteWholeFile(target, "first, and longer", 17, reason)) << reason;
    ASSERT_TRUE(platformWriteWholeFile(target, "second", 6, reason)) << reason;
    EXPECT_EQ(contentOf(std::filesystem::u8path(target)), "second");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"print-\xe6\x8c\x87.png"});

    // A folder of that name cannot be replaced by a file: it stays as it was.
    const std::string occupied = (folder / "occupied").u8string();
    std::filesystem::create_directories(std::filesystem::u8path(occupied) / "inside");
    reason.clear();
    EXPECT_FALSE(platformWriteWholeFile(occupied, "bytes", 5, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(occupied) / "inside"));
    const std::vector<std::string> expected = {"occupied", "print-\xe6\x8c\x87.png"};
    std::vector<std::string> names = namesIn(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "no temporary file is left";

    reason.clear();
    EXPECT_FALSE(platformWriteWholeFile((folder / "no-such-folder" / "x.png").u8string(), "bytes", 5, reason));
    EXPECT_FALSE(reason.empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
