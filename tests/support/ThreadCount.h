// The number of threads the test process has: the monitor thread's end is
// seen as this number coming back to what it was before initialize.
#ifndef TESTS_SUPPORT_THREADCOUNT_H
#define TESTS_SUPPORT_THREADCOUNT_H

#include <vector>

// -1 when the system does not tell.
int processThreadCount();
// The count to come back to: taken after one thread has been started and
// joined, so that helper threads a runtime starts with the first thread
// (a sanitizer's, for one) are counted in it.
int threadCountBaseline();

// Waits (up to a generous bound) until the count is at most `expected`.
bool threadCountFallsTo(int expected);

// The system's ids of the process's threads; empty where it does not tell.
std::vector<long> processThreadIds();
// The one thread in `now` that is not in `before`; -1 when not exactly one.
long newThread(const std::vector<long>& before, const std::vector<long>& now);
// How often the kernel took the thread off its core: when it blocked of its
// own accord (each pause of the monitor loop is one block) and when it was
// preempted; -1 each where the system does not tell or the thread is gone.
struct ThreadSwitches {
    long voluntary = -1;
    long involuntary = -1;
};
ThreadSwitches threadSwitches(long thread);
long voluntarySwitches(long thread);

// The calling thread's id as processThreadIds() gives it; -1 where the
// system does not tell.
long currentThreadId();
// Blocked: asleep in the kernel waiting for something, at the moment asked.
enum class ThreadState { Blocked, NotBlocked, Unknown };
ThreadState threadState(long thread);

#endif
