// Creation of the capture object when memory runs out at each of its
// allocations in turn: the handing-out call returns a null entry without
// blocking, and the next call, with memory back, gives a working object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>
#include <thread>

#include "ScannerEmulator.h"
#include "ZoCapture.h"
#include "exports/PluginList.h"

namespace {
// Counts down the non-throwing allocations; the one that reaches zero fails.
std::atomic<int> allocationsBeforeFailure{-1};

bool failThisAllocation() {
    int left = allocationsBeforeFailure.load();
    while (left >= 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    return left == 0;
}
}  // namespace

// The replacements allocate as the throwing forms do, so the usual delete
// frees what they give.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failThisAllocation()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (failThisAllocation()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {
ZoCaptureBase* handOutWithin5Seconds() {
    std::packaged_task<ZoCaptureBase*()> task([] { return handOutCaptureObject()[0]; });
    std::future<ZoCaptureBase*> result = task.get_future();
    std::thread caller(std::move(task));
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the handing-out call hangs";
        std::abort();
    }
    caller.join();
    return result.get();
}

TEST(CreationFailure, EachFailedAllocationGivesANullEntryAndTheNextCallRetries) {
    ScannerEmulator emu;
    ASSERT_TRUE(emu.loaded());
    int failedCreations = 0;
    for (int failing = 0; failing < 64; ++failing) {
        allocationsBeforeFailure = failing;
        ZoCaptureBase* capture = handOutWithin5Seconds();
        const bool failureHappened = allocationsBeforeFailure.exchange(-1) < 0;
        if (!failureHappened) {
            // Every allocation of the creation has been made to fail once.
            ASSERT_NE(capture, nullptr);
            zoCaptureDestroy(capture);
            break;
        }
        if (capture) {
            // The failure came after the creation (no allocation of its own).
            zoCaptureDestroy(capture);
            continue;
        }
        ++failedCreations;
        ZoCaptureBase* retried = handOutWithin5Seconds();
        ASSERT_NE(retried, nullptr) << "allocation " << failing << ": the next call creates the object";
        EXPECT_EQ(retried->initialize(nullptr), CAP_OK);
        EXPECT_EQ(retried->finalize(), CAP_OK);
        zoCaptureDestroy(retried);
    }
    EXPECT_GE(failedCreations, 4) << "the object, its core, its strings and its stop signal are allocated";
}
}  // namespace
