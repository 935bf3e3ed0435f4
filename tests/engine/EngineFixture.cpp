#include "EngineFixture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "support/Eventually.h"

namespace {
// The callbacks are plain functions, as a host's are, so they find the running
// test here. Set before initialize and cleared after finalize has joined the
// monitor thread.
std::atomic<EngineTest*> currentTest{nullptr};

// Upper bounds for reading strings; a text with no zero byte within its bound is reported as a
// marker instead of being read further.
constexpr size_t kSensorIdCapacity = 50;
constexpr size_t kSerialCapacity = 50;
constexpr size_t kOutputCapacity = 128;

// FNV-1a over the frame: tells two deliveries of an image apart or alike.
uint64_t pixelDigest(const unsigned char* pixels, int32_t width, int32_t height) {
    // The product wraps in 64 bits by design. Width and height must be positive, since a negative
    // value becomes huge when cast to size_t; onImage checks this before calling.
    uint64_t digest = 14695981039346656037ull;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < size; ++i) digest = (digest ^ pixels[i]) * 1099511628211ull;
    return digest;
}

// Stops at the first non-zero pixel. An empty frame would count as all zero, which is why onImage
// asks for positive sizes first.
bool allZero(const unsigned char* pixels, int32_t width, int32_t height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        if (pixels[i] != 0) return false;
    }
    return true;
}
}  // namespace

std::string boundedString(const char* text, size_t capacity) {
    // Null and unterminated text become visible markers, so a test fails on a readable comparison
    // instead of crashing.
    if (!text) return "<null>";
    const void* end = std::memchr(text, 0, capacity);
    if (!end) return "<unterminated>";
    return std::string(text, static_cast<const char*>(end));
}

// An entry for ftrScanSetProperty with 2 and 3 becomes "SetProperty(2,3)"; a name without the
// prefix is kept whole.
std::string describe(const EmuLogEntry& entry) {
    std::string name = boundedString(entry.entryPoint, sizeof entry.entryPoint);
    const std::string prefix = "ftrScan";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    return name + "(" + std::to_string(entry.a) + "," + std::to_string(entry.b) + ")";
}

void EngineTest::SetUp() {
    hostThread = std::this_thread::get_id();
    ASSERT_TRUE(emu.loaded()) << "the emulated ftrScanAPI.dll is not on the library path";
    ASSERT_EQ(emu.missingControlExport(), nullptr) << "the emulator lacks a control export";
    if (pacing_ == Pacing::LockStep) {
        setUpLockStep();
    } else {
        plugin = std::make_unique<PluginLibrary>();
        ASSERT_TRUE(plugin->loaded()) << "ZOCAP_PLUGIN does not name a loadable plug-in";
        capture = plugin->capture();
    }
    ASSERT_NE(capture, nullptr);
    currentTest.store(this);
}

// An object of its own for each test, which the test destroys.
void EngineTest::setUpLockStep() {
    ZoCaptureFutronic* own = ZoCaptureFutronic::create();
    ASSERT_NE(own, nullptr);
    own->setLoopPacer(&pacer_);
    ownCapture_ = own;
    capture = own;
}

void EngineTest::TearDown() {
    if (!capture || !emu.loaded()) return;
    if (initialized) finalize();
    if (pacing_ == Pacing::LockStep) {
        zoCaptureDestroy(capture);
        capture = nullptr;
        ownCapture_ = nullptr;
    }
    setHook(nullptr);
    currentTest.store(nullptr);
    EXPECT_EQ(emu.emuOpenHandles(), 0) << "a device was left open after finalize";
    EXPECT_EQ(emu.emuBadHandleCalls(), 0) << "a scanner call used a closed or unknown handle";
    for (const CallbackRecord& record : timeline.snapshot()) {
        EXPECT_NE(record.thread, hostThread) << "a callback ran on the host's thread";
    }
}

// Starts from the emulator's own device description and replaces property3. Tests can change
// further fields before attaching the copy.
EmuDevice EngineTest::makeDevice(uint8_t compatibility, const std::string& serial, uint32_t property3) const {
    EmuDevice device = emu.deviceWith(compatibility, serial);
    device.property3 = property3;
    return device;
}

// In lock step the new loop runs to its first pause before this returns.
void EngineTest::initialize() {
    if (pacing_ == Pacing::LockStep) lockStep_.beginRun();
    ASSERT_EQ(capture->initialize(&EngineTest::onStatus), CAP_OK);
    initialized = true;
    if (pacing_ == Pacing::LockStep) lockStep_.waitForTurn();
}

