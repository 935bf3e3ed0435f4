#include "SensorIdentity.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "ZoCapture.h"

const char* modelCodeFor(uint8_t compatibility) {
    switch (compatibility) {
        case 4:
        case 11: return "FS80";
        case 5: return "FS88";
        case 6:
        case 12: return "FS90";
        case 7: return "FS50";
        case 8: return "FS60";
        case 9: return "FS25";
        case 13: return "FS80H";
        case 210: return "FS98";
        default: return "----";
    }
}

const char* fixedSensorIdSuffix(uint8_t compatibility) {
    switch (compatibility) {
        case 4:
        case 11: return "80";
        case 13: return "80H";
        default: return nullptr;
    }
}

SensorIdentity::SensorIdentity(const char* idPrefix)
    : sensorId(new (std::nothrow) char[kSensorIdSize]()), serialNumber(new (std::nothrow) char[kSerialNumberSize]()) {
    (void)std::snprintf(prefix, sizeof prefix, "%s", idPrefix);
    deviceInfo.structSize = sizeof(ScanDeviceInfo);
}

SensorIdentity::~SensorIdentity() {
    delete[] sensorId;
    delete[] serialNumber;
}

bool SensorIdentity::identify(FutronicInter& scanner, FtrHandle device) {
    {
        MutexLock lock(mutex);
        std::memset(serialNumber, 0, kSerialNumberSize);
        // Code 0 has no fixed suffix and no serial number is claimed, so the id becomes the prefix
        // plus onic. That id stays if the device information cannot be read.
        composeSensorId(prefix, 0, nullptr, false, sensorId);
    }
    ScanDeviceInfo info{};
    info.structSize = sizeof(ScanDeviceInfo);
    if (!scanner.ftrScanGetDeviceInfo(device, &info)) return false;
    const bool fixedName = fixedSensorIdSuffix(info.compatibility) != nullptr;
    // The library writes into a private copy, so host threads never see a
    // half-written serial number; the last byte stays zero whatever it wrote.
    char serial[kSerialNumberSize] = {};
    bool serialRead = !fixedName && scanner.ftrScanGetSerialNumber(device, serial) != 0;
    serial[kSerialNumberSize - 1] = '\0';

    MutexLock lock(mutex);
    deviceInfo = info;
    // For a fixed name the buffer stays cleared from the first step, and serialNumberFor then
    // answers CAP_ERR_NOT_SUPPORTED.
    if (!fixedName) std::memcpy(serialNumber, serial, kSerialNumberSize);
    composeSensorId(prefix, info.compatibility, serial, serialRead, sensorId);
    return true;
}

void composeSensorId(const char* prefix, uint8_t compatibility, const char* serial, bool serialRead, char* out) {
    const char* suffix = fixedSensorIdSuffix(compatibility);
    if (suffix) {
        (void)std::snprintf(out, kSensorIdSize, "%s%s", prefix, suffix);
    } else if (serialRead) {
        size_t prefixLength = std::strlen(prefix);
        std::memcpy(out, prefix, prefixLength);
        std::memcpy(out + prefixLength, serial, kSerialBytesInSensorId);
        out[prefixLength + kSerialBytesInSensorId] = '\0';
    } else {
        (void)std::snprintf(out, kSensorIdSize, "%sonic", prefix);
    }
}

bool SensorIdentity::matches(const char* candidate) const {
    MutexLock lock(mutex);
    return matchesLocked(candidate);
}

// The callers already hold the mutex, which the same thread may not lock twice; hence this form
// beside matches. A null candidate matches nothing, so the host operations answer
// CAP_ERR_WRONG_SENSOR for it.
bool SensorIdentity::matchesLocked(const char* candidate) const {
    return candidate && std::strcmp(candidate, sensorId) == 0;
}

void SensorIdentity::copySensorId(char* out) const {
    MutexLock lock(mutex);
    std::memcpy(out, sensorId, kSensorIdSize);
}

int32_t SensorIdentity::serialNumberFor(const char* candidate, char** out) {
    MutexLock lock(mutex);
    if (!matchesLocked(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out) return CAP_ERR_INVALID_ARGUMENT;
    if (serialNumber[0] == '\0') return CAP_ERR_NOT_SUPPORTED;
    *out = serialNumber;
    return CAP_OK;
}

int32_t SensorIdentity::copyModelCode(const char* candidate, bool deviceAnnounced, char* out) const {
    MutexLock lock(mutex);
    if (!matchesLocked(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!out) return CAP_ERR_INVALID_ARGUMENT;
    if (!deviceAnnounced) return CAP_ERR_NOT_READY;
    const char* model = modelCodeFor(deviceInfo.compatibility);
    // The longest code, FS80H, takes 6 bytes with its terminator.
    std::memcpy(out, model, std::strlen(model) + 1);
    return CAP_OK;
}
