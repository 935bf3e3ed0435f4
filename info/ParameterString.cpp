#include "ParameterString.h"

#include <cstring>
#include <new>

#include "capture/ZoCaptureFutronic.h"

std::vector<std::string> tokenize(const std::string& text, const std::string& delimiters) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t delimiter = delimiters.empty() ? std::string::npos : text.find_first_of(delimiters, start);
        if (delimiter == std::string::npos) delimiter = text.size();
        if (delimiter > start) pieces.push_back(text.substr(start, delimiter - start));
        start = delimiter + 1;
    }
    return pieces;
}

bool readDecimalValue(const std::string& text, int32_t* value) {
    const char* cursor = text.c_str();
    while (*cursor && std::strchr(" \t\n\v\f\r", *cursor)) ++cursor;
    bool negative = *cursor == '-';
    if (*cursor == '+' || *cursor == '-') ++cursor;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    bool digitRead = false;
    bool outOfRange = false;
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
        digitRead = true;
        magnitude = magnitude * 10 + (*cursor - '0');
        if (magnitude > limit) {
            outOfRange = true;
            magnitude = limit;
        }
    }
    if (!digitRead || outOfRange) return false;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

namespace {
enum class Parameter { Lfd, LfdLevel, LfdParam, LedGreen, LedRed, OverrideDefaultLed, Unknown };

Parameter parameterNamed(const std::string& name) {
    static const struct {
        const char* name;
        Parameter parameter;
    } names[] = {{"LFD", Parameter::Lfd},           {"LFD_LEVEL", Parameter::LfdLevel},
                 {"LFD_PARAM", Parameter::LfdParam}, {"LED_GREEN", Parameter::LedGreen},
                 {"LED_RED", Parameter::LedRed},     {"OVERRIDE_DEFAULT_LED", Parameter::OverrideDefaultLed}};
    for (const auto& entry : names)
        if (name == entry.name) return entry.parameter;
    return Parameter::Unknown;
}
}  // namespace

int32_t ZoCaptureFutronic::setParameters(const char* candidate, const char* parameters) {
    if (!sensorIdMatches(candidate)) return CAP_ERR_WRONG_SENSOR;
    if (!parameters) return CAP_ERR_INVALID_ARGUMENT;
    if (!deviceIsOpen()) return CAP_ERR_NOT_READY;
    try {
        for (const std::string& pair : tokenize(parameters, "&")) {
            std::vector<std::string> pieces = tokenize(pair, "=");
            int32_t value = 0;
            if (pieces.size() != 2 || !readDecimalValue(pieces[1], &value)) return CAP_ERR_INVALID_ARGUMENT;
            int32_t result = applyParameter(pieces[0].c_str(), value);
            if (result != CAP_OK) return result;
        }
    } catch (const std::bad_alloc&) {
        return CAP_ERR_NOT_READY;
    }
    parametersApplied = true;
    return CAP_OK;
}

int32_t ZoCaptureFutronic::applyParameter(const char* name, int32_t value) {
    switch (parameterNamed(name)) {
        case Parameter::Lfd: return setLfd(value);
        case Parameter::LfdLevel: return setLfdLevel(value);
        case Parameter::LfdParam: return setLfdParam(value);
        case Parameter::LedGreen:
        case Parameter::LedRed:
            if (value < 0 || value > 255) return CAP_ERR_INVALID_ARGUMENT;
            if (parameterNamed(name) == Parameter::LedGreen)
                setLeds(static_cast<uint8_t>(value), 0);
            else
                setLeds(0, static_cast<uint8_t>(value));
            return CAP_OK;
        case Parameter::OverrideDefaultLed:
            if (value != 0 && value != 1) return CAP_ERR_INVALID_ARGUMENT;
            overrideDefaultLed = value == 1;
            return CAP_OK;
        case Parameter::Unknown: break;
    }
    return CAP_ERR_INVALID_ARGUMENT;
}

int32_t ZoCaptureFutronic::setLfd(int32_t value) {
    if (value != 0 && value != 1) return CAP_ERR_INVALID_ARGUMENT;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) {
        library.ftrScanSetOptions(device, 1, static_cast<uint32_t>(value));
    });
    return CAP_OK;
}

int32_t ZoCaptureFutronic::setLfdLevel(int32_t level) {
    if (level < 1 || level > 4) return CAP_ERR_INVALID_ARGUMENT;
    const int32_t property = 2 * level - 1;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) {
        library.ftrScanSetProperty(device, 2, &property);
    });
    return CAP_OK;
}

int32_t ZoCaptureFutronic::setLfdParam(int32_t value) {
    if (value < 1 || value > 9) return CAP_ERR_INVALID_ARGUMENT;
    withOpenDevice([&](FutronicInter& library, FtrHandle device) {
        library.ftrScanSetProperty(device, 4, &value);
    });
    return CAP_OK;
}

void ZoCaptureFutronic::setLeds(uint8_t green, uint8_t red) {
    withOpenDevice([&](FutronicInter& library, FtrHandle device) {
        library.ftrScanSetDiodesStatus(device, green, red);
    });
}
