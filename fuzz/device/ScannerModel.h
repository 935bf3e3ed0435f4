// A scanner whose every answer comes from the fuzz input: whether a call
// succeeds, the records it fills, the serial bytes, the frames, the system
// error code it leaves and the library's own last error. It fails the run on
// a call that breaks the library's contract (a handle that is not open, a
// second open, an option or property the plug-in never sends), and keeps what
// the host should see as a result: the sensor id, the serial number, the
// capture property text, the image record and the last frame.
#ifndef FUZZ_DEVICE_SCANNERMODEL_H
#define FUZZ_DEVICE_SCANNERMODEL_H

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "tests/support/LockStep.h"
#include "ScannerTable.h"
#include "platform/platform.h"

[[noreturn]] void fuzzFail(const char* what);
// With ZOCAP_FUZZ_TRACE set, what a run does goes to the error stream.
void fuzzTrace(const char* format, ...);

enum ScanEntry : int {
#define FUZZ_ENTRY_INDEX(result, name, params, args) k_##name,
    FTR_SCAN_ENTRY_POINTS(FUZZ_ENTRY_INDEX)
#undef FUZZ_ENTRY_INDEX
        kNoEntry
};

// What the last frame read wrote: `fill` everywhere but the first bytes.
struct FrameWritten {
    bool read = false;
    size_t size = 0;
    uint8_t fill = 0;
    uint8_t head[16] = {};
    uint8_t byteAt(size_t i) const { return i < sizeof head ? head[i] : fill; }
};

// What the plug-in's own state should hold, as far as the scanner's answers
// decide it.
struct Expected {
    std::string sensorId;       // the object's current sensor id
    std::string identity;       // the id the identification under way gives
    std::string serial;         // getSerialNumber's text
    std::string pendingSerial;  // the serial read of the identification under way
    uint8_t compatibility = 0;  // of the identified device
    uint8_t pendingCompatibility = 0;
    std::string captureInfo;
};

class ScannerModel {
public:
    ScannerModel(FuzzInput& input, LockStep& lockStep) : input_(input), lockStep_(lockStep) {}
    void reset();
    // The object is initialized again: what it shows the host stays.
    void beginSession();
    static const FuzzScannerTable& table();

    // Host operations run with this set: a scanner call made from one of
    // them never yields, whatever thread makes it.
    static void setInHostOperation(bool inside);
    // Called at each scanner call the loop itself makes.
    void setLoopCallListener(void (*listener)()) { loopCallListener_ = listener; }
    // The loop paused: a pass has ended.
    void pauseReached();
    // Event 21: the identification under way is the one the host now sees.
    void identified();
    // After finalize: nothing may stay open.
    void checkClosed() const;

    // The loop's own scanner calls, latest first (back 0 or 1), and the
    // levels of its latest LED call.
    ScanEntry lastLoopCall(int back) const { return lastLoopCalls_[back]; }
    bool lastLedWas(uint8_t green, uint8_t red) const { return ledGreen_ == green && ledRed_ == red; }
    bool handleOpen() const { return open_ != nullptr; }
    // The driver has the turn in the middle of a loop's scanner call, which
    // the plug-in makes under its scanner lock: a host operation that calls
    // the scanner would wait for that call, and so for the driver itself.
    bool loopCallYielded() const { return loopCallYielded_; }
    const ScanImageSize* openRecord() const { return open_ && sizeRead_ ? &size_ : nullptr; }
    const FrameWritten& lastFrame() const { return frame_; }
    bool fakeVerdictGiven() const { return fakeVerdict_; }
    const Expected& expected() const { return expected_; }
    // Version records answered to getVersionInfo's calls.
    int versionCalls() const { return versionCalls_; }
    bool versionRead() const { return versionRead_; }
    const ScanVersionInfo& version() const { return version_; }

private:
    static ScannerModel* current;
    std::atomic<bool> loopCallYielded_{false};
    friend struct ModelCalls;

    uint8_t beginCall(ScanEntry entry, bool mayYield);
    void yieldIfMarked(uint8_t flags);
    int32_t endCall(uint8_t flags);
    void checkOpen(FtrHandle device, const char* entryPoint) const;

    FtrHandle openDevice();
    int32_t closeDevice(FtrHandle device);
    int32_t getImageSize(FtrHandle device, ScanImageSize* size);
    int32_t isFingerPresent(FtrHandle device, void* area);
    int32_t getSerialNumber(FtrHandle device, char* buffer);
    int32_t setOptions(FtrHandle device, uint32_t mask, uint32_t flags);
    int32_t getFrame(FtrHandle device, unsigned char* buffer, void* reserved);
    int32_t setDiodesStatus(FtrHandle device, uint8_t green, uint8_t red);
    int32_t getVersion(FtrHandle device, ScanVersionInfo* version);
    int32_t getProperty(FtrHandle device, uint32_t property, uint32_t* value);
    int32_t setProperty(FtrHandle device, uint32_t property, const void* value);
    int32_t getDeviceInfo(FtrHandle device, ScanDeviceInfo* info);
    uint32_t getLastError();

    void readSize(uint8_t flags);
    void readVersionNumber(ScanVersionNumber& number, bool raw);

    FuzzInput& input_;
    LockStep& lockStep_;
    FtrHandle open_ = nullptr;
    uintptr_t handlesOpened_ = 0;
    void (*loopCallListener_)() = nullptr;
    ScanEntry lastLoopCalls_[2] = {kNoEntry, kNoEntry};
    uint8_t ledGreen_ = 0;
    uint8_t ledRed_ = 0;
    bool sizeRead_ = false;
    ScanImageSize size_{};
    FrameWritten frame_;
    bool fakeVerdict_ = false;
    uint32_t libraryError_ = 0;
    int callsSincePause_ = 0;
    Expected expected_;
    int versionCalls_ = 0;
    bool versionRead_ = false;
    ScanVersionInfo version_{};
};

#endif
