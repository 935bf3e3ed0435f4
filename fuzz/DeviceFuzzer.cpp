// The real device monitor loop against a scanner whose every answer comes
// from the input (device/ScannerModel.h), in lock step with the fuzz driver:
// the loop runs until it pauses or reaches a scanner call the input marks,
// then the driver makes the host calls the input chooses, then the loop goes
// on. The pauses advance a virtual clock, so an input always gives the same
// run, fast. At the end finalize must return; the model and the host checker
// (device/HostChecker.h) fail the run on any broken rule.
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ReferenceGrammar.h"
#include "capture/ZoCaptureFutronic.h"
#include "device/FuzzInput.h"
#include "device/HostChecker.h"
#include "device/ScannerModel.h"
#include "device/Watchdog.h"
#include "info/InformationStrings.h"
#include "info/SensorIdentity.h"
#include "platform/platform.h"
#include "tests/support/LockStep.h"
#include "tests/support/VirtualPacer.h"

// Aborting is what makes the fuzzing engine report the run as a crash and keep the input that
// caused it.
void fuzzFail(const char* what) {
    std::fprintf(stderr, "device fuzzer: %s\n", what);
    std::abort();
}

void fuzzTrace(const char* format, ...) {
    // The environment is read at the first call alone, so setting the variable later in the
    // process has no effect.
    static const bool tracing = std::getenv("ZOCAP_FUZZ_TRACE") != nullptr;
    if (!tracing) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

namespace {
// Host turns per input: longer inputs add nothing but time.
const int kHostTurns = 256;
const int kOperationsPerTurn = 8;
const int kOperationsPerCallback = 3;
const int kSessions = 3;
const size_t kCaptureInfoBuffer = 32;

FuzzInput input;
LockStep lockStep;
ScannerModel model(input, lockStep);
HostChecker checker(model);
// Each pause ends a pass: the model and the checker judge it there.
VirtualPacer pacer(lockStep, [](uint32_t milliseconds, uint64_t clock) {
    if (milliseconds == 0) fuzzFail("a pause of no time");
    fuzzTrace("pause %u ms, at %llu ms\n", milliseconds, static_cast<unsigned long long>(clock));
    model.pauseReached();
    checker.passEnded();
});
Watchdog* watchdog = nullptr;
ZoCaptureFutronic* capture = nullptr;

// Destroy: the host deletes the object from a callback.
enum class Op { Resume, Start, Stop, SetParameters, Version, CaptureInfo, Serial, IdPrefix, Finalize, Destroy };

// The low four bits choose the operation, and sensorIdFor takes bits 4 and 5 of the same byte.
// Code 0x1C is entry 12, Start, with the id announced before the current one. Resume fills five of
// the sixteen entries, so the loop often gets to go on.
Op opFor(uint8_t code) {
    static const Op ops[16] = {Op::Resume, Op::Start,    Op::Stop,     Op::SetParameters, Op::Version, Op::CaptureInfo,
                               Op::Serial, Op::IdPrefix, Op::Finalize, Op::Resume,        Op::Resume,  Op::Resume,
                               Op::Start,  Op::Stop,     Op::Destroy,  Op::Resume};
    return ops[code & 15];
}

// An exact-size heap copy, so that reading past its end is caught; null
// stands for the host passing no string.
struct HostString {
    std::unique_ptr<char[]> bytes;
    const char* get() const { return bytes.get(); }
};

// The block is the text plus its terminator and nothing more; spare room would hide a read past
// the end.
HostString hostString(const std::string& text) {
    HostString copy{std::unique_ptr<char[]>(new char[text.size() + 1])};
    std::memcpy(copy.bytes.get(), text.c_str(), text.size() + 1);
    return copy;
}

// The current sensor id, the one announced before it, none, or one the
// scanner never gave.
HostString sensorIdFor(uint8_t code) {
    // The last case takes one more byte from the input and appends a letter, so the id differs
    // from the announced one by its length: byte 27 appends 'B', as 27 % 26 is 1.
    switch ((code >> 4) & 3) {
        case 0: return hostString(checker.announced());
        case 1: return hostString(checker.announcedBefore());
        case 2: return HostString{};
        default: return hostString(checker.announced() + static_cast<char>('A' + input.byte() % 26));
    }
}

// A null id matches nothing, and the test for it must come first, since comparing a string with a
// null pointer is undefined.
bool matchesCurrent(const HostString& id) { return id.get() && model.expected().sensorId == id.get(); }

void expectResult(int32_t result, int32_t expected, const char* operation) {
    fuzzTrace("  %s answered %d\n", operation, result);
    if (result == expected) return;
    std::string message = std::string(operation) + " answered " + std::to_string(result) + " where " +
                          std::to_string(expected) + " was due";
    fuzzFail(message.c_str());
}

// Declared ahead because startCapture passes these two on, while their bodies lead back to
// startCapture through operationsInCallback.
void ZOCAP_CALLBACK onCaptureStatus(const char* sensorId, int32_t event);
void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                            int32_t xResolution, int32_t yResolution);

void startCapture(const HostString& id) {
    // One byte makes up the call: bit 0 gives a status callback, bit 1 an image callback, and the
    // other six bits are the context word. Byte 7 passes both callbacks and context 1.
    const uint8_t choice = input.byte();
    const bool withStatus = choice & 1, withImage = choice & 2;
    fuzzTrace("  status callback %d, image callback %d\n", withStatus, withImage);
    const int32_t result = capture->startCapture(id.get(), withStatus ? onCaptureStatus : nullptr,
                                                 withImage ? onImage : nullptr, choice >> 2);
    // The expected answers have an order: a wrong id outranks everything, then a finalize under
    // way, then a capture already running.
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    if (matchesCurrent(id))
        expected = checker.finalizing() ? CAP_ERR_NOT_READY : checker.capturing() ? CAP_ERR_ALREADY_CAPTURING : CAP_OK;
    expectResult(result, expected, "startCapture");
    // The checker learns of a capture when it was accepted, together with the callbacks it was
    // given, so a refused call leaves its state as it was.
    if (result == CAP_OK) checker.captureStarted(withStatus, withImage);
}

// Host operations act only on a device that is open and announced.
bool deviceAnnounced() { return model.handleOpen() && checker.plugged(); }

// Follows the same order as startCapture: during a finalize the answer due is "not ready", whether
// or not a capture is running.
void stopCapture(const HostString& id) {
    const int32_t result = capture->stopCapture(id.get());
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    if (matchesCurrent(id))
        expected = checker.finalizing() ? CAP_ERR_NOT_READY : checker.capturing() ? CAP_OK : CAP_ERR_NOT_CAPTURING;
    expectResult(result, expected, "stopCapture");
    if (result == CAP_OK) checker.captureStopped();
}

// With the top bit set, the low three bits pick a ready-made string, which random bytes would
// seldom form; 0x82 gives "LED_GREEN=255". Otherwise the byte modulo 64 is the number of raw bytes
// to take, so 70 takes 6.
std::string parametersFromInput() {
    // clang-format off
    static const char* const useful[] = {"OVERRIDE_DEFAULT_LED=1", "OVERRIDE_DEFAULT_LED=0", "LED_GREEN=255",
                                         "LED_RED=255&LED_GREEN=0", "LFD=0&LFD_LEVEL=4&LFD_PARAM=9",
                                         "LFD=1", "LED_RED=256", "LFD_LEVEL=0"};
    // clang-format on
    const uint8_t length = input.byte();
    if (length & 0x80) return useful[length & 7];
    std::string text(length % 64, '\0');
    input.bytes(&text[0], text.size());
    // The plug-in receives a C string, so the text is cut at its first zero byte; an empty result
    // is possible.
    return text.substr(0, std::strlen(text.c_str()));
}

void setParameters(const HostString& id) {
    const HostString parameters = hostString(parametersFromInput());
    const int32_t result = capture->setParameters(id.get(), parameters.get());
    // The id is judged first, then the device, and the text last: a malformed string sent to a
    // device that is not open and announced is still due "not ready".
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    if (matchesCurrent(id))
        expected = deviceAnnounced() ? referenceParametersResult(parameters.get()) : CAP_ERR_NOT_READY;
    expectResult(result, expected, "setParameters");
}

// The caller's buffer is filled beforehand: nothing may be written on a
// failure, and a success writes a string terminated within the buffer.
std::unique_ptr<char[]> hostBuffer(size_t size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    // The filler is not zero, so a string handed out without its terminator cannot seem terminated
    // by what was there before.
    std::memset(buffer.get(), 0x7E, size);
    return buffer;
}

void checkUntouched(const char* buffer, size_t size, const char* operation) {
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != 0x7E) fuzzFail((std::string(operation) + " wrote to the buffer and failed").c_str());
}

