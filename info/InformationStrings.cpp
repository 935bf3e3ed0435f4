#include "InformationStrings.h"

#include <cstdio>
#include <cstring>

#include "capture/ZoCaptureFutronic.h"

namespace {
size_t appendVersionNumber(char* out, size_t used, const char* format, const ScanVersionNumber& number) {
    used += std::snprintf(out + used, kVersionStringSize - used, format, number.major, number.minor);
    if (number.third != kScanVersionAbsent)
        used += std::snprintf(out + used, kVersionStringSize - used, ".%d", number.third);
    if (number.fourth != kScanVersionAbsent)
        used += std::snprintf(out + used, kVersionStringSize - used, ".%d", number.fourth);
    return used;
}
}  // namespace

void formatVersionString(const ScanVersionInfo& version, const char* modelCode, char* out) {
    size_t used = appendVersionNumber(out, 0, "FIRMWARE=%d.%d", version.firmware);
    used = appendVersionNumber(out, used, "&HARDWARE=%d.%d", version.hardware);
    std::snprintf(out + used, kVersionStringSize - used, "&DEVICE=%s", modelCode);
}

int32_t ZoCaptureFutronic::getVersionInfo(const char* candidate, char** out) {
    if (!sensorIdMatches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out || !*out) return CAP_ERR_INVALID_ARGUMENT;
    if (!deviceIsOpen()) return CAP_ERR_NOT_READY;
    ScanVersionInfo version{};
    version.structSize = sizeof(ScanVersionInfo);
    bool read = false;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) {
        read = library.ftrScanGetVersion(device, &version) != 0;
    });
    if (!read) return CAP_ERR_NOT_READY;
    char modelCode[8] = {};
    if (getModelCode(candidate, modelCode) != CAP_OK) return CAP_ERR_NOT_READY;
    char text[kVersionStringSize];
    formatVersionString(version, modelCode, text);
    std::memcpy(*out, text, std::strlen(text) + 1);
    return CAP_OK;
}

int32_t ZoCaptureFutronic::getCaptureInfo(const char* candidate, char** out) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!sensorIdMatchesLocked(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out || !*out) return CAP_ERR_INVALID_ARGUMENT;
    if (!deviceIsOpen()) return CAP_ERR_NOT_READY;
    std::memcpy(*out, captureInfo, std::strlen(captureInfo) + 1);
    return CAP_OK;
}

void ZoCaptureFutronic::readCaptureProperty(const char* name) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        captureInfoValue = -1;
    }
    uint32_t value = 0;
    if (!scanner->ftrScanGetProperty(deviceHandle.load(std::memory_order_relaxed), kScanCaptureProperty, &value))
        return;
    std::lock_guard<std::mutex> lock(stateMutex);
    captureInfoValue = static_cast<int32_t>(value);
    std::memset(captureInfo, 0, kCaptureInfoSize);
    std::snprintf(captureInfo, kCaptureInfoSize, "%s=%lu", name, static_cast<unsigned long>(value));
}
