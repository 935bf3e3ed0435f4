// A host that is not zocap, for the round trip: it calls from three threads,
// starts a capture from the status callback, stops one from the image
// callback and one from another thread, sets parameters in mid-session,
// re-initializes, and destroys the object at the end.
//
//   trace_field_host PLUGIN
//
// Exit status 0 when every step happened, 1 otherwise (said on stderr).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "support/PluginLibrary.h"

namespace {

using namespace std::chrono_literals;

ZoCaptureBase* capture = nullptr;
std::mutex mutex;
std::condition_variable changed;
std::string sensorId;
int plugged = 0, images = 0;

void ZOCAP_CALLBACK onCaptureStatus(const char*, int32_t) {}

void ZOCAP_CALLBACK onImage(const char* id, int32_t, int32_t, const unsigned char*, int32_t, int32_t) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = ++images;
    }
    // The first touch is stopped from its own image callback.
    if (count == 1) capture->stopCapture(id);
    changed.notify_all();
}

void ZOCAP_CALLBACK onStatus(const char* id, int32_t event) {
    if (event != CAP_EVENT_SENSOR_PLUGGED) return;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        sensorId = id;
        count = ++plugged;
    }
    // The first capture is started from the callback that announces the scanner.
    if (count == 1) capture->startCapture(id, onCaptureStatus, onImage, 7);
    changed.notify_all();
}

bool waitFor(const int& counter, int value) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 20s, [&] { return counter >= value; });
}

std::string currentId() {
    std::lock_guard<std::mutex> lock(mutex);
    return sensorId;
}

int fail(const char* what) {
    std::fprintf(stderr, "trace_field_host: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: trace_field_host PLUGIN");
    PluginLibrary plugin(argv[1]);
    capture = plugin.loaded() ? plugin.capture() : nullptr;
    if (!capture) return fail("no capture object");
    if (capture->initialize(onStatus) != CAP_OK) return fail("initialize");
    if (!waitFor(plugged, 1)) return fail("no scanner");

    // Settings and a query from a thread of their own, while the capture runs.
    std::thread settings([] {
        std::this_thread::sleep_for(300ms);
        capture->setParameters(currentId().c_str(), "LFD_LEVEL=3");
        char buffer[128] = {};
        char* out = buffer;
        capture->getVersionInfo(currentId().c_str(), &out);
    });
    if (!waitFor(images, 1)) return fail("no first image");
    settings.join();
    std::this_thread::sleep_for(400ms);
    if (capture->startCapture(currentId().c_str(), onCaptureStatus, onImage, 8) != CAP_OK)
        return fail("second capture");
    // The second capture is stopped from a third thread once its image came.
    std::thread stopper([] {
        if (waitFor(images, 2)) {
            std::this_thread::sleep_for(200ms);
            capture->stopCapture(currentId().c_str());
        }
    });
    stopper.join();
    if (images < 2) return fail("no second image");

    if (capture->finalize() != CAP_OK) return fail("finalize");
    if (capture->initialize(onStatus) != CAP_OK) return fail("initialize again");
    if (!waitFor(plugged, 2)) return fail("no scanner after initializing again");
    char* serial = nullptr;
    capture->getSerialNumber(currentId().c_str(), &serial);
    std::this_thread::sleep_for(300ms);
    if (capture->finalize() != CAP_OK) return fail("finalize again");
    zoCaptureDestroy(capture);
    return 0;
}
