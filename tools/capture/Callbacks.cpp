#include "tools/capture/Callbacks.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace {

std::atomic<const CallbackContext*> currentContext{nullptr};

// The plug-in's buffers are 50 bytes; nothing past them is read even when
// they hold no terminating zero.
const std::size_t kPluginStringBuffer = 50;
// Larger than any frame a scanner delivers; a bigger reported size is
// treated as no image rather than read.
const int64_t kMaxImageBytes = int64_t(64) << 20;
// getVersionInfo and getCaptureInfo need at least 79 and 32 bytes.
const std::size_t kAnswerBuffer = 128;

std::string boundedString(const char* text, std::size_t limit) {
    if (!text) return std::string();
    const void* zero = std::memchr(text, 0, limit);
    std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : limit;
    return std::string(text, length);
}

ToolEvent newEvent(ToolEvent::Kind kind, const char* sensorId) {
    ToolEvent event;
    event.kind = kind;
    event.tick = platformTickCount();
    event.wallTime = std::chrono::system_clock::now();
    event.sensorId = boundedString(sensorId, kPluginStringBuffer);
    return event;
}

// Asks a copying information operation into a zeroed buffer of our own.
template <typename Operation>
int32_t readAnswer(Operation operation, std::string& out) {
    char buffer[kAnswerBuffer] = {};
    char* address = buffer;
    int32_t result = operation(&address);
    buffer[kAnswerBuffer - 1] = '\0';
    if (result == CAP_OK) out = buffer;
    return result;
}

void identifyPlugged(const CallbackContext& context, const char* sensorId, PluggedDetails& details) {
    ZoCaptureBase* capture = context.capture;
    char* serial = nullptr;
    details.serialResult = capture->getSerialNumber(sensorId, &serial);
    if (details.serialResult == CAP_OK) details.serialNumber = boundedString(serial, kPluginStringBuffer);
    details.versionResult =
        readAnswer([&](char** out) { return capture->getVersionInfo(sensorId, out); }, details.version);
    if (context.applyParameters) {
        details.parametersTried = true;
        details.parametersResult = capture->setParameters(sensorId, context.parameters.c_str());
        if (details.parametersResult != CAP_OK) return;
    }
    if (context.startCapture) {
        details.captureTried = true;
        details.captureResult = capture->startCapture(sensorId, onStatus, onImage, 0);
    }
}

}  // namespace

void setCallbackContext(const CallbackContext* context) { currentContext.store(context); }

// Nothing may unwind into the plug-in: a failure here loses the event only.
void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event) {
    const CallbackContext* context = currentContext.load();
    if (!context) return;
    try {
        ToolEvent status = newEvent(ToolEvent::Kind::Status, sensorId);
        status.event = event;
        if (event == CAP_EVENT_SENSOR_PLUGGED) identifyPlugged(*context, sensorId, status.plugged);
        context->queue->push(std::move(status));
    } catch (...) {
    }
}

void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                            int32_t xResolution, int32_t yResolution) {
    const CallbackContext* context = currentContext.load();
    if (!context) return;
    try {
        ToolEvent image = newEvent(ToolEvent::Kind::Image, sensorId);
        ImageDetails& details = image.image;
        details.width = width;
        details.height = height;
        details.xResolution = xResolution;
        details.yResolution = yResolution;
        int64_t bytes = int64_t(width) * int64_t(height);
        if (pixels && width > 0 && height > 0 && bytes <= kMaxImageBytes) details.pixels.assign(pixels, pixels + bytes);
        details.captureInfoResult =
            readAnswer([&](char** out) { return context->capture->getCaptureInfo(sensorId, out); },
                       details.captureInfo);
        context->queue->push(std::move(image));
    } catch (...) {
    }
}
