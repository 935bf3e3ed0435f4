// Texts the host reads about the open scanner: the version string and the
// last capture property.
#ifndef INFO_INFORMATIONSTRINGS_H
#define INFO_INFORMATIONSTRINGS_H

#include <cstddef>
#include <cstdint>

#include "platform/annotated_mutex.h"
#include "scanner/FutronicInter.h"
#include "scanner/ScanApi.h"

// The longest version string has 78 characters.
const size_t kVersionStringSize = 79;
const size_t kCaptureInfoSize = 100;

// "FIRMWARE=a.b[.c][.d]&HARDWARE=a.b[.c][.d]&DEVICE=<model>"; out holds
// at least kVersionStringSize bytes.
void formatVersionString(const ScanVersionInfo& version, const char* modelCode, char* out);

// Reads the version record of the open device; false when it cannot be read.
bool readVersionRecord(FutronicInter& scanner, FtrHandle device, ScanVersionInfo* version);

// The capture property of the last frame ("SPOOF_SCORE=<n>" or
// "FAKE_FINGER_DETECTED=<n>"), written by the monitor loop and copied out by
// getCaptureInfo, under its own lock.
class CaptureProperty {
public:
    CaptureProperty();
    ~CaptureProperty();
    CaptureProperty(const CaptureProperty&) = delete;
    CaptureProperty& operator=(const CaptureProperty&) = delete;

    bool usable() const { return text != nullptr; }

    // Reads scanner property 3 and records it under the given name; when the
    // read fails only the value is forgotten and the text stays.
    void record(FutronicInter& scanner, FtrHandle device, const char* name);
    // Copies the text, terminator included, into out.
    void copyTo(char* out) const;

private:
    char* text ZOCAP_PT_GUARDED_BY(mutex);
    int32_t value ZOCAP_GUARDED_BY(mutex) = -1;
    mutable Mutex mutex;
};

#endif
