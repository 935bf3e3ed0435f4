// Texts the host reads about the open scanner.
#ifndef INFO_INFORMATIONSTRINGS_H
#define INFO_INFORMATIONSTRINGS_H

#include <cstddef>
#include <cstdint>

#include "scanner/ScanApi.h"

// The longest version string has 78 characters.
const size_t kVersionStringSize = 79;
// The longest capture property text has 31 characters.
const size_t kCaptureInfoTextSize = 32;

// "FIRMWARE=a.b[.c][.d]&HARDWARE=a.b[.c][.d]&DEVICE=<model>"; out holds
// at least kVersionStringSize bytes.
void formatVersionString(const ScanVersionInfo& version, const char* modelCode, char* out);

#endif
