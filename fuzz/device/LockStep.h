// The turn shared by the fuzz driver and the monitor thread: exactly one of
// them runs at a time, so an input always gives the same run. The monitor
// hands the turn back at every pause and at the scanner calls the input
// chooses; once released (by finalize) it runs on without waiting.
#ifndef FUZZ_DEVICE_LOCKSTEP_H
#define FUZZ_DEVICE_LOCKSTEP_H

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
    // Monitor: called at its every scanner call, so that the driver learns
    // when the thread ends, also when it ends without ever yielding.
    void noteMonitorThread();

private:
    enum class Turn { Driver, Monitor };
    friend struct MonitorExitNote;
    void monitorExited();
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