void EngineTest::finalize() {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = capture->finalize();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    initialized = false;
    EXPECT_EQ(result, CAP_OK);
    if (pacing_ == Pacing::LockStep) {
        EXPECT_TRUE(lockStep_.monitorEnded()) << "the loop still runs after finalize returned";
    } else {
        EXPECT_LT(elapsed, kFinalizeBound) << "finalize did not return in time";
    }
}

bool EngineTest::runPass() {
    EXPECT_EQ(pacing_, Pacing::LockStep) << "passes are counted in lock step only";
    if (pacing_ != Pacing::LockStep || lockStep_.monitorEnded()) return false;
    lockStep_.resumeMonitor();
    return !lockStep_.monitorEnded();
}

std::vector<uint32_t> EngineTest::pauses() const {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    return pauses_;
}

bool EngineTest::waitUntil(const std::function<bool()>& condition) {
    if (pacing_ == Pacing::RealTime) return eventually(condition);
    for (int pass = 0; pass < kPassLimit && !condition(); ++pass) {
        if (!runPass()) break;
    }
    return condition();
}

// Returns false instead of asserting, so callers wrap it in ASSERT_TRUE. sensorId changes only on
// success.
bool EngineTest::bringUp(const EmuDevice& device) {
    attach(device);
    initialize();
    if (!initialized) return false;
    std::optional<std::string> id = waitForPlugged();
    if (!id) return false;
    sensorId = *id;
    return true;
}

std::optional<CallbackRecord> EngineTest::waitForEvent(Channel channel, int32_t event, int nth) {
    std::optional<CallbackRecord> found;
    waitUntil([&] {
        const Records records = timeline.snapshot();
        const int index = findEvent(records, channel, event, nth);
        if (index >= 0) found = records[static_cast<size_t>(index)];
        return index >= 0;
    });
    return found;
}

std::optional<CallbackRecord> EngineTest::waitForImage(int nth) {
    std::optional<CallbackRecord> found;
    waitUntil([&] {
        const Records records = timeline.snapshot();
        const int index = findImage(records, nth);
        if (index >= 0) found = records[static_cast<size_t>(index)];
        return index >= 0;
    });
    return found;
}

std::optional<std::string> EngineTest::waitForPlugged(int nth) {
    std::optional<CallbackRecord> plugged = waitForEvent(Channel::Status, CAP_EVENT_SENSOR_PLUGGED, nth);
    if (!plugged) return std::nullopt;
    return plugged->sensorId;
}

// Without the image callback a null pointer is passed, and the capture reports through status
// events alone.
int32_t EngineTest::startCapture(const std::string& id, bool withImageCallback) {
    return capture->startCapture(id.c_str(), &EngineTest::onCaptureStatus,
                                 withImageCallback ? &EngineTest::onImage : nullptr, 0);
}

void EngineTest::setHook(Hook hook) {
    // deliver copies the hook under the same mutex on the callback's thread.
    std::lock_guard<std::mutex> lock(hookMutex_);
    hook_ = std::move(hook);
}

bool EngineTest::waitForMoreCalls(const char* entryPoint, int more) {
    const int32_t target = emu.emuCallCount(entryPoint) + more;
    return waitUntil([&] { return emu.emuCallCount(entryPoint) >= target; });
}

std::vector<EmuLogEntry> EngineTest::emulatorLog() const {
    std::vector<EmuLogEntry> entries;
    EmuLogEntry entry{};
    // The log has no length check here: the loop ends at the first index for which the emulator
    // has no entry.
    for (int32_t i = 0; emu.emuLogEntry(i, &entry); ++i) entries.push_back(entry);
    return entries;
}

// A record's emulatorLogSize can serve as from, giving the calls logged after that callback. A
// start beyond the end gives an empty list.
std::vector<std::string> EngineTest::loggedCalls(size_t from) const {
    std::vector<std::string> calls;
    const std::vector<EmuLogEntry> entries = emulatorLog();
    for (size_t i = from; i < entries.size(); ++i) calls.push_back(describe(entries[i]));
    return calls;
}

