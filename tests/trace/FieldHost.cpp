// A host that is not zocap, for the round trip. By default it calls from
// three threads, starts a capture from the status callback, stops one from
// the image callback and one from another thread, sets parameters in
// mid-session, re-initializes, and destroys the object at the end. With
// "unplugging" it sets parameters and starts captures from the status
// callback, asks the capture information and tries to finalize from the
// image callback (refused there), captures again after the scanner was
// plugged anew, and finalizes from a thread of its own.
//
//   trace_field_host PLUGIN [unplugging]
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
int plugged = 0, unplugged = 0, images = 0;
bool unplugging = false;

void ZOCAP_CALLBACK onCaptureStatus(const char*, int32_t) {}

void ZOCAP_CALLBACK onImage(const char* id, int32_t, int32_t, const unsigned char*, int32_t, int32_t) {
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        count = ++images;
    }
    if (unplugging && count == 1) {
        // The fake finger's image: what it was, and a finalize the plug-in refuses here.
        char buffer[256] = {};
        char* out = buffer;
        capture->getCaptureInfo(id, &out);
        capture->finalize();
    } else if (!unplugging && count == 1) {
        // The first touch is stopped from its own image callback.
        capture->stopCapture(id);
    }
    changed.notify_all();
}

void ZOCAP_CALLBACK onStatus(const char* id, int32_t event) {
    if (event == CAP_EVENT_SENSOR_UNPLUGGED) {
        std::lock_guard<std::mutex> lock(mutex);
        ++unplugged;
    }
    if (event != CAP_EVENT_SENSOR_PLUGGED) {
        changed.notify_all();
        return;
    }
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        sensorId = id;
        count = ++plugged;
    }
    // The first capture is started from the callback that announces the
    // scanner; unplugging, every one, with parameters first.
    if (unplugging) capture->setParameters(id, count == 1 ? "LFD_LEVEL=4" : "LFD_LEVEL=1");
    if (count == 1 || unplugging) capture->startCapture(id, onCaptureStatus, onImage, count);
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

// A fake touch (an image for each frame read refused as fake), a real one,
// the scanner unplugged and plugged again, one more touch, and finalize
// from another thread.
int unpluggingSession() {
    if (!waitFor(images, 2)) return fail("no second image");
    std::thread asker([] {
        char buffer[256] = {};
        char* out = buffer;
        capture->getCaptureInfo(currentId().c_str(), &out);
    });
    asker.join();
    if (!waitFor(unplugged, 1)) return fail("the scanner was not unplugged");
    if (!waitFor(plugged, 2)) return fail("the scanner was not plugged again");
    int before = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        before = images;
    }
    if (!waitFor(images, before + 1)) return fail("no touch after the scanner was plugged again");
    int finalized = CAP_OK - 1;
    std::thread finalizer([&finalized] {
        std::this_thread::sleep_for(200ms);
        finalized = capture->finalize();
    });
    finalizer.join();
    if (finalized != CAP_OK) return fail("finalize from another thread");
    zoCaptureDestroy(capture);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "unplugging"))
        return fail("usage: trace_field_host PLUGIN [unplugging]");
    unplugging = argc == 3;
    PluginLibrary plugin(argv[1]);
    capture = plugin.loaded() ? plugin.capture() : nullptr;
    if (!capture) return fail("no capture object");
    if (capture->initialize(onStatus) != CAP_OK) return fail("initialize");
    if (unplugging) return unpluggingSession();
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
