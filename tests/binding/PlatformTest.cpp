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

#include "Eventually.h"
#include "ThreadCount.h"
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

struct WaitOutcome {
    bool raised;
    std::chrono::steady_clock::duration lasted;
};

// A wait on another thread, seen from this one.
class WaitElsewhere {
public:
    WaitElsewhere(PlatformStopSignal signal, uint32_t milliseconds)
        : outcome_(std::async(std::launch::async, [this, signal, milliseconds] {
              thread_ = currentThreadId();
              announced_ = true;
              const auto started = std::chrono::steady_clock::now();
              const bool raised = platformWaitStopSignal(signal, milliseconds);
              return WaitOutcome{raised, std::chrono::steady_clock::now() - started};
          })) {}

    // Returns once the waiting thread is blocked in the wait, where the
    // system shows threads' states (Linux): after its announcement nothing
    // but the wait can block it. Elsewhere once it is about to begin it.
    bool underWay() {
        if (!eventually([this] { return announced_.load(); })) return false;
        if (threadState(thread_) == ThreadState::Unknown) return true;
        return eventually([this] { return threadState(thread_) == ThreadState::Blocked; });
    }
    WaitOutcome get() { return outcome_.get(); }

private:
    std::atomic<long> thread_{-1};
    std::atomic<bool> announced_{false};
    std::future<WaitOutcome> outcome_;
};

// Far below the waits' own length, far above any scheduling delay: a wait
// that a raise failed to end runs into it.
const auto kRaiseEndsWaitWithin = std::chrono::seconds(30);
const uint32_t kWaitLongerThanAnyTest = 120000;

// A stop signal's wait is the loop's pause: never shorter than asked unless
// raised, and ended at once by a raise from another thread or one made
// before the wait began.
TEST(Platform, StopSignalWaitsItsTimeUnlessRaised) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 120));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));

    WaitElsewhere wait(signal, kWaitLongerThanAnyTest);
    ASSERT_TRUE(wait.underWay());
    platformRaiseStopSignal(signal);
    const WaitOutcome outcome = wait.get();
    EXPECT_TRUE(outcome.raised);
    EXPECT_LT(outcome.lasted, kRaiseEndsWaitWithin) << "the raise ended the wait";
    EXPECT_TRUE(platformWaitStopSignal(signal, 60000)) << "a raised signal stays raised";

    platformLowerStopSignal(signal);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platformWaitStopSignal(signal, 30));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));
    platformDestroyStopSignal(signal);
}

TEST(Platform, StopSignalRaiseEndsEveryWaitUnderWay) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    std::vector<std::unique_ptr<WaitElsewhere>> waits;
    for (int waiter = 0; waiter < 4; ++waiter)
        waits.push_back(std::make_unique<WaitElsewhere>(signal, kWaitLongerThanAnyTest));
    for (auto& wait : waits) ASSERT_TRUE(wait->underWay());
    platformRaiseStopSignal(signal);
    for (auto& wait : waits) {
        const WaitOutcome outcome = wait->get();
        EXPECT_TRUE(outcome.raised);
        EXPECT_LT(outcome.lasted, kRaiseEndsWaitWithin);
    }
    platformDestroyStopSignal(signal);
}

// A raise may land before the wait begins, between its test of the signal
// and its block in the system, or during the block: none may be lost. The
// rounds raise before the wait, as it begins (racing it, so that some land
// between the test and the block) and once it is blocked.
TEST(Platform, StopSignalRaiseIsNeverLostWhateverItsMomentAndLoweringRearmsIt) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    enum class Moment { BeforeTheWait, AsItBegins, DuringTheBlock };
    const Moment moments[] = {Moment::BeforeTheWait, Moment::AsItBegins, Moment::AsItBegins, Moment::DuringTheBlock};
    for (int round = 0; round < 200; ++round) {
        const Moment moment = moments[round % 4];
        if (moment == Moment::BeforeTheWait) platformRaiseStopSignal(signal);
        WaitElsewhere wait(signal, kWaitLongerThanAnyTest);
        if (moment == Moment::DuringTheBlock) ASSERT_TRUE(wait.underWay()) << "round " << round;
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
std::atomic<int>* handledSignals = nullptr;
void countSignal(int) {
    if (handledSignals) handledSignals->fetch_add(1);
}
#endif

// Crosses a second boundary of the clock, and on POSIX is interrupted by
// signal handlers, which wake the thread from its wait without a raise.
TEST(Platform, StopSignalLongWaitIsNotShortened) {
    PlatformStopSignal signal = platformCreateStopSignal();
    ASSERT_NE(signal, nullptr);
    const uint32_t milliseconds = 1250;
    WaitElsewhere wait(signal, milliseconds);
#ifndef _WIN32
    struct sigaction handler {};
    struct sigaction previous {};
    handler.sa_handler = countSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no SA_RESTART: the wait is interrupted
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);
    std::promise<pthread_t> waiterThread;
    std::atomic<long> waiterId{-1};
    std::atomic<int> handled{0};
    handledSignals = &handled;
    std::future<WaitOutcome> interrupted = std::async(std::launch::async, [&] {
        waiterThread.set_value(pthread_self());
        waiterId = currentThreadId();
        const auto started = std::chrono::steady_clock::now();
        const bool raised = platformWaitStopSignal(signal, milliseconds);
        return WaitOutcome{raised, std::chrono::steady_clock::now() - started};
    });
    const pthread_t waiter = waiterThread.get_future().get();
    ASSERT_TRUE(eventually([&] { return waiterId.load() >= 0; }));
    // Each kick lands in the wait, once the thread is blocked in it again.
    for (int kick = 0; kick < 10; ++kick) {
        ASSERT_TRUE(eventually([&] { return threadState(waiterId) == ThreadState::Blocked; })) << "kick " << kick;
        pthread_kill(waiter, SIGUSR1);
        ASSERT_TRUE(eventually([&] { return handled.load() > kick; })) << "kick " << kick;
    }
    const WaitOutcome afterSignals = interrupted.get();
    sigaction(SIGUSR1, &previous, nullptr);
    handledSignals = nullptr;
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
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().u8string());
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
    const std::filesystem::path folder =
        std::filesystem::u8path(::testing::TempDir() + "zocap-whole-\xc3\xa9\xe6\x8c\x87");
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
