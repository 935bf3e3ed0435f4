#include "tools/capture/EventQueue.h"

#include <utility>

void EventQueue::push(ToolEvent&& event) {
    {
        MutexLock lock(mutex_);
        events_.push_back(std::move(event));
    }
    ready_.notify_one();
}

bool EventQueue::pop(ToolEvent& event, std::chrono::milliseconds wait) {
    UniqueMutexLock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (events_.empty()) {
        if (ready_.wait_until(lock.forWait(), deadline) == std::cv_status::timeout && events_.empty()) return false;
    }
    event = std::move(events_.front());
    events_.pop_front();
    return true;
}