std::vector<std::string> EngineTest::ledCalls(size_t from) const {
    std::vector<std::string> calls;
    const std::vector<EmuLogEntry> entries = emulatorLog();
    // from counts entries of the whole log, not LED calls.
    for (size_t i = from; i < entries.size(); ++i) {
        if (std::strcmp(entries[i].entryPoint, "ftrScanSetDiodesStatus") == 0) {
            calls.push_back(std::to_string(entries[i].a) + "," + std::to_string(entries[i].b));
        }
    }
    return calls;
}

namespace {

// Reads one of the information strings into a buffer filled with a marker,
// so that a missing terminator shows.
TextResult readInformation(ZoCaptureBase* capture, int32_t (ZoCaptureBase::*operation)(const char*, char**),
                           const std::string& id) {
    char buffer[kOutputCapacity];
    std::memset(buffer, 0x7F, sizeof buffer);
    // With this zero in place, an unterminated "AB" comes back as AB followed by 125 marker bytes,
    // and reading stays inside the buffer.
    buffer[sizeof buffer - 1] = 0;
    char* out = buffer;
    const int32_t result = (capture->*operation)(id.c_str(), &out);
    // The text is taken from buffer, not from out, so a plug-in that merely redirected the pointer
    // would show the markers. A failed call gives empty text.
    return {result, result == CAP_OK ? boundedString(buffer, sizeof buffer) : std::string()};
}

}  // namespace

TextResult EngineTest::versionInfo(const std::string& id) {
    return readInformation(capture, &ZoCaptureBase::getVersionInfo, id);
}

TextResult EngineTest::captureInfo(const std::string& id) {
    return readInformation(capture, &ZoCaptureBase::getCaptureInfo, id);
}

TextResult EngineTest::serialNumber(const std::string& id) {
    // Unlike the two information calls, this one gets no buffer: the plug-in sets the pointer. If
    // it reports success without doing so, the text is "<null>".
    char* out = nullptr;
    const int32_t result = capture->getSerialNumber(id.c_str(), &out);
    return {result, result == CAP_OK ? boundedString(out, kSerialCapacity) : std::string()};
}

void EngineTest::deliver(CallbackRecord record) {
    EngineTest* test = currentTest.load();
    if (!test) return;
    record.thread = std::this_thread::get_id();
    // Recorded before the hook runs, so a waiting test can wake while the hook is still at work.
    test->timeline.record(record);
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(test->hookMutex_);
        // Copied under the lock and called outside it, so a hook may itself call setHook without
        // deadlock.
        hook = test->hook_;
    }
    if (hook) hook(record);
}

void ZOCAP_CALLBACK EngineTest::onStatus(const char* id, int32_t event) {
    EngineTest* test = currentTest.load();
    if (!test) return;
    CallbackRecord record;
    record.channel = Channel::Status;
    record.sensorId = boundedString(id, kSensorIdCapacity);
    record.event = event;
    // Marks how far the scanner log had grown at this callback, which lets a test separate the
    // calls before it from those after.
    record.emulatorLogSize = test->emu.emuLogSize();
    deliver(record);
}

void ZOCAP_CALLBACK EngineTest::onCaptureStatus(const char* id, int32_t event) {
    EngineTest* test = currentTest.load();
    if (!test) return;
    CallbackRecord record;
    record.channel = Channel::CaptureStatus;
    record.sensorId = boundedString(id, kSensorIdCapacity);
    record.event = event;
    record.emulatorLogSize = test->emu.emuLogSize();
    deliver(record);
}

void ZOCAP_CALLBACK EngineTest::onImage(const char* id, int32_t width, int32_t height, const unsigned char* pixels,
                                        int32_t xResolution, int32_t yResolution) {
    EngineTest* test = currentTest.load();
    if (!test) return;
    CallbackRecord record;
    record.channel = Channel::Image;
    record.sensorId = boundedString(id, kSensorIdCapacity);
    record.width = width;
    record.height = height;
    record.xResolution = xResolution;
    record.yResolution = yResolution;
    record.pixelsPresent = pixels != nullptr;
    record.pixelsAllZero = pixels && width > 0 && height > 0 && allZero(pixels, width, height);
    record.pixelDigest = pixels && width > 0 && height > 0 ? pixelDigest(pixels, width, height) : 0;
    record.emulatorLogSize = test->emu.emuLogSize();
    const TextResult info = test->captureInfo(record.sensorId);
    record.captureInfoResult = info.result;
    record.captureInfo = info.text;
    deliver(record);
}
