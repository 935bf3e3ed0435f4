/*
 * Lists the served sensors and checks pairs against them. A further sensor needs an entry in both
 * arrays; vendor -1 is accepted just with product -1.
 */
#include "SensorTable.h"

namespace {
SensorInfo servedSensors[] = {{kServedVendorId, 0x0020, 0}, {kServedVendorId, 0x0088, 0}};
SensorInfo* table[] = {&servedSensors[0], &servedSensors[1], nullptr};
}  // namespace

SensorInfo** sensorTable() { return table; }

bool acceptsSensorPair(int32_t vendorId, int32_t productId) {
    if (vendorId == -1) return productId == -1;
    if (vendorId != kServedVendorId) return false;
    for (const SensorInfo& sensor : servedSensors)
        if (sensor.productId == productId) return true;
    return false;
}
