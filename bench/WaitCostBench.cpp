// What the kernel charges a thread for one pause, by the way it waits: the
// sleep the plug-in paused with before (which nothing can end early) against
// the waits another thread can end. Each runs on a fresh thread of a process
// that has other threads, as a plug-in's monitor thread does, and the ways
// take turns round by round so that the machine's load weighs on all alike.
//   zocap_wait_cost_bench [--rounds=N] [--waits=N] [--milliseconds=N]
#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchReport.h"

namespace {

struct Options {
    int rounds = 6;
    int waitsPerRound = 20;
    int milliseconds = 100;
};

int64_t threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Waiters {
    uint32_t futexWord = 0;
    int eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    Waiters() {
        epoll_event event{};
        event.events = EPOLLIN;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, eventFd, &event);
    }
    ~Waiters() {
        close(epollFd);
        close(eventFd);
    }
};

// A real-time signal nothing else here uses, for the signal wait.
const int kAwaitedSignal = SIGRTMAX;

using Wait = void (*)(Waiters&, const timespec&, int milliseconds);

struct Way {
    const char* name;
    bool endable;  // another thread can end it early without a signal handler
    Wait wait;
};

const Way kWays[] = {
    {"nanosleep", false, [](Waiters&, const timespec& length, int) { nanosleep(&length, nullptr); }},
    {"futex wait, relative timeout", true,
     [](Waiters& w, const timespec& length, int) {
         syscall(SYS_futex, &w.futexWord, FUTEX_WAIT | FUTEX_PRIVATE_FLAG, 0u, &length, nullptr, 0);
     }},
    {"futex wait without the private flag", true,
     [](Waiters& w, const timespec& length, int) {
         syscall(SYS_futex, &w.futexWord, FUTEX_WAIT, 0u, &length, nullptr, 0);
     }},
    {"futex wait, clock read and absolute deadline", true,
     [](Waiters& w, const timespec& length, int) {
         timespec deadline{};
         clock_gettime(CLOCK_MONOTONIC, &deadline);
         deadline.tv_sec += length.tv_sec;
         deadline.tv_nsec += length.tv_nsec;
         if (deadline.tv_nsec >= 1000000000L) {
             deadline.tv_sec += 1;
             deadline.tv_nsec -= 1000000000L;
         }
         syscall(SYS_futex, &w.futexWord, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, 0u, &deadline, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
     }},
    {"epoll_wait on an eventfd", true,
     [](Waiters& w, const timespec&, int milliseconds) {
         epoll_event event{};
         epoll_wait(w.epollFd, &event, 1, milliseconds);
     }},
    {"ppoll on an eventfd", true,
     [](Waiters& w, const timespec& length, int) {
         pollfd descriptor{w.eventFd, POLLIN, 0};
         ppoll(&descriptor, 1, &length, nullptr);
     }},
    // Another thread ends it with pthread_kill; no handler is needed, since
    // the waiting thread blocks the signal (see measure).
    {"rt_sigtimedwait on a signal the thread blocks", true,
     [](Waiters&, const timespec& length, int) {
         sigset_t awaited;
         sigemptyset(&awaited);
         sigaddset(&awaited, kAwaitedSignal);
         sigtimedwait(&awaited, nullptr, &length);
     }},
};
const int kWayCount = sizeof kWays / sizeof kWays[0];

// The waiting thread's CPU time per wait, in microseconds.
double measure(const Way& way, Waiters& waiters, const Options& options) {
    double perWait = 0;
    std::thread waiter([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, kAwaitedSignal);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        const timespec length{options.milliseconds / 1000, (options.milliseconds % 1000) * 1000000L};
        way.wait(waiters, length, options.milliseconds);  // the thread's first wait pays for its start
        const int64_t start = threadCpuNs();
        for (int i = 0; i < options.waitsPerRound; ++i) way.wait(waiters, length, options.milliseconds);
        perWait = (threadCpuNs() - start) / 1e3 / options.waitsPerRound;
    });
    waiter.join();
    return perWait;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (positiveOption(argv[i], "--rounds=", &options.rounds) ||
            positiveOption(argv[i], "--waits=", &options.waitsPerRound) ||
            positiveOption(argv[i], "--milliseconds=", &options.milliseconds, 1000))
            continue;
        std::fprintf(stderr, "usage: %s [--rounds=N] [--waits=N] [--milliseconds=1..999]\n", argv[0]);
        std::exit(2);
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    Waiters waiters;
    // A thread that only sleeps: the process is multi-threaded before the
    // first measured wait, as a host with a plug-in is.
    std::thread([] { pause(); }).detach();
    std::vector<double> total(kWayCount, 0);
    for (int round = 0; round < options.rounds; ++round) {
        for (int turn = 0; turn < kWayCount; ++turn) {
            const int way = round % 2 == 0 ? turn : kWayCount - 1 - turn;
            total[way] += measure(kWays[way], waiters, options);
        }
    }
    std::printf("CPU time of the waiting thread per %d ms wait, %d rounds of %d waits each\n", options.milliseconds,
                options.rounds, options.waitsPerRound);
    std::printf("| Way | Another thread can end it | CPU per wait | Against nanosleep |\n|---|---|---|---|\n");
    const double sleepCost = total[0] / options.rounds;
    for (int way = 0; way < kWayCount; ++way) {
        const double cost = total[way] / options.rounds;
        std::printf("| %s | %s | %.1f us | %+.1f us |\n", kWays[way].name, kWays[way].endable ? "yes" : "no", cost,
                    cost - sleepCost);
    }
    return 0;
}
