// The host callbacks the tool gives the plug-in. They run on the plug-in's
// monitor thread: they only ask the plug-in what must be asked at once and
// queue the rest for the main thread.
#ifndef TOOLS_CALLBACKS_H
#define TOOLS_CALLBACKS_H

#include <string>

#include "tools/capture/EventQueue.h"
#include "ZoCapture.h"

struct CallbackContext {
    ZoCaptureBase* capture = nullptr;
    EventQueue* queue = nullptr;
    // At each event 21: the parameter string to apply, then whether to start
    // a capture (the plug-in clears a running one when it identifies a scanner).
    bool applyParameters = false;
    std::string parameters;
    bool startCapture = false;
};

// The callbacks have no context argument, so the context is process-wide.
// Set it before initialize; clear it only after finalize has returned.
void setCallbackContext(const CallbackContext* context);

void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event);
void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                            int32_t xResolution, int32_t yResolution);

#endif
