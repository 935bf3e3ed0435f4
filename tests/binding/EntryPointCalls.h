// One call of every scanner entry point through the binding, by name, so that
// tests can go through all thirteen from one table.
#ifndef TESTS_BINDING_ENTRYPOINTCALLS_H
#define TESTS_BINDING_ENTRYPOINTCALLS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "scanner/FutronicInter.h"

// Pairs each entry point's name with a function that calls it through the binding, so a test can
// loop over them all with one signature. Results are widened to int64_t, and the handle from
// opening a device is reduced to 1 or 0. The rows follow the library's declaration order, which
// puts closing right after opening; a test that needs its handle to stay open must pick its rows
// accordingly.
struct EntryPointCall {
    const char* name;
    // Calls the entry point on the given handle; answers its result, a
    // handle as non-zero or zero.
    std::function<int64_t(FutronicInter&, FtrHandle)> call;
};

inline const std::vector<EntryPointCall>& entryPointCalls() {
    static ScanImageSize size;
    static unsigned char area[kFingerPresenceAreaSize];
    static char serial[kSerialNumberBufferSize];
    static unsigned char frame[16 * 1024 * 1024];
    static ScanVersionInfo version;
    static uint32_t property;
    static const uint32_t one = 1;
    static ScanDeviceInfo info;
    static const std::vector<EntryPointCall> calls = {
        {"ftrScanOpenDevice", [](FutronicInter& s, FtrHandle) { return s.ftrScanOpenDevice() ? int64_t(1) : 0; }},
        {"ftrScanCloseDevice", [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanCloseDevice(h)); }},
        {"ftrScanGetImageSize", [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetImageSize(h, &size)); }},
        {"ftrScanIsFingerPresent",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanIsFingerPresent(h, area)); }},
        {"ftrScanGetSerialNumber",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetSerialNumber(h, serial)); }},
        {"ftrScanSetOptions",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanSetOptions(h, 0x40, 0x40)); }},
        {"ftrScanGetFrame",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetFrame(h, frame, nullptr)); }},
        {"ftrScanSetDiodesStatus",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanSetDiodesStatus(h, 255, 0)); }},
        {"ftrScanGetVersion", [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetVersion(h, &version)); }},
        {"ftrScanGetProperty",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetProperty(h, 3, &property)); }},
        {"ftrScanSetProperty", [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanSetProperty(h, 4, &one)); }},
        {"ftrScanGetDeviceInfo",
         [](FutronicInter& s, FtrHandle h) { return int64_t(s.ftrScanGetDeviceInfo(h, &info)); }},
        {"ftrScanGetLastError", [](FutronicInter& s, FtrHandle) { return int64_t(s.ftrScanGetLastError()); }},
    };
    return calls;
}

#endif
