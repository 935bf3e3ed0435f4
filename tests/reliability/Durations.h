// How long the load tests run: short by default so the ordinary test run stays
// quick, and as long as the environment asks for a soak or a long stress run.
#ifndef TESTS_RELIABILITY_DURATIONS_H
#define TESTS_RELIABILITY_DURATIONS_H

#include <chrono>
#include <cstdlib>
#include <string>

// The number in the environment variable, or fallback when it is unset, empty
// or not a positive number.
inline long positiveSetting(const char* variable, long fallback) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end && *end == '\0' && value > 0) ? value : fallback;
}

// A run bounded by time, or by a number of cycles when `cyclesVariable` is
// set: cycles win, so a soak of 1,000 cycles can be asked for exactly.
class RunBound {
public:
    RunBound(const char* secondsVariable, long defaultSeconds, const char* cyclesVariable = nullptr)
        : seconds_(positiveSetting(secondsVariable, defaultSeconds)),
          cycles_(cyclesVariable ? positiveSetting(cyclesVariable, 0) : 0),
          deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds_)) {}

    bool goOn(long cyclesDone) const {
        if (cycles_ > 0) return cyclesDone < cycles_;
        return std::chrono::steady_clock::now() < deadline_;
    }
    std::string describe() const {
        return cycles_ > 0 ? std::to_string(cycles_) + " cycles" : std::to_string(seconds_) + " s";
    }

private:
    long seconds_;
    long cycles_;
    std::chrono::steady_clock::time_point deadline_;
};

#endif
