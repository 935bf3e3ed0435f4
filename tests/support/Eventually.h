// The one wait of tests that meet the plug-in in real time: the emulator's
// counters and most of the plug-in's state give no notification, so the
// condition itself is polled until it holds. Tests in lock step with the
// loop (LockStep.h) wait by running passes instead.
#ifndef TESTS_SUPPORT_EVENTUALLY_H
#define TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <functional>

// Generous: the loop paces itself at 100 and 250 ms, and a loaded machine,
// a sanitizer or wine can stretch that a lot.
constexpr std::chrono::milliseconds kEventuallyTimeout{10000};

// True as soon as condition() holds; false when it still fails once the
// timeout has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kEventuallyTimeout);

#endif