std::string terminatedIn(const char* buffer, size_t size, const char* operation) {
    // strnlen stops at the buffer's end, so a missing terminator is reported here without reading
    // beyond it.
    const size_t length = strnlen(buffer, size);
    if (length == size)
        fuzzFail((std::string(operation) + " handed out a string not terminated in its buffer").c_str());
    return std::string(buffer, length);
}

std::string versionNumberText(const ScanVersionNumber& number) {
    std::string text = std::to_string(number.major) + "." + std::to_string(number.minor);
    // The third and fourth parts are left out when absent: 1 and 2 alone give "1.2", and with a
    // third part of 3 "1.2.3".
    if (number.third != kScanVersionAbsent) text += "." + std::to_string(number.third);
    if (number.fourth != kScanVersionAbsent) text += "." + std::to_string(number.fourth);
    return text;
}

std::string expectedVersionText() {
    const ScanVersionInfo& version = model.version();
    return "FIRMWARE=" + versionNumberText(version.firmware) + "&HARDWARE=" + versionNumberText(version.hardware) +
           "&DEVICE=" + modelCodeFor(model.expected().compatibility);
}

void getVersionInfo(const HostString& id) {
    std::unique_ptr<char[]> buffer = hostBuffer(kVersionStringSize);
    char* out = buffer.get();
    // The model's call count is taken before and after, which shows whether this request reached
    // the scanner. It must do so exactly when the id matches and the device is open and announced.
    const int callsBefore = model.versionCalls();
    const int32_t result = capture->getVersionInfo(id.get(), &out);
    const bool called = model.versionCalls() != callsBefore;
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    if (matchesCurrent(id)) {
        if (called != deviceAnnounced())
            fuzzFail("getVersionInfo: the version read does not follow the announced device");
        // Reaching the scanner is not enough for success: the model may have answered the version
        // read with a failure, and then "not ready" is due.
        expected = called && model.versionRead() ? CAP_OK : CAP_ERR_NOT_READY;
    }
    expectResult(result, expected, "getVersionInfo");
    if (result != CAP_OK) return checkUntouched(out, kVersionStringSize, "getVersionInfo");
    if (terminatedIn(out, kVersionStringSize, "getVersionInfo") != expectedVersionText())
        fuzzFail("getVersionInfo: the text is not the version record's");
}

