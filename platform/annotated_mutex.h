// A mutex and its locks that clang's thread-safety analysis understands:
// state is declared guarded by a mutex and functions declared to need or to
// exclude one, and a build with -Wthread-safety checks every access. Other
// compilers see plain std::mutex and std::unique_lock underneath, and no
// annotation at all.
#ifndef PLATFORM_ANNOTATED_MUTEX_H
#define PLATFORM_ANNOTATED_MUTEX_H

#include <mutex>

#if defined(__clang__)
#define ZOCAP_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define ZOCAP_THREAD_ANNOTATION(attribute)
#endif

#define ZOCAP_CAPABILITY(name) ZOCAP_THREAD_ANNOTATION(capability(name))
#define ZOCAP_SCOPED_CAPABILITY ZOCAP_THREAD_ANNOTATION(scoped_lockable)
#define ZOCAP_GUARDED_BY(mutex) ZOCAP_THREAD_ANNOTATION(guarded_by(mutex))
#define ZOCAP_PT_GUARDED_BY(mutex) ZOCAP_THREAD_ANNOTATION(pt_guarded_by(mutex))
#define ZOCAP_ACQUIRED_AFTER(...) ZOCAP_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define ZOCAP_REQUIRES(...) ZOCAP_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ZOCAP_EXCLUDES(...) ZOCAP_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ZOCAP_ACQUIRE(...) ZOCAP_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define ZOCAP_RELEASE(...) ZOCAP_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

class MutexLock;
class UniqueMutexLock;

class ZOCAP_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ZOCAP_ACQUIRE() { mutex_.lock(); }
    void unlock() ZOCAP_RELEASE() { mutex_.unlock(); }

private:
    friend class UniqueMutexLock;
    std::mutex mutex_;
};

// Holds the mutex for its scope.
class ZOCAP_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ZOCAP_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexLock() ZOCAP_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds the mutex for its scope, and lends it to a std::condition_variable,
// whose wait gives the mutex up and has it back before it returns.
class ZOCAP_SCOPED_CAPABILITY UniqueMutexLock {
public:
    explicit UniqueMutexLock(Mutex& mutex) ZOCAP_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~UniqueMutexLock() ZOCAP_RELEASE() {}
    UniqueMutexLock(const UniqueMutexLock&) = delete;
    UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

    std::unique_lock<std::mutex>& forWait() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};

#endif
