#include "InformationStrings.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {
// Appends at `used`, which stays within the buffer even when a piece is cut
// short: snprintf answers the length it would have written.
template <typename... Arguments>
void append(char* out, size_t& used, const char* format, Arguments... arguments) {
    if (used + 1 >= kVersionStringSize) return;
    const int length = std::snprintf(out + used, kVersionStringSize - used, format, arguments...);
    if (length <= 0) return;
    const size_t room = kVersionStringSize - used - 1;
    used += static_cast<size_t>(length) < room ? static_cast<size_t>(length) : room;
}

void appendVersionNumber(char* out, size_t& used, const char* format, const ScanVersionNumber& number) {
    append(out, used, format, number.major, number.minor);
    // Each absent part is left out by itself: 2, 1, absent, 7 gives 2.1.7.
    if (number.third != kScanVersionAbsent) append(out, used, ".%d", number.third);
    if (number.fourth != kScanVersionAbsent) append(out, used, ".%d", number.fourth);
}
}  // namespace

void formatVersionString(const ScanVersionInfo& version, const char* modelCode, char* out) {
    size_t used = 0;
    out[0] = '\0';
    appendVersionNumber(out, used, "FIRMWARE=%d.%d", version.firmware);
    appendVersionNumber(out, used, "&HARDWARE=%d.%d", version.hardware);
    append(out, used, "&DEVICE=%s", modelCode);
}

bool readVersionRecord(FutronicInter& scanner, FtrHandle device, ScanVersionInfo* version) {
    *version = ScanVersionInfo{};
    version->structSize = sizeof(ScanVersionInfo);
    return scanner.ftrScanGetVersion(device, version) != 0;
}

// A failed allocation leaves text null, so usable() must hold before record or copyTo is called.
CaptureProperty::CaptureProperty() : text(new (std::nothrow) char[kCaptureInfoSize]()) {}

CaptureProperty::~CaptureProperty() { delete[] text; }

void CaptureProperty::record(FutronicInter& scanner, FtrHandle device, const char* name) {
    {
        MutexLock lock(mutex);
        value = -1;
    }
    uint32_t read = 0;
    if (!scanner.ftrScanGetProperty(device, kScanCaptureProperty, &read)) return;
    MutexLock lock(mutex);
    value = static_cast<int32_t>(read);
    std::memset(text, 0, kCaptureInfoSize);
    (void)std::snprintf(text, kCaptureInfoSize, "%s=%lu", name, static_cast<unsigned long>(read));
}

void CaptureProperty::copyTo(char* out) const {
    MutexLock lock(mutex);
    std::memcpy(out, text, std::strlen(text) + 1);
}
