// A Windows host as an MSVC toolchain would build it, with no C or C++
// library: it declares the capture interface itself, with a plain virtual
// destructor, loads the plug-in DLL and drives it by table position. Built by
// clang for the MSVC C++ ABI, it proves that a plug-in built by any compiler
// hands such a host the table it expects. The exit code is the verdict.
#include "emulator/EmulatorControl.h"
#include "platform/entry_call.h"

// The system's functions are __stdcall on x86 (the only target with a choice).
#if defined(_M_IX86)
#define HOST_WINAPI __stdcall
#else
#define HOST_WINAPI
#endif

extern "C" {
__declspec(dllimport) void* HOST_WINAPI LoadLibraryA(const char* fileName);
__declspec(dllimport) void* HOST_WINAPI GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* HOST_WINAPI LoadLibraryW(const wchar_t* fileName);
__declspec(dllimport) uint32_t HOST_WINAPI GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, uint32_t size);
__declspec(dllimport) void HOST_WINAPI Sleep(uint32_t milliseconds);
__declspec(dllimport) uint32_t HOST_WINAPI GetTickCount();
__declspec(dllimport) void* HOST_WINAPI GetStdHandle(uint32_t which);
__declspec(dllimport) int HOST_WINAPI
    WriteFile(void* file, const void* data, uint32_t size, uint32_t* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void HOST_WINAPI ExitProcess(uint32_t code);
}

