/*
 * Drives the plug-in's capture object from the host thread and makes its asynchronous callbacks
 * something to wait for. The callbacks raise atomic counters; the host polls these, or the
 * emulator's call counts, and ends the process through benchFail when a deadline passes. The order
 * is resetEmulator, start, captures, finalize: start with a device attached learns the sensor id
 * that the capture calls pass on. The clock and thread helpers observe the process's other threads
 * from the calling one.
 */
#include "PluginSession.h"

#include "ThreadCount.h"

#include <memory>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {
// Generous: the loop opens a device within a pass and passes come every
// 250 ms; a wait this long means the plug-in has stopped polling.
const auto kWaitLimit = std::chrono::seconds(10);
const auto kPollInterval = std::chrono::milliseconds(1);

// The sensor id of the last plugged event, copied on the monitor thread.
char lastPluggedId[50];
// Counts over all sessions and only grows, so a wait compares it with an earlier reading, not with
// zero.
std::atomic<int32_t> pluggedSeen{0};
std::atomic<int64_t> pluggedAtNs{0};

int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
}  // namespace

void benchFail(const char* what) {
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::exit(1);
}

int64_t otherThreadsCpuNs() {
    // Read before the thread's clock, so the caller's own time between the two readings makes the
    // result slightly low and is not charged to the other threads.
    int64_t process = clockNs(CLOCK_PROCESS_CPUTIME_ID);
    return process - clockNs(CLOCK_THREAD_CPUTIME_ID);
}

int64_t monotonicNs() { return clockNs(CLOCK_MONOTONIC); }

pid_t onlyOtherThread() {
    std::vector<long> others = processThreadIds();
    others.erase(std::remove(others.begin(), others.end(), static_cast<long>(gettid())), others.end());
    return others.size() == 1 ? static_cast<pid_t>(others.front()) : -1;
}

bool contextSwitchesOf(pid_t thread, ContextSwitches* out) {
    const ThreadSwitches switches = threadSwitches(thread);
    // Negative counts mark a thread that could not be read; *out is then left alone.
    if (switches.voluntary < 0 || switches.involuntary < 0) return false;
    out->voluntary = switches.voluntary;
    out->involuntary = switches.involuntary;
    return true;
}

CallbackCounts& PluginSession::counts() {
    // One set for all sessions: the callbacks are static and receive no pointer to a session.
    static CallbackCounts counts;
    return counts;
}

PluginSession::PluginSession() : PluginSession(std::getenv("ZOCAP_PLUGIN")) {}

PluginSession::PluginSession(const char* pluginPath) : plugin_(pluginPath) {
    if (!plugin_.loaded()) benchFail("no loadable plug-in at the path given (ZOCAP_PLUGIN or --before)");
    if (!emu_.loaded()) benchFail("the emulated ftrScanAPI.dll is not on the library search path");
    if (emu_.missingControlExport()) benchFail("the emulator lacks a control export");
    capture_ = plugin_.capture();
    if (!capture_) benchFail("getCapPlugins handed out no capture object");
    device_ = emu_.defaultDevice();
}

PluginSession::~PluginSession() {
    // Runs before the members are destroyed, so the plug-in is finalized while plugin_ and emu_
    // still exist. Skipped when start never succeeded or finalize was already called.
    if (running_) finalize();
}

void PluginSession::resetEmulator(bool attachDevice) {
    emu_.emuReset();
    // Tells start whether to expect a plugged event; without a device, waiting for one would end
    // in benchFail.
    deviceAttached_ = attachDevice;
    if (attachDevice) emu_.emuAttach(&device_);
}

void PluginSession::start() {
    // Read before initialize, because the event may arrive before that call returns. With 3 events
    // seen so far, start waits for the fourth.
    int32_t pluggedBefore = pluggedSeen.load();
    const int64_t calledNs = monotonicNs();
    if (capture_->initialize(onStatus) != CAP_OK) benchFail("initialize did not answer CAP_OK");
    // Taken before the wait below, so the figure leaves out the time until the device is plugged.
    initializeCallNs_ = monotonicNs() - calledNs;
    running_ = true;
    if (deviceAttached_) waitForPlugged(pluggedBefore + 1);
}

