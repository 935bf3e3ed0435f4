// setParameters on the capture object while the emulator holds a device open:
// every parameter string is answered with CAP_OK or CAP_ERR_INVALID_ARGUMENT,
// as the reference reading of the grammar predicts, and nothing else happens
// to the process.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "ReferenceGrammar.h"
#include "ScannerEmulator.h"
#include "capture/ZoCaptureFutronic.h"

namespace {
ScannerEmulator* emulator = nullptr;
ZoCaptureFutronic* capture = nullptr;
std::mutex pluggedMutex;
std::condition_variable pluggedChanged;
std::string sensorId;
bool plugged = false;
unsigned long runs = 0;

void ZOCAP_CALLBACK onStatus(const char* id, int32_t event) {
    std::lock_guard<std::mutex> lock(pluggedMutex);
    if (event == CAP_EVENT_SENSOR_PLUGGED) {
        sensorId = id;
        plugged = true;
    } else if (event == CAP_EVENT_SENSOR_UNPLUGGED) {
        plugged = false;
    }
    pluggedChanged.notify_all();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "setParameters fuzzer: %s\n", what);
    std::abort();
}

// The monitor thread still polls the emulator when the process exits; it is
// stopped before the emulator's own statics are torn down.
void stopMonitor() {
    if (capture) capture->finalize();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    emulator = new ScannerEmulator();
    if (!emulator->loaded() || !emulator->emuAttach) fail("the emulated ftrScanAPI.dll is not on the library path");
    const EmuDevice device = emulator->defaultDevice();
    emulator->emuAttach(&device);
    capture = ZoCaptureFutronic::create();
    if (!capture || capture->initialize(&onStatus) != CAP_OK) fail("the capture object does not initialize");
    std::atexit(stopMonitor);
    std::unique_lock<std::mutex> lock(pluggedMutex);
    if (!pluggedChanged.wait_for(lock, std::chrono::seconds(10), [] { return plugged; }))
        fail("the emulated device was never identified");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that reading one byte past the string is caught.
    std::unique_ptr<char[]> parameters(new char[size + 1]);
    if (size > 0) std::memcpy(parameters.get(), data, size);
    parameters[size] = '\0';
    std::string id;
    {
        std::lock_guard<std::mutex> lock(pluggedMutex);
        if (!plugged) fail("the device went away");
        id = sensorId;
    }
    const int32_t result = capture->setParameters(id.c_str(), parameters.get());
    if (result != CAP_OK && result != CAP_ERR_INVALID_ARGUMENT) fail("an answer setParameters may not give");
    if (result != referenceParametersResult(parameters.get())) fail("the answer differs from the grammar's");
    // The emulator logs every LED, option and property call.
    if (++runs % 4096 == 0) emulator->emuClearLog();
    return 0;
}
