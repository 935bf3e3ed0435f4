#ifndef EXPORTS_SENSORTABLE_H
#define EXPORTS_SENSORTABLE_H

#include "ZoCapture.h"

// The USB vendor id of every served sensor.
const int32_t kServedVendorId = 0x1491;

// The null-terminated table of served sensors, built at load and never changed.
SensorInfo** sensorTable();

// Whether getCapPluginsEx hands the capture object out for this pair.
bool acceptsSensorPair(int32_t vendorId, int32_t productId);

#endif