void getCaptureInfo(const HostString& id) {
    std::unique_ptr<char[]> buffer = hostBuffer(kCaptureInfoBuffer);
    char* out = buffer.get();
    const int32_t result = capture->getCaptureInfo(id.get(), &out);
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    // Unlike getVersionInfo, no scanner call is looked for; the text is compared with the one the
    // model expects from the last property read.
    if (matchesCurrent(id)) expected = deviceAnnounced() ? CAP_OK : CAP_ERR_NOT_READY;
    expectResult(result, expected, "getCaptureInfo");
    if (result != CAP_OK) return checkUntouched(out, kCaptureInfoBuffer, "getCaptureInfo");
    if (terminatedIn(out, kCaptureInfoBuffer, "getCaptureInfo") != model.expected().captureInfo)
        fuzzFail("getCaptureInfo: the text is not the last property read");
}

void getSerialNumber(const HostString& id) {
    // The host supplies no buffer here. The pointer starts as null, so a success that hands out no
    // string is noticed below.
    char* out = nullptr;
    const int32_t result = capture->getSerialNumber(id.get(), &out);
    int32_t expected = CAP_ERR_WRONG_SENSOR;
    // Whether the device is still open plays no part: with a matching id, the answer depends on
    // whether a serial number is expected.
    if (matchesCurrent(id)) expected = model.expected().serial.empty() ? CAP_ERR_NOT_SUPPORTED : CAP_OK;
    expectResult(result, expected, "getSerialNumber");
    if (result != CAP_OK) return;
    if (!out) fuzzFail("getSerialNumber: no string");
    if (terminatedIn(out, kSerialNumberSize, "getSerialNumber") != model.expected().serial)
        fuzzFail("getSerialNumber: the text is not the serial number read");
}

