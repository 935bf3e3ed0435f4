// Hands what the plug-in reports on its monitor thread to the main thread,
// which does all the printing and saving.
#ifndef TOOLS_EVENTQUEUE_H
#define TOOLS_EVENTQUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/annotated_mutex.h"

// What the tool learnt, inside the callback, of a scanner just plugged:
// the device may be gone again by the time the main thread looks.
struct PluggedDetails {
    int32_t serialResult = 0;
    std::string serialNumber;
    int32_t versionResult = 0;
    std::string version;
    bool parametersTried = false;
    int32_t parametersResult = 0;
    bool captureTried = false;
    int32_t captureResult = 0;
};

struct ImageDetails {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    // Empty when the reported size is not one of a real image.
    std::vector<unsigned char> pixels;
    int32_t captureInfoResult = 0;
    std::string captureInfo;
};

struct ToolEvent {
    enum class Kind { Status, Image };
    Kind kind = Kind::Status;
    uint32_t tick = 0;
    std::chrono::system_clock::time_point wallTime;
    std::string sensorId;
    int32_t event = 0;
    PluggedDetails plugged;  // event 21 only
    ImageDetails image;      // Kind::Image only
};

class EventQueue {
public:
    void push(ToolEvent&& event) ZOCAP_EXCLUDES(mutex_);
    // Waits up to the given time for the next event; false when none came.
    bool pop(ToolEvent& event, std::chrono::milliseconds wait) ZOCAP_EXCLUDES(mutex_);

private:
    Mutex mutex_;
    std::condition_variable ready_;
    std::deque<ToolEvent> events_ ZOCAP_GUARDED_BY(mutex_);
};

#endif
