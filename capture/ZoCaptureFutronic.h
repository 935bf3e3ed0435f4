// The one capture object: the interface's implementation, its state and the
// device monitor loop that its monitor thread runs.
//
// Shared state and its protection:
// - the byte flags, deviceHandle, the callbacks and the context word are
//   atomics; `capturing` is released by startCapture after it stored the
//   callbacks and acquired by the loop at the start of each pass;
// - sensorId, serialNumber, deviceInfo, captureInfo and captureInfoValue are
//   written and read under stateMutex;
// - deviceMutex serialises the loop's opening and closing of the device with
//   the scanner calls of host operations, which read deviceHandle afresh under
//   it; `scanner` is only used while deviceHandle is non-zero under it, or on
//   the monitor thread.
// No lock is held across a host callback or a pause.
#ifndef CAPTURE_ZOCAPTUREFUTRONIC_H
#define CAPTURE_ZOCAPTUREFUTRONIC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runnable.h"
#include "ZoCapture.h"
#include "scanner/FutronicInter.h"
#include "scanner/ScanApi.h"

class MonitorThread;

class ZoCaptureFutronic : public Runnable, public ZoCaptureBase {
public:
    static const size_t kSensorIdSize = 50;
    static const size_t kSerialNumberSize = 50;
    static const size_t kCaptureInfoSize = 100;

    // The object in its initial state, or null when memory is short.
    static ZoCaptureFutronic* create();
    ~ZoCaptureFutronic() override;
    ZoCaptureFutronic(const ZoCaptureFutronic&) = delete;
    ZoCaptureFutronic& operator=(const ZoCaptureFutronic&) = delete;
#if ZOCAP_MSVC_TABLE_ON_ITANIUM
    ZoCaptureBase* scalarDeletingDestructor(unsigned int flags) override;
#endif

    int32_t startCapture(const char* sensorId, CapStatusCallback captureStatusCallback,
                         CapImageCallback imageCallback, int32_t context) override;
    int32_t stopCapture(const char* sensorId) override;
    int32_t initialize(CapStatusCallback statusCallback) override;
    int32_t finalize() override;
    const char* getIdPrefix() override;
    int32_t getSerialNumber(const char* sensorId, char** out) override;
    int32_t reserved7(int32_t) override;
    int32_t getCaptureInfo(const char* sensorId, char** out) override;
    int32_t getVersionInfo(const char* sensorId, char** out) override;
    int32_t setParameters(const char* sensorId, const char* parameters) override;
    int32_t reserved20(int32_t, int32_t) override;
    int32_t reserved21(int32_t, int32_t) override;
    int32_t reserved22(int32_t, int32_t) override;
    int32_t reserved23(int32_t, int32_t) override;
    int32_t reserved24(int32_t, int32_t) override;
    int32_t reserved25(int32_t, int32_t) override;
    int32_t reserved26(int32_t, int32_t) override;
    int32_t getReservedValue(int32_t, int32_t* out) override;
    int32_t reserved28(int32_t, int32_t) override;
    int32_t reserved29(int32_t, int32_t) override;
    int32_t reserved30(int32_t, int32_t) override;
    int32_t reserved31(int32_t, int32_t) override;
    int32_t reserved32(int32_t, int32_t, int32_t) override;
    int32_t reserved33(int32_t, int32_t, int32_t) override;

    // The device monitor loop.
    int32_t run() override;
    // Writes the open device's model code (at most 6 bytes) into out.
    virtual int32_t getModelCode(const char* sensorId, char* out);
    // Records scanner property 3 under the given name for getCaptureInfo.
    virtual void readCaptureProperty(const char* name);

    int32_t setLfd(int32_t value);
    int32_t setLfdLevel(int32_t level);
    int32_t setLfdParam(int32_t value);

private:
    // Released: the object was destroyed from one of its callbacks, and the
    // loop must return without touching it.
    enum class PassEnd { Next, Exit, Halt, Released };

    ZoCaptureFutronic();

    // Preconditions.
    bool sensorIdMatches(const char* sensorId);
    bool sensorIdMatchesLocked(const char* sensorId) const;
    bool deviceIsOpen() const { return deviceHandle.load(std::memory_order_relaxed) != nullptr; }

    // Lifecycle.
    void destroyFromMonitorThread();
    void releaseMonitorThread();
    void releaseScanner();
    void freeBuffers();

    // The loop's passes and exits.
    void enterLoop();
    PassEnd openSequence();
    PassEnd failOpen(bool releaseFrame);
    bool acceptImageSize() const;
    bool allocateFrameBuffer();
    void releaseFrameBuffer();
    void applyDefaultDetectionSettings();
    bool identifyDevice(FtrHandle device);
    void nameBySerialNumber();
    PassEnd idlePass();
    PassEnd capturePass();
    bool deliverFirstFrame();
    bool deliverFakeFingerImage();
    void applyCaptureLedRule();
    PassEnd loseDevice();
    void closeDevice();
    int32_t exitLoop();
    PassEnd pause();

    // Host callbacks, skipped when absent; false when the callback destroyed
    // the object.
    bool notifyStatus(int32_t event);
    bool notifyCaptureStatus(int32_t event);
    bool deliverImage();

    // Scanner calls of host operations: run with the open device's handle
    // under deviceMutex; false (nothing called) when no device is open.
    template <typename Call>
    bool withOpenDevice(Call call);
    void setLeds(uint8_t green, uint8_t red);
    int32_t applyParameter(const char* name, int32_t value);

    FutronicInter* scanner = nullptr;
    MonitorThread* monitorThread = nullptr;
    std::atomic<CapStatusCallback> statusCallback{nullptr};
    std::atomic<CapStatusCallback> captureStatusCallback{nullptr};
    std::atomic<CapImageCallback> imageCallback{nullptr};
    std::atomic<int32_t> captureContext{0};
    char* captureInfo = nullptr;
    int32_t captureInfoValue = -1;
    char* serialNumber = nullptr;
    char* sensorId = nullptr;
    char idPrefix[5] = {'F', 'u', 't', 'r', '\0'};
    std::atomic<bool> overrideDefaultLed{false};
    int32_t reservedValue = 0;
    std::atomic<bool> fingerReported{false};
    std::atomic<bool> initialized{false};
    std::atomic<bool> capturing{false};
    bool deviceOpen = false;
    std::atomic<bool> parametersApplied{false};
    std::atomic<FtrHandle> deviceHandle{nullptr};
    ScanDeviceInfo deviceInfo{};

    mutable std::mutex stateMutex;
    std::mutex deviceMutex;

    // Owned by one execution of run().
    ScanImageSize imageSize{};
    unsigned char* frameBuffer = nullptr;
    size_t frameBufferSize = 0;
    unsigned char fingerPresenceArea[kFingerPresenceAreaSize] = {};
};

template <typename Call>
bool ZoCaptureFutronic::withOpenDevice(Call call) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    FtrHandle device = deviceHandle.load(std::memory_order_relaxed);
    if (!device || !scanner) return false;
    call(*scanner, device);
    return true;
}

#endif
