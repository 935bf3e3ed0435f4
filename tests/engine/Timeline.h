// What a host saw of the plug-in: every callback in arrival order, each with
// what the callback could observe at that moment. Callbacks arrive on the
// monitor thread while the test thread may be reading, so all access is
// locked.
#ifndef TESTS_ENGINE_TIMELINE_H
#define TESTS_ENGINE_TIMELINE_H

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Which host callback was called: the status callback given to initialize,
// or the two given to startCapture.
enum class Channel { Status, CaptureStatus, Image };

struct CallbackRecord {
    Channel channel = Channel::Status;
    std::thread::id thread;
    std::string sensorId;
    int32_t event = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    bool pixelsPresent = false;
    bool pixelsAllZero = false;
    uint64_t pixelDigest = 0;
    // getCaptureInfo as the image callback itself read it.
    int32_t captureInfoResult = 0;
    std::string captureInfo;
    // Emulator log entries made before this callback ran.
    int32_t emulatorLogSize = 0;
};

using Records = std::vector<CallbackRecord>;

class Timeline {
public:
    void record(CallbackRecord record);
    Records snapshot() const;

private:
    mutable std::mutex mutex_;
    Records records_;
};

int countEvents(const Records& records, Channel channel, int32_t event);
int countImages(const Records& records);
// Position of the nth (1-based) matching record, or -1.
int findEvent(const Records& records, Channel channel, int32_t event, int nth = 1);
int findImage(const Records& records, int nth = 1);

#endif