void getIdPrefix() {
    const char* prefix = capture->getIdPrefix();
    // Five bytes are the four letters and their terminator, so a longer prefix fails as
    // unterminated.
    if (!prefix || terminatedIn(prefix, 5, "getIdPrefix") != "Futr") fuzzFail("getIdPrefix: not Futr");
}

// One host operation; false for the one that ends the host's turn.
bool hostOperation(uint8_t code, bool inCallback) {
    const Op op = opFor(code);
    // The object may be gone because an earlier operation in the same callback destroyed it.
    if (op == Op::Resume || !capture) return false;
    // Outside a callback, hostTurn deals with Finalize before coming here, and Destroy merely ends
    // the turn.
    if ((op == Op::Finalize || op == Op::Destroy) && !inCallback) return false;
    const HostString id = sensorIdFor(code);
    fuzzTrace("host operation %d, sensor id %s%s\n", static_cast<int>(op), id.get() ? id.get() : "(null)",
              inCallback ? ", in a callback" : "");
    const bool callsScanner = op == Op::SetParameters || op == Op::Version;
    // These two operations can call the scanner, so from the driver they are skipped while the
    // loop itself is stopped inside a scanner call. The turn goes on with the next code.
    if (callsScanner && !inCallback && model.loopCallYielded()) return true;
    // Cases must leave the switch by break: a return among them would leave this flag set for the
    // loop's own scanner calls.
    ScannerModel::setInHostOperation(true);
    switch (op) {
        case Op::Start: startCapture(id); break;
        case Op::Stop: stopCapture(id); break;
        case Op::SetParameters: setParameters(id); break;
        case Op::Version: getVersionInfo(id); break;
        case Op::CaptureInfo: getCaptureInfo(id); break;
        case Op::Serial: getSerialNumber(id); break;
        case Op::IdPrefix: getIdPrefix(); break;
        case Op::Finalize:
            // A callback runs on the monitor thread, which finalize would have to wait for, so the
            // call must be refused. The expected answer is worked out from whether the driver's
            // own finalize is already under way.
            expectResult(capture->finalize(), checker.finalizing() ? CAP_ERR_NOT_READY : CAP_ERR_CALLER_IS_MONITOR,
                         "finalize from a callback");
            break;
        case Op::Destroy:
            delete capture;
            capture = nullptr;
            // A finalize under way ends the session when it returns.
            if (!checker.finalizing()) checker.finalizeReturned();
            break;
        case Op::Resume: break;
    }
    ScannerModel::setInHostOperation(false);
    return true;
}

void operationsInCallback() {
    // Each pass takes one byte for the code, and the operation may take more. Three operations, a
    // Resume or the end of the input let the callback return.
    for (int i = 0; i < kOperationsPerCallback && !input.exhausted(); ++i)
        if (!hostOperation(input.byte(), true)) return;
}

void ZOCAP_CALLBACK onStatus(const char* sensorId, int32_t event) {
    // The checker hears of the event before the operations run, so their answers are judged with
    // the event taken into account.
    checker.status(sensorId, event);
    operationsInCallback();
}

void ZOCAP_CALLBACK onCaptureStatus(const char* sensorId, int32_t event) {
    checker.captureStatus(sensorId, event);
    operationsInCallback();
}

void ZOCAP_CALLBACK onImage(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                            int32_t xResolution, int32_t yResolution) {
    checker.image(sensorId, width, height, pixels, xResolution, yResolution);
    operationsInCallback();
}

