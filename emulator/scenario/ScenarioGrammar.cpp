#include "emulator/scenario/ScenarioGrammar.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "scanner/ScanApi.h"
#include "text/Integer.h"

namespace emu {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "a.b", "a.b.c" or "a.b.c.d"; missing numbers are absent (0xFFFF).
bool parseVersion(const std::string& text, ScanVersionNumber& version) {
    uint16_t parts[4] = {kScanVersionAbsent, kScanVersionAbsent, kScanVersionAbsent, kScanVersionAbsent};
    std::istringstream pieces(text);
    std::string piece;
    int count = 0;
    while (std::getline(pieces, piece, '.')) {
        long long number = 0;
        if (count == 4 || !readInteger(piece, 0, 0xFFFF, number)) return false;
        parts[count++] = static_cast<uint16_t>(number);
    }
    if (count < 2 || text.back() == '.') return false;
    version = ScanVersionNumber{parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// "serial-hex=<hex bytes>", for serial numbers that are no plain word.
bool applySerialHex(const std::string& value, EmuDevice& device) {
    if (value.size() % 2 != 0 || value.size() / 2 > sizeof device.serial) return false;
    char bytes[sizeof device.serial] = {};
    for (size_t i = 0; i < value.size(); i += 2) {
        if (hexDigit(value[i]) < 0 || hexDigit(value[i + 1]) < 0) return false;
        bytes[i / 2] = static_cast<char>(hexDigit(value[i]) * 16 + hexDigit(value[i + 1]));
    }
    std::memcpy(device.serial, bytes, sizeof bytes);
    device.serialLength = static_cast<int32_t>(value.size() / 2);
    return true;
}

}  // namespace

bool applyAttachKey(const std::string& key, const std::string& value, bool& sizeGiven, EmuDevice& device) {
    long long n = 0;
    if (key == "compatibility" && readInteger(value, 0, 255, n)) {
        device.compatibility = static_cast<uint8_t>(n);
    } else if (key == "serial" && value.size() <= sizeof device.serial) {
        std::memset(device.serial, 0, sizeof device.serial);
        std::memcpy(device.serial, value.data(), value.size());
        device.serialLength = static_cast<int32_t>(value.size());
    } else if ((key == "width" || key == "height" || key == "imageSize") &&
               readInteger(value, INT32_MIN, INT32_MAX, n)) {
        int32_t& field = key == "width" ? device.width : key == "height" ? device.height : device.imageSize;
        field = static_cast<int32_t>(n);
        sizeGiven = sizeGiven || key == "imageSize";
    } else if (key == "firmware" || key == "hardware") {
        return parseVersion(value, key == "firmware" ? device.firmware : device.hardware);
    } else if (key == "property3" && readInteger(value, 0, UINT32_MAX, n)) {
        device.property3 = static_cast<uint32_t>(n);
    } else if (key == "loss" && readInteger(value, 0, 31, n) && meansDeviceGone(static_cast<uint32_t>(n))) {
        device.lossError = static_cast<uint32_t>(n);
    } else if (key == "serial-hex") {
        return applySerialHex(value, device);
    } else {
        return false;
    }
    return true;
}

bool isAttachSetting(const std::string& key, const std::string& value) {
    EmuDevice scratch{};
    bool sizeGiven = false;
    return applyAttachKey(key, value, sizeGiven, scratch);
}

std::string percentEncoded(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '%' && c != '#') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        out += escape;
    }
    return out;
}

bool percentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return false;
        out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
        i += 2;
    }
    return !out.empty();
}

}  // namespace emu
