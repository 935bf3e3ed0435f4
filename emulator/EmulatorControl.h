// Control exports of the scanner emulator (our own "ftrScanAPI.dll"). Tests
// and developers drive the emulated device through them; the plug-in never
// calls them. The emulator starts empty (no device, no scenario) unless a
// scenario is selected explicitly.
#ifndef EMULATOR_EMULATORCONTROL_H
#define EMULATOR_EMULATORCONTROL_H

#include <cstdint>

#include "../scanner/ScanApi.h"

// One emulated scanner, as attached.
struct EmuDevice {
    uint8_t compatibility;
    // Bytes the library writes into the caller's 50-byte serial number buffer;
    // serialLength of them (0 to 50) are copied, so a test can write 50
    // non-zero bytes.
    char serial[50];
    int32_t serialLength;
    // What ftrScanGetImageSize reports; the frame is width x height pixels.
    int32_t width;
    int32_t height;
    int32_t imageSize;
    ScanVersionNumber hardware;
    ScanVersionNumber firmware;
    uint32_t property3;
    // System error code set by a failed finger check or frame read once the
    // device is detached: one of kDeviceLossErrors.
    uint32_t lossError;
};

enum EmuFinger : int32_t { EMU_FINGER_NONE = 0, EMU_FINGER_REAL = 1, EMU_FINGER_FAKE = 2 };

// One logged LED, option or property call.
struct EmuLogEntry {
    char entryPoint[32];
    FtrHandle device;
    uint32_t a;  // green / mask / property
    uint32_t b;  // red / flags / value written or read
};

// X(result, name, parameters): every control export once.
#define EMU_CONTROL_EXPORTS(X)                                                           \
    /* Back to the empty state: no device, no failures, counters and log cleared. */     \
    X(void, emuReset, (void))                                                            \
    /* Fills a device record with a working default (code 5, 320x480, ...). */           \
    X(void, emuDefaultDevice, (EmuDevice * device))                                      \
    /* Attaches a device (replacing one attached). */                                    \
    X(void, emuAttach, (const EmuDevice* device))                                        \
    /* Detaches: open handles stay valid and fail until closed. */                       \
    X(void, emuDetach, (void))                                                           \
    X(void, emuSetFinger, (int32_t finger))                                              \
    /* Makes the named entry point answer 0: count calls, or -1 for always, 0 off. */    \
    X(void, emuFailCall, (const char* entryPoint, int32_t count))                        \
    /* Calls of an entry point since the last reset. */                                  \
    X(int32_t, emuCallCount, (const char* entryPoint))                                   \
    /* Calls made with a handle that was closed or never opened. */                      \
    X(int32_t, emuBadHandleCalls, (void))                                                \
    /* Handles opened and not yet closed. */                                             \
    X(int32_t, emuOpenHandles, (void))                                                   \
    X(int32_t, emuLogSize, (void))                                                       \
    /* Copies log entry index; false when there is none. */                              \
    X(int32_t, emuLogEntry, (int32_t index, EmuLogEntry * entry))                        \
    X(void, emuClearLog, (void))                                                         \
    /* Plays a scenario file (null: the built-in demo scenario); 0 on a bad file. */     \
    X(int32_t, emuPlayScenario, (const char* path))                                      \
    /* Stops a scenario being played. */                                                 \
    X(void, emuStopScenario, (void))                                                     \
    /* The last scenario selected (by the environment or emuPlayScenario): 1 loaded,  */ \
    /* 0 none selected, -1 unreadable or bad, why copied into message (size bytes). */   \
    X(int32_t, emuScenarioState, (char* message, int32_t size))                          \
    /* The next call of the entry point stays under way until emuReleaseCall. */         \
    X(void, emuHoldCall, (const char* entryPoint))                                       \
    X(void, emuReleaseCall, (void))                                                      \
    /* 1 while a held call waits for emuReleaseCall, else 0. */                          \
    X(int32_t, emuHeldCalls, (void))                                                     \
    /* Scanner calls begun while another was still under way, since the last reset. */   \
    X(int32_t, emuOverlappingCalls, (void))                                              \
    /* 1 once a scenario step made the library lack the entry point, else 0: the    */   \
    /* tracing library in front of the emulator then logs its calls as not made.   */    \
    X(int32_t, emuLacks, (const char* entryPoint))                                       \
    /* A replay that makes the scenario's host steps: 1, and each step after a     */    \
    /* host step waits until emuHostStepBegun names that step's scenario line (at   */   \
    /* most 10 s past its time), keeping its distance from it; 0 to stop.          */    \
    X(void, emuAwaitHostSteps, (int32_t on))                                             \
    X(void, emuHostStepBegun, (int32_t scenarioLine))

#if defined(_WIN32)
#define EMU_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define EMU_EXPORT __attribute__((visibility("default")))
#else
#define EMU_EXPORT
#endif

#define EMU_DECLARE_EXPORT(result, name, params) EMU_EXPORT result name params;
extern "C" {
EMU_CONTROL_EXPORTS(EMU_DECLARE_EXPORT)
}
#undef EMU_DECLARE_EXPORT

#endif