void PluginSession::finalize() {
    if (capture_->finalize() != CAP_OK) benchFail("finalize did not answer CAP_OK");
    running_ = false;
}

void PluginSession::startCapture() {
    if (capture_->startCapture(sensorId_, onCaptureStatus, onImage, 0) != CAP_OK)
        benchFail("startCapture did not answer CAP_OK");
}

void PluginSession::stopCapture() {
    if (capture_->stopCapture(sensorId_) != CAP_OK) benchFail("stopCapture did not answer CAP_OK");
}

void PluginSession::waitForMoreCalls(const char* entryPoint, int more) {
    const int32_t target = emu_.emuCallCount(entryPoint) + more;
    // One deadline covers the whole wait, not each call: with one call per 250 ms pass, about 40
    // calls fit into the 10 seconds.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (emu_.emuCallCount(entryPoint) < target) {
        if (std::chrono::steady_clock::now() > deadline) benchFail("the monitor loop stopped calling the scanner");
        std::this_thread::sleep_for(kPollInterval);
    }
}

void PluginSession::waitForPlugged(int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    // The acquire load pairs with the release in onStatus: once the count is seen, the id and time
    // written before it are visible too.
    while (pluggedSeen.load(std::memory_order_acquire) < count) {
        if (std::chrono::steady_clock::now() > deadline) benchFail("no plugged event");
        std::this_thread::sleep_for(kPollInterval);
    }
    // The session keeps its own copy, since the next plugged event overwrites the shared buffer.
    std::memcpy(sensorId_, lastPluggedId, sizeof sensorId_);
    sensorId_[sizeof sensorId_ - 1] = '\0';
}

int32_t PluginSession::pluggedCount() { return pluggedSeen.load(std::memory_order_acquire); }

// Is 0 until the first plugged event; read it after the count has shown the event of interest.
int64_t PluginSession::lastPluggedNs() { return pluggedAtNs.load(std::memory_order_acquire); }

void PluginSession::onStatus(const char* sensorId, int32_t event) {
    if (event == CAP_EVENT_SENSOR_PLUGGED) {
        // Taken first, so that copying the id and counting do not add to the measured delay.
        pluggedAtNs.store(monotonicNs(), std::memory_order_relaxed);
        // Copies at most 49 characters; the last byte of the static buffer stays zero and ends the
        // string.
        std::strncpy(lastPluggedId, sensorId, sizeof lastPluggedId - 1);
        counts().plugged.fetch_add(1);
        // Must come last, as it announces the id and time to the waiting host.
        pluggedSeen.fetch_add(1, std::memory_order_release);
    } else if (event == CAP_EVENT_SENSOR_UNPLUGGED) {
        counts().unplugged.fetch_add(1);
    }
}

void PluginSession::onCaptureStatus(const char*, int32_t event) {
    if (event == CAP_EVENT_FINGER_PLACED) counts().placed.fetch_add(1);
    if (event == CAP_EVENT_FINGER_REMOVED) counts().removed.fetch_add(1);
}

void PluginSession::onImage(const char*, int32_t, int32_t, const unsigned char*, int32_t, int32_t) {
    // Leaves the pixels unread, since work done here would count towards the monitor thread's CPU
    // time.
    counts().images.fetch_add(1);
}

namespace {
// Held outside the accessor so that endSharedPluginSession can destroy it before the program ends.
std::unique_ptr<PluginSession> sharedSession;
}

PluginSession& sharedPluginSession() {
    // Checked without a lock, so first use belongs on one thread.
    if (!sharedSession) {
        sharedSession.reset(new PluginSession());
        // The device is attached before start, which then returns with the sensor id filled in.
        sharedSession->resetEmulator(true);
        sharedSession->start();
    }
    return *sharedSession;
}

// The destructor does the finalizing; without a session this does nothing.
void endSharedPluginSession() { sharedSession.reset(); }
