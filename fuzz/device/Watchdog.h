#ifndef FUZZ_DEVICE_WATCHDOG_H
#define FUZZ_DEVICE_WATCHDOG_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "ScannerModel.h"

// Aborts the process when a session has not ended in time. It looks once a
// second, so that arming it costs the driver nothing but a clock reading.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : limit_(limit.count()) {
        std::thread([this] { watch(); }).detach();
    }
    void arm() { deadline_ = now() + limit_; }
    void disarm() { deadline_ = 0; }

private:
    static int64_t now() {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch() {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const int64_t deadline = deadline_;
            if (deadline != 0 && now() > deadline)
                fuzzFail("the session did not end: finalize did not return, or the loop went on");
        }
    }
    const int64_t limit_;
    std::atomic<int64_t> deadline_{0};
};

#endif
