// Who the open scanner is: the rules that name it from its compatibility
// code and serial number, and the record of the current identity.
#ifndef INFO_SENSORIDENTITY_H
#define INFO_SENSORIDENTITY_H

#include <cstddef>
#include <cstdint>

#include "platform/annotated_mutex.h"
#include "scanner/FutronicInter.h"
#include "scanner/ScanApi.h"

// "FS80", "FS88", ... or "----" for a code without a model.
const char* modelCodeFor(uint8_t compatibility);

// Compatibility codes whose sensor id takes a fixed model suffix ("80" or
// "80H") and whose serial number is never read; null for the others.
const char* fixedSensorIdSuffix(uint8_t compatibility);

// Number of serial number bytes taken into a sensor id.
const int kSerialBytesInSensorId = 8;
const size_t kSensorIdSize = 50;
const size_t kSerialNumberSize = kSerialNumberBufferSize;

// The sensor id of a scanner into out (kSensorIdSize bytes): the prefix and
// the model suffix where the compatibility code has one; else the prefix and
// the first serial number bytes when the serial number was read; else
// "<prefix>onic".
void composeSensorId(const char* prefix, uint8_t compatibility, const char* serial, bool serialRead, char* out);

// The current sensor id, serial number and device information, written by
// the monitor loop and read by host operations, under the record's own lock.
// The buffers are allocated once; a record whose allocation failed is not
// usable (usable() is false).
class SensorIdentity {
public:
    explicit SensorIdentity(const char* idPrefix);
    ~SensorIdentity();
    SensorIdentity(const SensorIdentity&) = delete;
    SensorIdentity& operator=(const SensorIdentity&) = delete;

    bool usable() const { return sensorId && serialNumber; }
    const char* idPrefix() const { return prefix; }

    // Reads the device information and, where the rules ask for it, the
    // serial number, and names the device. False when the device information
    // cannot be read; the sensor id is then "<prefix>onic".
    bool identify(FutronicInter& scanner, FtrHandle device);

    // Exact comparison with the current sensor id.
    bool matches(const char* candidate) const;
    // The current sensor id, copied into a kSensorIdSize buffer.
    void copySensorId(char* out) const;
    // The buffer itself, which callbacks receive; it changes only during an
    // identification, which never runs beside a callback.
    const char* sensorIdBuffer() const { return sensorId; }

    // The host operations' answers, preconditions tested in their order.
    int32_t serialNumberFor(const char* candidate, char** out);
    int32_t copyModelCode(const char* candidate, bool deviceAnnounced, char* out) const;

private:
    bool matchesLocked(const char* candidate) const ZOCAP_REQUIRES(mutex);

    char prefix[5];
    char* sensorId ZOCAP_PT_GUARDED_BY(mutex);
    char* serialNumber ZOCAP_PT_GUARDED_BY(mutex);
    ScanDeviceInfo deviceInfo ZOCAP_GUARDED_BY(mutex){};
    mutable Mutex mutex;
};

#endif
