#include "Eventually.h"

#include <thread>

namespace {
// Between two looks at the condition: short against the loop's 100 ms, long
// enough not to take a core from the thread being waited for.
constexpr std::chrono::milliseconds kPollInterval{2};
}  // namespace

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}
