// A complete minimal host of the fingerprint-capture plug-in: it loads the
// plug-in, initializes it, captures two images, finalizes and unloads it.
// It needs nothing but the public header ZoCapture.h and the C++ standard
// library (and the system's library loader).
//
//   minimal_host PLUGIN [SECONDS]
//
// PLUGIN is the plug-in's path (ZoCaptureFutronic.dll, libZoCaptureFutronic.so);
// SECONDS how long to wait for two images (default 30). Exit status 0 when
// two images arrived, 1 otherwise.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ZoCapture.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// ---- the system's library loader: the only part that differs by OS ----

#if defined(_WIN32)
void* loadLibrary(const char* path) { return LoadLibraryA(path); }
void* findFunction(void* library, const char* name) {
    // Through the generic function pointer type, which every compiler lets
    // a FARPROC be cast to without a warning.
    return reinterpret_cast<void*>(reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(library), name)));
}
void unloadLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
std::string loadError() { return "error " + std::to_string(GetLastError()); }
#else
void* loadLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findFunction(void* library, const char* name) { return dlsym(library, name); }
void unloadLibrary(void* library) { dlclose(library); }
std::string loadError() {
    const char* text = dlerror();
    return text ? text : "unknown reason";
}
#endif

// ---- what the callbacks hand to the main thread ----

// The callbacks carry no context argument (the context word given to
// startCapture reaches none of them), so their state is process-wide.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    ZoCaptureBase* capture = nullptr;
    std::string sensorId;  // of the scanner being captured from
    int images = 0;
};
Shared shared;

const int kImagesWanted = 2;

// Every callback runs on the plug-in's monitor thread and must return
// quickly: the scanner is not polled while it runs.
void ZOCAP_CALLBACK onCaptureStatus(const char* sensorId, int32_t event) {
    if (event == CAP_EVENT_FINGER_PLACED) std::printf("%s: finger placed\n", sensorId);
    if (event == CAP_EVENT_FINGER_REMOVED) std::printf("%s: finger removed\n", sensorId);
}

void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                            int32_t xResolution, int32_t yResolution) {
    // width x height bytes of 8-bit grey, row after row, valid only during
    // this call: copy what you keep.
    std::vector<unsigned char> image(pixels, pixels + static_cast<std::size_t>(width) * height);
    unsigned long long total = 0;
    for (unsigned char pixel : image) total += pixel;
    unsigned mean = image.empty() ? 0u : static_cast<unsigned>(total / image.size());
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.images >= kImagesWanted) return;
    ++shared.images;
    std::printf("%s: image %d, %d x %d pixels at %d x %d pixels per inch, mean grey %u%s\n", sensorId, shared.images,
                width, height, static_cast<int>(xResolution), static_cast<int>(yResolution), mean,
                total == 0 ? " (all zero: a fake finger)" : "");
    shared.changed.notify_all();
}

void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event) {
    if (event == CAP_EVENT_SENSOR_UNPLUGGED) {
        std::printf("%s: scanner unplugged\n", sensorId);
        return;
    }
    if (event != CAP_EVENT_SENSOR_PLUGGED) return;
    std::printf("%s: scanner plugged\n", sensorId);
    // Identifying a scanner ends any capture, so one is started after
    // every event 21; from here it takes effect at the very next pass.
    int32_t result = shared.capture->startCapture(sensorId, onCaptureStatus, onImage, 0);
    std::printf("%s: startCapture answered %d\n", sensorId, static_cast<int>(result));
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.sensorId = sensorId;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;

    void* plugin = loadLibrary(argv[1]);
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], loadError().c_str());
        return 1;
    }
    GetCapPluginsFunction getCapPlugins =
        reinterpret_cast<GetCapPluginsFunction>(findFunction(plugin, "getCapPlugins"));
    ZoCaptureBase** list = getCapPlugins ? getCapPlugins() : nullptr;
    shared.capture = list ? list[0] : nullptr;
    if (!shared.capture) {
        std::fprintf(stderr, "%s is not a capture plug-in\n", argv[1]);
        return 1;
    }

    int32_t result = shared.capture->initialize(onStatus);
    if (result != CAP_OK) {
        std::fprintf(stderr, "initialize answered %d%s\n", static_cast<int>(result),
                     result == CAP_ERR_LIBRARY ? ": ftrScanAPI.dll was not found" : "");
        return 1;
    }
    std::printf("waiting up to %d s for %d images\n", seconds, kImagesWanted);
    bool done = false;
    std::string sensorId;
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        done =
            shared.changed.wait_for(lock, std::chrono::seconds(seconds), [] { return shared.images >= kImagesWanted; });
        sensorId = shared.sensorId;
    }
    // finalize ends a running capture itself; stopCapture is shown for a
    // host that keeps the plug-in initialized.
    if (!sensorId.empty()) shared.capture->stopCapture(sensorId.c_str());
    result = shared.capture->finalize();
    std::printf("finalize answered %d\n", static_cast<int>(result));
    // After finalize no thread of the plug-in runs and no callback comes, so
    // the library may be unloaded. The capture object is not destroyed.
    unloadLibrary(plugin);
    if (!done) std::fprintf(stderr, "fewer than %d images came within %d s\n", kImagesWanted, seconds);
    return done && result == CAP_OK ? 0 : 1;
}
