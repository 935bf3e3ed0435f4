// The one capture object the host sees. It forwards every operation to its
// core, which may outlive it (see CaptureCore.h).
#ifndef CAPTURE_ZOCAPTUREFUTRONIC_H
#define CAPTURE_ZOCAPTUREFUTRONIC_H

#include <cstdint>

#include "CaptureCore.h"
#include "ZoCapture.h"

class ZoCaptureFutronic final : public ZoCaptureBase {
public:
    // Told, from the destructor, that the object is going away.
    typedef void (*DestroyedListener)(ZoCaptureFutronic* capture);

    // The object in its initial state, or null when memory is short.
    static ZoCaptureFutronic* create(DestroyedListener onDestroyed = nullptr);
    // Calls the listener, then ends the core's session and releases it. Code that runs on after
    // this must not use the object.
    ~ZoCaptureFutronic();
    // A copy would share the core pointer without a reference of its own, and the two destructors
    // would release it twice.
    ZoCaptureFutronic(const ZoCaptureFutronic&) = delete;
    ZoCaptureFutronic& operator=(const ZoCaptureFutronic&) = delete;
#if ZOCAP_MSVC_TABLE_ON_ITANIUM
    // Stands in for the one destructor entry of an MSVC table, where the Itanium ABI would place
    // two.
    ZoCaptureBase* scalarDeletingDestructor(unsigned int flags) override;
#endif

    int32_t startCapture(const char* sensorId, CapStatusCallback captureStatusCallback, CapImageCallback imageCallback,
                         int32_t context) override;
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

    // These inline forwards hand their values to the core as they are; no range is checked here.
    int32_t getModelCode(const char* sensorId, char* out) { return core->getModelCode(sensorId, out); }
    int32_t setLfd(int32_t value) { return core->setLfd(value); }
    int32_t setLfdLevel(int32_t level) { return core->setLfdLevel(level); }
    int32_t setLfdParam(int32_t value) { return core->setLfdParam(value); }

    // This and loopState() ask the core each time, so no second copy of the state can fall out of
    // step.
    bool isInitialized() const { return core->isInitialized(); }

    // For tests and fuzzing.
    LoopState loopState() const { return core->loopState(); }
    void setLoopPacer(LoopPacer* pacer) { core->setLoopPacer(pacer); }

private:
    ZoCaptureFutronic(CaptureCore* session, DestroyedListener listener) : core(session), onDestroyed(listener) {}

    // Set for the object's whole life; the destructor gives up the reference.
    CaptureCore* const core;
    // May be null, which means that nobody is told.
    const DestroyedListener onDestroyed;
};

#endif
