#include "InformationStrings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Counts what snprintf wrote only up to the buffer's last byte, so a cut text
// never moves the next write past the end.
size_t advance(size_t used, int written) {
    if (written < 0) return used;
    return std::min(used + static_cast<size_t>(written), kVersionStringSize - 1);
}

size_t appendVersionNumber(char* out, size_t used, const char* format, const ScanVersionNumber& number) {
    used = advance(used, std::snprintf(out + used, kVersionStringSize - used, format, number.major, number.minor));
    if (number.third != kScanVersionAbsent)
        used = advance(used, std::snprintf(out + used, kVersionStringSize - used, ".%d", number.third));
    if (number.fourth != kScanVersionAbsent)
        used = advance(used, std::snprintf(out + used, kVersionStringSize - used, ".%d", number.fourth));
    return used;
}
}  // namespace

void formatVersionString(const ScanVersionInfo& version, const char* modelCode, char* out) {
    size_t used = appendVersionNumber(out, 0, "FIRMWARE=%d.%d", version.firmware);
    used = appendVersionNumber(out, used, "&HARDWARE=%d.%d", version.hardware);
    (void)std::snprintf(out + used, kVersionStringSize - used, "&DEVICE=%s", modelCode);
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
    (void)std::snprintf(text, kCaptureInfoSize, "%s=%lu", name, static_cast<unsigned long>(read));
}

void CaptureProperty::copyTo(char* out) const {
    std::lock_guard<std::mutex> lock(mutex);
    std::memcpy(out, text, std::strlen(text) + 1);
}
