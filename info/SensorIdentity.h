// Rules that name a scanner from its compatibility code and serial number.
#ifndef INFO_SENSORIDENTITY_H
#define INFO_SENSORIDENTITY_H

#include <cstdint>

// "FS80", "FS88", ... or "----" for a code without a model.
const char* modelCodeFor(uint8_t compatibility);

// Compatibility codes whose sensor id takes a fixed model suffix ("80" or
// "80H") and whose serial number is never read; null for the others.
const char* fixedSensorIdSuffix(uint8_t compatibility);

// Number of serial number bytes taken into a sensor id.
const int kSerialBytesInSensorId = 8;

#endif
