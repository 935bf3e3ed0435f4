// The number of threads the test process has: the monitor thread's end is
// seen as this number coming back to what it was before initialize.
#ifndef TESTS_SUPPORT_THREADCOUNT_H
#define TESTS_SUPPORT_THREADCOUNT_H

// -1 when the system does not tell.
int processThreadCount();
// The count to come back to: taken after one thread has been started and
// joined, so that helper threads a runtime starts with the first thread
// (a sanitizer's, for one) are counted in it.
int threadCountBaseline();

// Waits (up to a generous bound) until the count is at most `expected`.
bool threadCountFallsTo(int expected);

#endif
