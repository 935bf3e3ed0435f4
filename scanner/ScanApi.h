// Declarations of the scanner vendor's library, loaded at run time under the
// file name "ftrScanAPI.dll". The vendor ships no header we use: this block is
// ours, and the plug-in and the emulator are both written against it.
#ifndef SCANNER_SCANAPI_H
#define SCANNER_SCANAPI_H

#include <cstdint>

// Calling convention of the scanner entry points, for code that calls them
// through these declarations (x86-64 has only one). The plug-in does not: on
// x86 it reaches them through a helper that works with either convention.
#ifndef FTR_API
#define FTR_API
#endif

typedef void* FtrHandle;

struct ScanImageSize {
    int32_t width;
    int32_t height;
    int32_t imageSize;
};

#pragma pack(push, 1)
struct ScanDeviceInfo {
    uint32_t structSize;
    uint8_t compatibility;
    uint8_t reserved[4];
};
#pragma pack(pop)
static_assert(sizeof(ScanDeviceInfo) == 9, "ScanDeviceInfo is 9 bytes");

struct ScanVersionNumber {
    uint16_t major;
    uint16_t minor;
    uint16_t third;
    uint16_t fourth;
};

struct ScanVersionInfo {
    uint32_t structSize;
    ScanVersionNumber unused;
    ScanVersionNumber hardware;
    ScanVersionNumber firmware;
};
static_assert(sizeof(ScanVersionInfo) == 28, "ScanVersionInfo is 28 bytes");

const uint16_t kScanVersionAbsent = 0xFFFF;
const uint32_t kScanErrorFakeFinger = 0x20000002u;
const uint32_t kScanCaptureProperty = 3;
const int kFingerPresenceAreaSize = 92;
const int kSerialNumberBufferSize = 50;

// System error codes (Windows' numbering, which the library reports through
// the thread's last error) that mean the scanner has gone away: file not
// found, bad command, device not functioning.
const uint32_t kDeviceLossErrors[] = {2, 22, 31};

inline bool meansDeviceGone(uint32_t systemError) {
    for (uint32_t code : kDeviceLossErrors)
        if (systemError == code) return true;
    return false;
}

const int kScanEntryPointCount = 13;

// Every entry point once, in the library's declaration order:
// X(result type, name, parameter list, argument list).
#define FTR_SCAN_ENTRY_POINTS(X)                                                                                       \
    X(FtrHandle, ftrScanOpenDevice, (), ())                                                                            \
    X(int32_t, ftrScanCloseDevice, (FtrHandle device), (device))                                                       \
    X(int32_t, ftrScanGetImageSize, (FtrHandle device, ScanImageSize * size), (device, size))                          \
    X(int32_t, ftrScanIsFingerPresent, (FtrHandle device, void* area92), (device, area92))                             \
    X(int32_t, ftrScanGetSerialNumber, (FtrHandle device, char* buffer50), (device, buffer50))                         \
    X(int32_t, ftrScanSetOptions, (FtrHandle device, uint32_t mask, uint32_t flags), (device, mask, flags))            \
    X(int32_t, ftrScanGetFrame, (FtrHandle device, unsigned char* buffer, void* reserved), (device, buffer, reserved)) \
    X(int32_t, ftrScanSetDiodesStatus, (FtrHandle device, uint8_t green, uint8_t red), (device, green, red))           \
    X(int32_t, ftrScanGetVersion, (FtrHandle device, ScanVersionInfo * version), (device, version))                    \
    X(int32_t, ftrScanGetProperty, (FtrHandle device, uint32_t property, uint32_t * value), (device, property, value)) \
    X(int32_t, ftrScanSetProperty, (FtrHandle device, uint32_t property, const void* value),                           \
      (device, property, value))                                                                                       \
    X(int32_t, ftrScanGetDeviceInfo, (FtrHandle device, ScanDeviceInfo * info), (device, info))                        \
    X(uint32_t, ftrScanGetLastError, (), ())

#define FTR_SCAN_DECLARE_ENTRY(result, name, params, args) result FTR_API name params;
extern "C" {
FTR_SCAN_ENTRY_POINTS(FTR_SCAN_DECLARE_ENTRY)
}
#undef FTR_SCAN_DECLARE_ENTRY

#define FTR_SCAN_COUNT_ENTRY(result, name, params, args) +1
static_assert(0 FTR_SCAN_ENTRY_POINTS(FTR_SCAN_COUNT_ENTRY) == kScanEntryPointCount,
              "the build's list of entry point names has kScanEntryPointCount names");
#undef FTR_SCAN_COUNT_ENTRY

#endif
