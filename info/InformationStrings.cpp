#include "InformationStrings.h"

#include <cstdio>
#include <cstring>
#include <new>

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

bool readVersionRecord(FutronicInter& scanner, FtrHandle device, ScanVersionInfo* version) {
    *version = ScanVersionInfo{};
    version->structSize = sizeof(ScanVersionInfo);
    return scanner.ftrScanGetVersion(device, version) != 0;
}

CaptureProperty::CaptureProperty() : text(new (std::nothrow) char[kCaptureInfoSize]()) {}

CaptureProperty::~CaptureProperty() { delete[] text; }

void CaptureProperty::record(FutronicInter& scanner, FtrHandle device, const char* name) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        value = -1;
    }
    uint32_t read = 0;
    if (!scanner.ftrScanGetProperty(device, kScanCaptureProperty, &read)) return;
    std::lock_guard<std::mutex> lock(mutex);
    value = static_cast<int32_t>(read);
    std::memset(text, 0, kCaptureInfoSize);
    std::snprintf(text, kCaptureInfoSize, "%s=%lu", name, static_cast<unsigned long>(read));
}

void CaptureProperty::copyTo(char* out) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::memcpy(out, text, std::strlen(text) + 1);
}
