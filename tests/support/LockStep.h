// The turn shared by a driver (a test, the device fuzzer) and the monitor
// thread: exactly one of them runs at a time, so a run is the same every
// time. The monitor hands the turn back at every pause (VirtualPacer.h) and
// wherever else the driver has it yield; once released (by finalize) it runs
// on without waiting.
#ifndef TESTS_SUPPORT_LOCKSTEP_H
#define TESTS_SUPPORT_LOCKSTEP_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class LockStep {
public:
    // Driver: the monitor thread about to start has the turn.
    void beginRun();
    // Driver: waits until the monitor yields or its thread has ended.
    void waitForTurn();
    // Driver: gives the turn to the monitor and waits for it back.
    void resumeMonitor();
    // Monitor: gives the turn to the driver and waits for it back.
    void yieldToDriver();
    // The monitor no longer waits for the driver.
    void release();

    bool monitorEnded();
    bool onMonitorThread() const { return std::this_thread::get_id() != driver_; }
    // Monitor: its loop has returned, also when it ended without ever
    // yielding (a halt); the driver's wait for its turn ends.
    void monitorExited();

private:
    enum class Turn { Driver, Monitor };
    void hand(Turn to);
    template <typename Ready>
    void waitUntil(Ready ready);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<Turn> turn_{Turn::Driver};
    std::atomic<bool> released_{false};
    std::atomic<bool> ended_{false};
    std::thread::id driver_;
};

#endif