namespace {

// What a host's own header declares.
typedef void (*StatusCallback)(const char* sensorId, int32_t event);
typedef void (*ImageCallback)(const char* sensorId, int32_t width, int32_t height, const unsigned char* pixels,
                              int32_t xResolution, int32_t yResolution);

class ZoCaptureBase {
public:
    virtual ~ZoCaptureBase() {}
    virtual int32_t startCapture(const char* sensorId, StatusCallback status, ImageCallback image, int32_t context) = 0;
    virtual int32_t stopCapture(const char* sensorId) = 0;
    virtual int32_t initialize(StatusCallback status) = 0;
    virtual int32_t finalize() = 0;
    virtual const char* getIdPrefix() = 0;
    virtual int32_t getSerialNumber(const char* sensorId, char** out) = 0;
    virtual int32_t reserved7(int32_t) = 0;
    virtual bool reserved8() = 0;
    virtual int32_t reserved9(int32_t, int32_t) = 0;
    virtual int32_t getCaptureInfo(const char* sensorId, char** out) = 0;
    virtual int32_t getVersionInfo(const char* sensorId, char** out) = 0;
    virtual int32_t setParameters(const char* sensorId, const char* parameters) = 0;
    virtual int32_t reserved13(int32_t, int32_t) = 0;
    virtual int32_t reserved14(int32_t, int32_t) = 0;
    virtual int32_t reserved15(int32_t, int32_t) = 0;
    virtual int32_t reserved16(int32_t, int32_t) = 0;
    virtual int32_t reserved17(int32_t, int32_t) = 0;
    virtual int32_t reserved18(int32_t, int32_t) = 0;
    virtual int32_t reserved19(int32_t, int32_t) = 0;
    virtual int32_t reserved20(int32_t, int32_t) = 0;
    virtual int32_t reserved21(int32_t, int32_t) = 0;
    virtual int32_t reserved22(int32_t, int32_t) = 0;
    virtual int32_t reserved23(int32_t, int32_t) = 0;
    virtual int32_t reserved24(int32_t, int32_t) = 0;
    virtual int32_t reserved25(int32_t, int32_t) = 0;
    virtual int32_t reserved26(int32_t, int32_t) = 0;
    virtual int32_t getReservedValue(int32_t, int32_t* out) = 0;
    virtual int32_t reserved28(int32_t, int32_t) = 0;
    virtual int32_t reserved29(int32_t, int32_t) = 0;
    virtual int32_t reserved30(int32_t, int32_t) = 0;
    virtual int32_t reserved31(int32_t, int32_t) = 0;
    virtual int32_t reserved32(int32_t, int32_t, int32_t) = 0;
    virtual int32_t reserved33(int32_t, int32_t, int32_t) = 0;
};

// Two 4-byte fields and one byte make 9 bytes, padded to 12. The table holds pointers to records,
// so the padding does not affect how the table is walked.
struct SensorRecord {
    int32_t vendorId;
    int32_t productId;
    uint8_t flag;
};

// The zero and negative values are answers returned by operations, while the positive ones, 10, 11
// and 21, are events passed to the callbacks.
const int32_t kOk = 0;
const int32_t kWrongSensor = -4;
const int32_t kNotSupported = -6;
const int32_t kAlreadyInitialized = -7;
const int32_t kNotReady = -9;
const int32_t kInvalidArgument = -14;
const int32_t kFingerRemoved = 10;
const int32_t kFingerPlaced = 11;
const int32_t kSensorPlugged = 21;
// This limit applies to each wait separately, so a run in which several events fail to arrive
// takes several times 20 seconds.
const uint32_t kEventTimeoutMs = 20000;

// ---- output and verdict --------------------------------------------------

int failures = 0;

// Written by hand because no C library is linked. The text must not be null, since the first byte
// is read at once.
uint32_t length(const char* text) {
    uint32_t n = 0;
    while (text[n]) ++n;
    return n;
}

void print(const char* text) {
    uint32_t written = 0;
    // WriteFile accepts a null byte count only together with an overlapped structure, so the count
    // is received here although nothing reads it.
    WriteFile(GetStdHandle(static_cast<uint32_t>(-11)), text, length(text), &written, nullptr);
}

void printNumber(int32_t value) {
    // The longest value, -2147483648, needs 11 characters, and the terminator fills the twelfth.
    // The digits are written from the end backwards, because division yields the lowest one first.
    char digits[12];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = 0;
    // Negating in unsigned arithmetic also works for the lowest value: -2147483648 becomes
    // 2147483648, which a signed 32-bit integer cannot hold.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // The body runs at least once, so 0 prints as "0". For -14 it stores 4, then 1, and the sign
    // goes in front afterwards.
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = '-';
    print(p);
}

// A failed check is counted and reported but stops nothing. A caller about to use a pointer it has
// just checked must return by itself, as run does by testing failures.
void check(bool passed, const char* what) {
    if (passed) return;
    ++failures;
    print("FAIL: ");
    print(what);
    print("\n");
}

// The failure is counted once, through check, and the two numbers follow on a line of their own,
// such as "answered -4, expected -9".
void checkAnswer(int32_t answer, int32_t expected, const char* what) {
    if (answer == expected) return;
    check(false, what);
    print("      answered ");
    printNumber(answer);
    print(", expected ");
    printNumber(expected);
    print("\n");
}

bool sameText(const char* a, const char* b) {
    // A null on either side counts as a mismatch, even when both are null, so a missing answer
    // cannot pass as equal text.
    if (!a || !b) return false;
    while (*a && *a == *b) ++a, ++b;
    // The loop ends at the first difference or at the end of a, so the bytes are equal only if
    // both texts ended together: "Fut" against "Futr" stops with 0 against 'r'.
    return *a == *b;
}

// ---- what the callbacks saw (they run on the plug-in's thread) ----------

volatile int32_t pluggedEvents = 0;
// Volatile makes the polling loop read the counters afresh each time instead of keeping them in a
// register. They are never reset, so waiting for 1 is met by the first event of the run. With no C
// runtime to run initializers, globals here need constant starting values.
volatile int32_t placedEvents = 0;
volatile int32_t removedEvents = 0;
volatile int32_t images = 0;
volatile int32_t imageWidth = 0;
volatile int32_t imageHeight = 0;
volatile int32_t imageXResolution = 0;
volatile int32_t imageYResolution = 0;
volatile uint32_t imagePixelSum = 0;
volatile char pluggedSensorId[50];

// Only a plugged event with an id is recorded. The id is copied because the later calls need it
// after this callback has returned.
void onStatus(const char* sensorId, int32_t event) {
    if (event != kSensorPlugged || !sensorId) return;
    uint32_t i = 0;
    // Stopping at index 49 leaves room for the terminator in the 50-byte array, so a longer id is
    // cut to 49 characters.
    for (; i + 1 < sizeof pluggedSensorId && sensorId[i]; ++i) pluggedSensorId[i] = sensorId[i];
    pluggedSensorId[i] = 0;
    // The counter is raised last, so once checkCapture sees it the id is already complete. Raising
    // it earlier would let the main thread copy a half-written id.
    pluggedEvents = pluggedEvents + 1;
}

void onCaptureStatus(const char*, int32_t event) {
    if (event == kFingerPlaced) placedEvents = placedEvents + 1;
    if (event == kFingerRemoved) removedEvents = removedEvents + 1;
}

void onImage(const char*, int32_t width, int32_t height, const unsigned char* pixels, int32_t xResolution,
             int32_t yResolution) {
    // Adding up the pixels reads the whole width by height buffer while the callback still runs.
    // The volatile store of the sum keeps the compiler from dropping those reads.
    uint32_t sum = 0;
    if (pixels && width > 0 && height > 0) {
        for (int32_t i = 0; i < width * height; ++i) sum += pixels[i];
    }
    imagePixelSum = sum;
    imageWidth = width;
    imageHeight = height;
    imageXResolution = xResolution;
    imageYResolution = yResolution;
    // Raised after the size and resolution are stored, because checkCapture compares those fields
    // as soon as this count reaches 1.
    images = images + 1;
}

// Answers true at once if the count is already reached, so an event that came before the wait is
// not missed.
bool waitFor(volatile int32_t& counter, int32_t atLeast) {
    uint32_t start = GetTickCount();
    while (counter < atLeast) {
        // Unsigned subtraction stays right across the wrap of the tick count: from 0xFFFFFFF0 to
        // 0x10 it gives 32 milliseconds.
        if (GetTickCount() - start > kEventTimeoutMs) return false;
        Sleep(10);
    }
    return true;
}

// ---- the scanner emulator's control exports -----------------------------

struct Emulator {
// EMU_CONTROL_EXPORTS applies the macro it is given to each export in its list. Here that makes
// one function pointer per export, null until loadEmulator fills it.
#define EMU_HOST_MEMBER(result, name, params) result(*name) params = nullptr;
    EMU_CONTROL_EXPORTS(EMU_HOST_MEMBER)
#undef EMU_HOST_MEMBER
};

bool loadEmulator(Emulator& emulator) {
    // Loaded first, by name, so the plug-in's own load gets this copy.
    void* library = LoadLibraryA("ftrScanAPI.dll");
    if (!library) return false;
    bool complete = true;
#define EMU_HOST_RESOLVE(result, name, params)                                          \
    emulator.name = reinterpret_cast<result(*) params>(GetProcAddress(library, #name)); \
    complete = complete && emulator.name;
    EMU_CONTROL_EXPORTS(EMU_HOST_RESOLVE)
#undef EMU_HOST_RESOLVE
    return complete;
}

// ---- the checks ----------------------------------------------------------

void checkSensorTable(SensorRecord** table) {
    check(table != nullptr, "getSensorInfoList answers a table");
    // The lines below read through the table, and check by itself does not stop, so a null table
    // has to end the function here.
    if (!table) return;
    check(table[0] && table[0]->vendorId == 0x1491 && table[0]->productId == 0x0020 && table[0]->flag == 0,
          "first sensor record is (0x1491, 0x0020, 0)");
    check(table[1] && table[1]->vendorId == 0x1491 && table[1]->productId == 0x0088 && table[1]->flag == 0,
          "second sensor record is (0x1491, 0x0088, 0)");
    // A null pointer, not a count, marks the end of the table, so the third entry must exist and
    // be null.
    check(table[2] == nullptr, "sensor table ends after two records");
}

// Runs before initialize and again after finalize, so these answers must not depend on the
// object's state.
void checkReservedOperations(ZoCaptureBase* capture) {
    // Extreme values show that the arguments do not change the answer. On x86 the called member
    // function removes its own arguments from the stack, so a differing argument count in a slot
    // would upset the caller's stack.
    const int32_t a = -1, b = 0x7FFFFFFF, c = 12345;
    checkAnswer(capture->reserved7(a), kNotSupported, "reserved7");
    check(capture->reserved8() == false, "reserved8 answers false");
    checkAnswer(capture->reserved9(a, b), kNotSupported, "reserved9");
    checkAnswer(capture->reserved13(a, b), kNotSupported, "reserved13");
    checkAnswer(capture->reserved14(a, b), kNotSupported, "reserved14");
    checkAnswer(capture->reserved15(a, b), kNotSupported, "reserved15");
    checkAnswer(capture->reserved16(a, b), kNotSupported, "reserved16");
    checkAnswer(capture->reserved17(a, b), kNotSupported, "reserved17");
    checkAnswer(capture->reserved18(a, b), kNotSupported, "reserved18");
    checkAnswer(capture->reserved19(a, b), kNotSupported, "reserved19");
    checkAnswer(capture->reserved20(a, b), kNotSupported, "reserved20");
    checkAnswer(capture->reserved21(a, b), kNotSupported, "reserved21");
    checkAnswer(capture->reserved22(a, b), kNotSupported, "reserved22");
    checkAnswer(capture->reserved23(a, b), kNotSupported, "reserved23");
    checkAnswer(capture->reserved24(a, b), kNotSupported, "reserved24");
    checkAnswer(capture->reserved25(a, b), kNotSupported, "reserved25");
    checkAnswer(capture->reserved26(a, b), kNotSupported, "reserved26");
    checkAnswer(capture->reserved28(a, b), kNotSupported, "reserved28");
    checkAnswer(capture->reserved29(a, b), kNotSupported, "reserved29");
    checkAnswer(capture->reserved30(a, b), kNotSupported, "reserved30");
    checkAnswer(capture->reserved31(a, b), kNotSupported, "reserved31");
    checkAnswer(capture->reserved32(a, b, c), kNotSupported, "reserved32");
    checkAnswer(capture->reserved33(a, b, c), kNotSupported, "reserved33");
    // Starts at a value other than the expected 0, so the check proves that the operation really
    // wrote to it.
    int32_t value = 77;
    checkAnswer(capture->getReservedValue(a, &value), kOk, "getReservedValue");
    check(value == 0, "getReservedValue writes 0");
}

// Before initialize each operation that checks the sensor id answers with a
// code of its own, so a shifted table shows as a wrong answer.
void checkOperationsBeforeInitialize(ZoCaptureBase* capture) {
    char buffer[100];
    // Gives the calls below a valid output pointer, so that their refusal comes from the object's
    // state and not from the argument.
    char* out = buffer;
    check(sameText(capture->getIdPrefix(), "Futr"), "getIdPrefix answers \"Futr\"");
    // The object is not initialized here either, so -4 instead of -9 shows that the sensor id is
    // tested before the state.
    checkAnswer(capture->startCapture("no such sensor", onCaptureStatus, onImage, 0), kWrongSensor,
                "startCapture with a wrong sensor id");
    checkAnswer(capture->startCapture("", onCaptureStatus, onImage, 0), kNotReady, "startCapture before initialize");
    checkAnswer(capture->stopCapture(""), kNotReady, "stopCapture before initialize");
    checkAnswer(capture->finalize(), kNotReady, "finalize before initialize");
    // The pairs from here on differ only in the last argument. A null gets -14 although the object
    // is not ready, so the argument is tested first; a valid one then gets the answer for the
    // state.
    checkAnswer(capture->getSerialNumber("", nullptr), kInvalidArgument, "getSerialNumber without an output");
    checkAnswer(capture->getSerialNumber("", &out), kNotSupported, "getSerialNumber before identification");
    checkAnswer(capture->getCaptureInfo("", nullptr), kInvalidArgument, "getCaptureInfo without an output");
    checkAnswer(capture->getCaptureInfo("", &out), kNotReady, "getCaptureInfo without a device");
    checkAnswer(capture->getVersionInfo("", nullptr), kInvalidArgument, "getVersionInfo without an output");
    checkAnswer(capture->getVersionInfo("", &out), kNotReady, "getVersionInfo without a device");
    checkAnswer(capture->setParameters("", nullptr), kInvalidArgument, "setParameters without a string");
    checkAnswer(capture->setParameters("", "LFD_LEVEL=1"), kNotReady, "setParameters without a device");
}

// The steps depend on their order: the callback is registered before the scanner is attached, the
// plugged event supplies the sensor id, and capture starts before the finger is placed. The caller
// finalizes, also when this returns early.
void checkCapture(ZoCaptureBase* capture, Emulator& emulator) {
    EmuDevice device;
    emulator.emuDefaultDevice(&device);
    checkAnswer(capture->initialize(onStatus), kOk, "initialize");
    checkAnswer(capture->initialize(onStatus), kAlreadyInitialized, "initialize twice");
    emulator.emuAttach(&device);
    check(waitFor(pluggedEvents, 1), "event 21 after attaching a scanner");
    // Without the event there is no sensor id, and each later step would only fail or wait out its
    // time limit.
    if (pluggedEvents < 1) return;

    char sensorId[50];
    // The shared array is volatile and cannot be passed as a plain string, so it is copied byte by
    // byte, terminator included.
    for (uint32_t i = 0; i < sizeof sensorId; ++i) sensorId[i] = pluggedSensorId[i];
    // The id goes on after the prefix, so only its first four characters are compared, not the
    // whole text.
    check(sensorId[0] == 'F' && sensorId[1] == 'u' && sensorId[2] == 't' && sensorId[3] == 'r',
          "the sensor id begins with the id prefix");
    checkAnswer(capture->startCapture(sensorId, onCaptureStatus, onImage, 0), kOk, "startCapture");
    emulator.emuSetFinger(EMU_FINGER_REAL);
    check(waitFor(placedEvents, 1), "event 11 once a finger is on");
    check(waitFor(images, 1), "an image once a finger is on");
    check(imageWidth == device.width && imageHeight == device.height, "the image has the scanner's size");
    check(imageXResolution == 500 && imageYResolution == 500, "the image is at 500 dpi");
    // The finger is lifted only after the placed event and the image have been waited for, so the
    // removal cannot cut the capture short.
    emulator.emuSetFinger(EMU_FINGER_NONE);
    check(waitFor(removedEvents, 1), "event 10 once the finger is off");
    checkAnswer(capture->stopCapture(sensorId), kOk, "stopCapture");
}

#if PLATFORM_ENTRY_CALL_HELPER
// The plug-in's x86 call helper as an MSVC toolchain builds it (__asm), on
// the library's own entry points, whichever their convention and names.
PlatformProc scannerEntry(void* library, const char* name, const char* msvcName, const char* mingwName) {
    // The plain name is tried first, then the two decorated stdcall forms. The number after @ is
    // the size of the arguments in bytes, so @8 means two 4-byte words. The result is null if none
    // of the three is exported.
    void* address = GetProcAddress(library, name);
    if (!address) address = GetProcAddress(library, msvcName);
    if (!address) address = GetProcAddress(library, mingwName);
    return reinterpret_cast<PlatformProc>(address);
}

// Relies on checkCapture having attached a scanner, since nothing here attaches one: the device
// below only supplies the expected size. Loading the library again returns the copy that is
// already in the process.
void checkCallHelper(Emulator& emulator) {
    void* library = LoadLibraryA("ftrScanAPI.dll");
    PlatformProc open = scannerEntry(library, "ftrScanOpenDevice", "_ftrScanOpenDevice@0", "ftrScanOpenDevice@0");
    PlatformProc size = scannerEntry(library, "ftrScanGetImageSize", "_ftrScanGetImageSize@8", "ftrScanGetImageSize@8");
    PlatformProc close = scannerEntry(library, "ftrScanCloseDevice", "_ftrScanCloseDevice@4", "ftrScanCloseDevice@4");
    check(open && size && close, "the scanner library exports its entry points");
    if (!open || !size || !close) return;
    EmuDevice device;
    emulator.emuDefaultDevice(&device);
    ScanImageSize image = {0, 0, 0};
    uint32_t handle = 0;
    // Repetition makes small errors add up: a stack left 4 bytes off in each round would be 4000
    // bytes off at the end.
    for (int round = 0; round < 1000; ++round) {
        handle = platformCallEntry(open, nullptr, 0);
        // Arguments travel as 32-bit words in the order of the parameters. An x86 pointer fits in
        // one word, so the address of the image size is passed the same way as the handle.
        const uint32_t sizeWords[] = {handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&image))};
        // A failed open leaves the handle at 0 for the check below. A failed size read skips the
        // close, so the count of open handles shows it even if the image still holds good values
        // from an earlier round.
        if (!handle || !platformCallEntry(size, sizeWords, 2)) break;
        const uint32_t closeWords[] = {handle};
        platformCallEntry(close, closeWords, 1);
    }
    check(handle != 0 && image.width == device.width && image.height == device.height,
          "the MSVC-built call helper opens, reads the image size and closes, a thousand times");
    check(emulator.emuOpenHandles() == 0, "the call helper leaves no device open");
}
#endif

// Returns as soon as a failure would make the next step call through a null pointer. The failures
// counted so far decide the verdict in hostMain.
void run() {
    Emulator emulator;
    check(loadEmulator(emulator), "the scanner emulator loads with every control export");
    // Wide, as a host installed in a folder of any name must load it.
    wchar_t pluginPath[1024];
    // The system counts characters, not bytes: 1024 here, although the array takes 2048 bytes.
    const uint32_t capacity = sizeof pluginPath / sizeof pluginPath[0];
    uint32_t pathLength = GetEnvironmentVariableW(L"ZOCAP_PLUGIN", pluginPath, capacity);
    check(pathLength > 0 && pathLength < capacity, "ZOCAP_PLUGIN names the plug-in");
    // After any earlier failure the path may be unset or incomplete, so no load is tried and the
    // next check fails as well.
    void* plugin = failures ? nullptr : LoadLibraryW(pluginPath);
    check(plugin != nullptr, "the plug-in loads");
    if (failures) return;
    // Clears the emulator before the first call into the plug-in, so the checks start from a known
    // state.
    emulator.emuReset();

    typedef SensorRecord** (*GetSensorInfoList)();
    typedef ZoCaptureBase** (*GetCapPlugins)();
    auto getSensorInfoList = reinterpret_cast<GetSensorInfoList>(GetProcAddress(plugin, "getSensorInfoList"));
    auto getCapPlugins = reinterpret_cast<GetCapPlugins>(GetProcAddress(plugin, "getCapPlugins"));
    check(getSensorInfoList && getCapPlugins, "the plug-in exports its entry points by plain name");
    if (failures) return;
    checkSensorTable(getSensorInfoList());

    ZoCaptureBase** list = getCapPlugins();
    // The list ends with a null pointer, so exactly one object means a first entry that is set and
    // a second that is null.
    check(list && list[0] && !list[1], "getCapPlugins answers one capture object");
    if (failures) return;
    ZoCaptureBase* capture = list[0];
    checkReservedOperations(capture);
    checkOperationsBeforeInitialize(capture);
    checkCapture(capture, emulator);
    // This must answer success even if checkCapture returned early, because initialize had been
    // called by then.
    checkAnswer(capture->finalize(), kOk, "finalize");
    checkAnswer(capture->finalize(), kNotReady, "finalize twice");
    checkReservedOperations(capture);
#if PLATFORM_ENTRY_CALL_HELPER
    // Comes after finalize because the helper's check expects no open handle at all, and a device
    // still held by the plug-in could be counted too.
    checkCallHelper(emulator);
#endif

    // The host's delete calls slot 0 with flags 1: a fresh object follows.
    delete capture;
    // The list is asked for again because the deleted object's pointer must not be used any more.
    list = getCapPlugins();
    check(list && list[0], "getCapPlugins hands out an object after delete");
    if (!list || !list[0]) return;
    check(sameText(list[0]->getIdPrefix(), "Futr"), "the new object answers getIdPrefix");
    // The first object had been initialized and finalized, so this answer alone cannot tell the
    // two apart. It shows that the new object is not already running.
    checkAnswer(list[0]->finalize(), kNotReady, "the new object starts uninitialized");
    delete list[0];
}

}  // namespace

// No C library means no startup code to return to, so the function must end the process itself.
// ExitProcess also ends any thread still running.
extern "C" void hostMain() {
    run();
    print(failures ? "MSVC-ABI host: FAILED\n" : "MSVC-ABI host: all checks passed\n");
    // The exit code is 1 for any number of failures, and the printed lines tell which checks they
    // were.
    ExitProcess(failures ? 1 : 0);
}