// The host's turn at a point where the loop waits; false when the input
// ends the run here.
bool hostTurn() {
    // False sends runSession on to finalizeAndCheck, true lets the loop run on. A Resume gives
    // true at once, and so do eight operations without one.
    for (int i = 0; i < kOperationsPerTurn; ++i) {
        if (input.exhausted()) return false;
        const uint8_t code = input.byte();
        if (opFor(code) == Op::Finalize) return false;
        // After a callback has destroyed the object no further turn makes sense; finalizeAndCheck
        // then waits for the loop's end instead of calling finalize.
        if (!capture) return false;
        if (!hostOperation(code, false)) return true;
    }
    return true;
}

// Destroyed from a callback, the object's loop ends by itself.
void checkDestroyedSessionEnds() {
    // The waits below have no limit of their own, so the watchdog is armed around them; a loop
    // that fails to end would otherwise hang the fuzzer.
    watchdog->arm();
    lockStep.waitForTurn();
    while (!lockStep.monitorEnded()) std::this_thread::yield();
    watchdog->disarm();
    model.checkClosed();
}

void finalizeAndCheck() {
    if (!capture) return checkDestroyedSessionEnds();
    // Must precede the call: callbacks may still run while finalize waits, and the answers due to
    // their operations depend on checker.finalizing().
    checker.finalizeStarted();
    watchdog->arm();
    const int32_t result = capture->finalize();
    watchdog->disarm();
    checker.finalizeReturned();
    expectResult(result, CAP_OK, "finalize");
    // Returning CAP_OK does not suffice: the thread must have ended by then, since a host may
    // unload the library right after finalize.
    if (!lockStep.monitorEnded()) fuzzFail("the monitor thread still runs after finalize returned");
    model.checkClosed();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PlatformLibrary library = platformLoadLibrary("ftrScanAPI.dll");
    if (!library) fuzzFail("the fuzz build's ftrScanAPI.dll is not on the library path");
    // This symbol tells the fuzz build's library from another one of the same name. The library is
    // not unloaded, because the connection to the model has to last for every input.
    auto connect = reinterpret_cast<FuzzScannerConnectFunction>(platformLookupSymbol(library, kFuzzScannerConnectName));
    if (!connect) fuzzFail("the ftrScanAPI.dll found is not the fuzz build's");
    connect(&ScannerModel::table());
    model.setLoopCallListener([] { checker.loopCalledScanner(); });
    watchdog = new Watchdog(std::chrono::seconds(10));
    return 0;
}

namespace {
// One session: initialize, the host's turns, finalize (or the deletion of
// the object from a callback).
void runSession() {
    // The lock step is prepared before initialize, since the loop may be running by the time that
    // returns. The wait after it keeps the host's first operation from racing with the loop.
    lockStep.beginRun();
    expectResult(capture->initialize(onStatus), CAP_OK, "initialize");
    lockStep.waitForTurn();
    // The turn limit is tested first, so no input byte is read beyond it. The loop is resumed just
    // after a turn that returned true. At most 256 turns of 8 operations, 2048 in all, happen
    // outside callbacks in a session.
    for (int turn = 0; turn < kHostTurns && hostTurn(); ++turn) lockStep.resumeMonitor();
    finalizeAndCheck();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // These objects outlive an input, so they are reset first; what an earlier input left behind
    // would make a failure impossible to repeat from its bytes alone.
    input.reset(data, size);
    model.reset();
    checker.reset();
    capture = ZoCaptureFutronic::create();
    if (!capture) fuzzFail("no capture object");
    // Set before the first initialize, so that the loop's pauses go through the virtual clock from
    // the start.
    capture->setLoopPacer(&pacer);
    // Another session needs a living object, input left over and a next byte with its low bit set:
    // 0x01 goes on, 0x02 stops. The byte is read last, after the test that there is one.
    for (int session = 0; session < kSessions; ++session) {
        runSession();
        // The same object initialized again, when the input goes on to say so.
        if (!capture || input.exhausted() || !(input.byte() & 1)) break;
        model.beginSession();
        checker.beginSession();
    }
    // Deleting null does nothing, so this also holds when a callback has already destroyed the
    // object.
    delete capture;
    capture = nullptr;
    return 0;
}
