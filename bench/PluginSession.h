// The plug-in driven as a host drives it, over the emulated scanner: loaded
// by path, initialized with a device attached, captures started and stopped.
// Its callbacks only count and copy into fixed buffers, so they allocate
// nothing on the monitor thread while allocations are being counted.
#ifndef BENCH_PLUGINSESSION_H
#define BENCH_PLUGINSESSION_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "PluginLibrary.h"
#include "ScannerEmulator.h"
#include "ZoCapture.h"

struct CallbackCounts {
    std::atomic<int32_t> plugged{0};
    std::atomic<int32_t> unplugged{0};
    std::atomic<int32_t> placed{0};
    std::atomic<int32_t> removed{0};
    std::atomic<int32_t> images{0};
};

class PluginSession {
public:
    // Exits the process with a message when the plug-in or the emulator
    // cannot be loaded: no figure can be measured without them. Without a
    // path, the plug-in is the one ZOCAP_PLUGIN names.
    PluginSession();
    explicit PluginSession(const char* pluginPath);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    ScannerEmulator& emulator() { return emu_; }
    ZoCaptureBase& capture() { return *capture_; }
    const char* sensorId() const { return sensorId_; }
    const EmuDevice& device() const { return device_; }
    static CallbackCounts& counts();

    // Back to an empty emulator, optionally with the default device attached.
    void resetEmulator(bool attachDevice);
    // initialize; with a device attached, also waits for its plugged event.
    void start();
    // How long the last initialize call itself took.
    int64_t initializeCallNs() const { return initializeCallNs_; }
    void finalize();
    bool running() const { return running_; }
    void startCapture();
    void stopCapture();

    // Polls until entryPoint has been called `more` times beyond now.
    void waitForMoreCalls(const char* entryPoint, int more);
    // Polls until the plugged count reaches `count`.
    void waitForPlugged(int32_t count);
    static int32_t pluggedCount();
    // The monotonic clock as the last plugged event reached the host.
    static int64_t lastPluggedNs();

private:
    static void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event);
    static void ZOCAP_CALLBACK onCaptureStatus(const char* sensorId, int32_t event);
    static void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                                       int32_t xResolution, int32_t yResolution);

    ScannerEmulator emu_;
    PluginLibrary plugin_;
    ZoCaptureBase* capture_ = nullptr;
    EmuDevice device_{};
    bool deviceAttached_ = false;
    bool running_ = false;
    int64_t initializeCallNs_ = 0;
    char sensorId_[50] = {};
};

// One session for the whole program, started with the emulated scanner
// attached on first use: the capture object lives as long as the plug-in,
// and initialize/finalize per benchmark would only add waiting.
PluginSession& sharedPluginSession();
// Finalizes it, before the program reports and ends.
void endSharedPluginSession();

// Stops the process with a message: a benchmark whose set-up failed has no
// figure to report.
[[noreturn]] void benchFail(const char* what);

// CPU time of every thread of the process but the calling one, in
// nanoseconds. While the host thread waits, that is the monitor thread's.
int64_t otherThreadsCpuNs();
int64_t monotonicNs();
// The one thread of the process besides the calling one, as the kernel
// numbers it; -1 unless there is exactly one.
pid_t onlyOtherThread();

// Times the kernel took a thread off its core: when it blocked (each one a
// later wake-up) and when it was preempted. False when the thread is gone.
struct ContextSwitches {
    int64_t voluntary = 0;
    int64_t involuntary = 0;
};
bool contextSwitchesOf(pid_t thread, ContextSwitches* out);

#endif
