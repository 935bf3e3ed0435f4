// Lifecycle calls from several host threads at once, and from callbacks while
// another thread is inside finalize: the library is driven as a host would,
// by path, and must neither crash, hang nor leave the device open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "Eventually.h"

namespace {
constexpr std::chrono::seconds kFinalizeBound{5};

// Runs an operation on a thread of its own and gives its result, or fails the
// test when it does not return in time (the thread is then left behind).
int32_t withinBound(std::function<int32_t()> operation) {
    auto task = std::make_shared<std::packaged_task<int32_t()>>(std::move(operation));
    std::future<int32_t> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(kFinalizeBound) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not return";
        std::abort();
    }
    return result.get();
}

class HostThreading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.loaded());
        ASSERT_TRUE(emu.loaded());
        device = emu.defaultDevice();
        emu.emuAttach(&device);
        capture = plugin.capture();
        ASSERT_NE(capture, nullptr);
    }
    void TearDown() override {
        if (plugin.capture()) plugin.capture()->finalize();
        EXPECT_EQ(emu.emuOpenHandles(), 0) << "a device was left open";
        EXPECT_EQ(emu.emuBadHandleCalls(), 0);
    }

    // Initializes with a status callback that acts on event 21 while this
    // thread is inside finalize, and gives finalize's result.
    int32_t finalizeWhileTheCallbackActs(CapStatusCallback callback);

    ScannerEmulator emu;
    PluginLibrary plugin;
    EmuDevice device{};
    ZoCaptureBase* capture = nullptr;
};

TEST_F(HostThreading, TwoThreadsFinalizingTogetherGiveOneOkAndOneNotReady) {
    for (int round = 0; round < 300; ++round) {
        ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
        if (round % 2) {
            ASSERT_TRUE(eventually([&] { return emu.emuOpenHandles() == 1; }));
        }
        std::atomic<bool> go{false};
        std::atomic<int32_t> results[2] = {{1}, {1}};
        std::vector<std::thread> threads;
        for (auto& result : results)
            threads.emplace_back([&] {
                while (!go) {
                }
                result = capture->finalize();
            });
        go = true;
        for (std::thread& thread : threads) thread.join();
        const int32_t first = results[0], second = results[1];
        EXPECT_TRUE((first == CAP_OK && second == CAP_ERR_NOT_READY) ||
                    (first == CAP_ERR_NOT_READY && second == CAP_OK))
            << "round " << round << ": " << first << ", " << second;
        EXPECT_EQ(emu.emuOpenHandles(), 0);
    }
}

TEST_F(HostThreading, InitializeRacingFinalizeEndsConsistent) {
    for (int round = 0; round < 40; ++round) {
        if (round % 2) {
            ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
        }
        std::atomic<bool> go{false};
        std::atomic<int32_t> initialized{1}, finalized{1};
        std::thread initializer([&] {
            while (!go) {
            }
            initialized = capture->initialize(nullptr);
        });
        std::thread finalizer([&] {
            while (!go) {
            }
            finalized = capture->finalize();
        });
        go = true;
        initializer.join();
        finalizer.join();
        EXPECT_TRUE(initialized == CAP_OK || initialized == CAP_ERR_ALREADY_INITIALIZED);
        EXPECT_TRUE(finalized == CAP_OK || finalized == CAP_ERR_NOT_READY);
        // Whichever came first, the session left is the one the results
        // tell of: one started by the round or by initialize, less one
        // ended by finalize.
        const int started = (round % 2) + (initialized == CAP_OK ? 1 : 0);
        const int ended = finalized == CAP_OK ? 1 : 0;
        ASSERT_GE(started - ended, 0) << initialized << ", " << finalized;
        ASSERT_LE(started - ended, 1) << initialized << ", " << finalized;
        EXPECT_EQ(capture->finalize(), started - ended == 1 ? CAP_OK : CAP_ERR_NOT_READY)
            << "initialize " << initialized << ", finalize " << finalized;
        EXPECT_EQ(capture->finalize(), CAP_ERR_NOT_READY);
        EXPECT_EQ(emu.emuOpenHandles(), 0);
    }
}

// The callback waits until the host thread is inside finalize: it has ended
// the session, which the object itself shows, since stopCapture then finds
// it not initialized, and it waits for the loop.
std::atomic<ZoCaptureBase*> target{nullptr};
std::atomic<int32_t> initializeFromCallback{1};
std::atomic<bool> callbackDone{false};

void waitUntilFinalizeWaits(const char* sensorId) {
    while (target.load()->stopCapture(sensorId) != CAP_ERR_NOT_READY) std::this_thread::yield();
}

void ZOCAP_CALLBACK destroyDuringFinalize(const char* sensorId, int32_t event) {
    if (event != CAP_EVENT_SENSOR_PLUGGED) return;
    waitUntilFinalizeWaits(sensorId);
    zoCaptureDestroy(target.exchange(nullptr));
    callbackDone = true;
}

void ZOCAP_CALLBACK initializeDuringFinalize(const char* sensorId, int32_t event) {
    if (event != CAP_EVENT_SENSOR_PLUGGED) return;
    waitUntilFinalizeWaits(sensorId);
    initializeFromCallback = target.load()->initialize(nullptr);
    callbackDone = true;
}

int32_t HostThreading::finalizeWhileTheCallbackActs(CapStatusCallback callback) {
    target = capture;
    callbackDone = false;
    if (capture->initialize(callback) != CAP_OK) return 1;
    if (!eventually([&] { return emu.emuOpenHandles() == 1; })) return 2;
    ZoCaptureBase* object = capture;
    return withinBound([object] { return object->finalize(); });
}

TEST_F(HostThreading, DestroyingFromACallbackWhileAnotherThreadFinalizesIsCompletedByThatFinalize) {
    EXPECT_EQ(finalizeWhileTheCallbackActs(destroyDuringFinalize), CAP_OK);
    EXPECT_TRUE(callbackDone);
    EXPECT_EQ(emu.emuOpenHandles(), 0);
    ZoCaptureBase* fresh = plugin.capture();
    ASSERT_NE(fresh, nullptr) << "the next call hands out a fresh object";
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY);
}

// A callback's initialize is refused whenever it comes; here, while another
// thread finalizes, it must not start a session that outlives that finalize.
TEST_F(HostThreading, InitializeFromACallbackDuringAFinalizeLeavesNoSessionBehind) {
    EXPECT_EQ(finalizeWhileTheCallbackActs(initializeDuringFinalize), CAP_OK);
    EXPECT_TRUE(callbackDone);
    EXPECT_EQ(initializeFromCallback, CAP_ERR_ALREADY_INITIALIZED);
    EXPECT_EQ(capture->finalize(), CAP_ERR_NOT_READY) << "no second session was started";
}
}  // namespace
