#include "tools/cli/ResultNames.h"

#include "ZoCapture.h"

#define ZOCAP_RESULT_CODES(X)      \
    X(CAP_OK)                      \
    X(CAP_ERR_LIBRARY)             \
    X(CAP_ERR_WRONG_SENSOR)        \
    X(CAP_ERR_NOT_SUPPORTED)       \
    X(CAP_ERR_ALREADY_INITIALIZED) \
    X(CAP_ERR_THREAD)              \
    X(CAP_ERR_NOT_READY)           \
    X(CAP_ERR_CALLER_IS_MONITOR)   \
    X(CAP_ERR_ALREADY_CAPTURING)   \
    X(CAP_ERR_NOT_CAPTURING)       \
    X(CAP_ERR_INVALID_ARGUMENT)

const char* resultName(int32_t code) {
#define ZOCAP_RESULT_CASE(name) \
    case name: return #name;
    switch (code) { ZOCAP_RESULT_CODES(ZOCAP_RESULT_CASE) }
#undef ZOCAP_RESULT_CASE
    return "unknown result";
}

std::string describeResult(int32_t code) { return std::string(resultName(code)) + " (" + std::to_string(code) + ")"; }

const char* eventName(int32_t event) {
    switch (event) {
        case CAP_EVENT_FINGER_REMOVED: return "finger removed";
        case CAP_EVENT_FINGER_PLACED: return "finger placed";
        case CAP_EVENT_SENSOR_UNPLUGGED: return "sensor unplugged";
        case CAP_EVENT_SENSOR_PLUGGED: return "sensor plugged";
    }
    return "unknown event";
}
