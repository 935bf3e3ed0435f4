// Slot 0 of a MinGW-built object, called as an MSVC host calls it: one
// function taking a flags word whose bit 0 says "also free the memory". This
// program links the plug-in's code directly, so that its own operator delete
// sees whether the object's storage is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "Eventually.h"
#include "MemberCall.h"
#include "ScannerEmulator.h"
#include "capture/ZoCaptureFutronic.h"
#include "exports/PluginList.h"

namespace {

std::atomic<void*> watchedStorage{nullptr};
std::atomic<int> watchedFrees{0};

void noteFree(void* storage) {
    if (storage && storage == watchedStorage.load()) ++watchedFrees;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* storage = std::malloc(size ? size : 1)) return storage;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* storage) noexcept {
    noteFree(storage);
    std::free(storage);
}
void operator delete(void* storage, std::size_t) noexcept {
    noteFree(storage);
    std::free(storage);
}

namespace {

ZoCaptureBase* callSlotZero(ZoCaptureBase* capture, unsigned int flags) {
    using ScalarDeletingDestructor = ZoCaptureBase*(ZOCAP_MEMBER_CALL*)(ZoCaptureBase*, unsigned int);
    void* slot = (*reinterpret_cast<void***>(capture))[0];
    return reinterpret_cast<ScalarDeletingDestructor>(slot)(capture, flags);
}

// What the status callback destroys, and what slot 0 answered it.
std::atomic<ZoCaptureBase*> destroyOnPlugged{nullptr};
std::atomic<ZoCaptureBase*> answerOnPlugged{nullptr};

void destroyWhenPlugged(const char*, int32_t event) {
    ZoCaptureBase* capture = destroyOnPlugged.exchange(nullptr);
    if (event == CAP_EVENT_SENSOR_PLUGGED && capture) answerOnPlugged = callSlotZero(capture, 1u);
}

class SlotZero : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emu.loaded());
        EmuDevice device = emu.defaultDevice();
        emu.emuAttach(&device);
        watchedFrees = 0;
    }
    void TearDown() override { watchedStorage = nullptr; }

    // Initializes the object and waits until its loop holds the device open.
    void initializeWithDeviceOpen(ZoCaptureFutronic* capture) {
        watchedStorage = static_cast<void*>(capture);
        ASSERT_EQ(capture->initialize(nullptr), CAP_OK);
        ASSERT_TRUE(eventually([&] { return emu.emuOpenHandles() == 1; }));
    }

    static ZoCaptureFutronic* handedOut() { return static_cast<ZoCaptureFutronic*>(handOutCaptureObject()[0]); }

    ScannerEmulator emu;
};

TEST_F(SlotZero, FlagOneFinalizesFreesAndLetsAFreshObjectBeHandedOut) {
    ZoCaptureBase** list = handOutCaptureObject();
    ZoCaptureFutronic* capture = static_cast<ZoCaptureFutronic*>(list[0]);
    ASSERT_NE(capture, nullptr);
    initializeWithDeviceOpen(capture);

    ZoCaptureBase* base = capture;
    EXPECT_EQ(callSlotZero(base, 1u), base);
    EXPECT_EQ(watchedFrees, 1);
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "destruction finalizes, closing the device";
    EXPECT_EQ(list[0], nullptr);
    watchedStorage = nullptr;

    ZoCaptureBase* fresh = handedOut();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY);
    EXPECT_EQ(fresh->initialize(nullptr), CAP_OK);
    zoCaptureDestroy(fresh);
    EXPECT_EQ(emu.emuOpenHandles(), 0);
    EXPECT_EQ(emu.emuBadHandleCalls(), 0);
}

TEST_F(SlotZero, FlagZeroDestroysButLeavesTheStorageToTheCaller) {
    ZoCaptureFutronic* capture = ZoCaptureFutronic::create();
    ASSERT_NE(capture, nullptr);
    initializeWithDeviceOpen(capture);

    ZoCaptureBase* base = capture;
    EXPECT_EQ(callSlotZero(base, 0u), base);
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "destruction finalizes, closing the device";
    EXPECT_EQ(watchedFrees, 0);
    ::operator delete(static_cast<void*>(capture));
}

// From its own callback the object cannot join its thread: slot 0 still
// closes the device and frees the object before it returns to the loop.
TEST_F(SlotZero, FlagOneFromACallbackClosesTheDeviceAndFreesTheObject) {
    ZoCaptureFutronic* capture = handedOut();
    ASSERT_NE(capture, nullptr);
    ZoCaptureBase* base = capture;
    destroyOnPlugged = base;
    answerOnPlugged = nullptr;
    watchedStorage = static_cast<void*>(capture);
    ASSERT_EQ(capture->initialize(destroyWhenPlugged), CAP_OK);

    ASSERT_TRUE(eventually([] { return answerOnPlugged.load() != nullptr; }));
    EXPECT_EQ(answerOnPlugged, base);
    EXPECT_EQ(watchedFrees, 1);
    EXPECT_EQ(emu.emuOpenHandles(), 0);
    watchedStorage = nullptr;
    ZoCaptureBase* fresh = handedOut();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->finalize(), CAP_ERR_NOT_READY);
    zoCaptureDestroy(fresh);
}

}  // namespace
