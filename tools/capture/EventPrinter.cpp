#include "tools/capture/EventPrinter.h"

#include <cstdio>

#include "tools/cli/ResultNames.h"
#include "ZoCapture.h"
#include "platform/platform.h"

namespace {

uint32_t startTick = 0;

std::string lineStart(const ToolEvent& event) {
    std::string id = event.sensorId.empty() ? std::string("(no id)") : printable(event.sensorId);
    return timestamp(event.tick) + " " + id;
}

std::string answerOrError(int32_t result, const std::string& answer) {
    return result == CAP_OK ? printable(answer) : std::string("unavailable: ") + resultName(result);
}

}  // namespace

void startToolClock() { startTick = platformTickCount(); }

// Unsigned difference: correct across the 32-bit wrap of the tick count.
double toolSeconds(uint32_t tick) { return static_cast<uint32_t>(tick - startTick) / 1000.0; }

std::string timestamp(uint32_t tick) {
    // Unsigned difference: correct across the 32-bit wrap of the tick count.
    uint32_t elapsed = tick - startTick;
    char text[24];
    std::snprintf(text, sizeof text, "[%5u.%03u]", static_cast<unsigned>(elapsed / 1000),
                  static_cast<unsigned>(elapsed % 1000));
    return text;
}

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

std::string formatStatus(const ToolEvent& event) {
    std::string line = lineStart(event) + " event " + std::to_string(event.event) + " " + eventName(event.event);
    if (event.event == CAP_EVENT_SENSOR_PLUGGED) {
        const PluggedDetails& plugged = event.plugged;
        line += ", serial " + answerOrError(plugged.serialResult, plugged.serialNumber);
        line += ", version " + answerOrError(plugged.versionResult, plugged.version);
    }
    return line;
}

std::string captureInfoText(const ImageDetails& image) {
    if (image.captureInfoResult == CAP_OK && image.captureInfo.empty()) return "(empty)";
    return answerOrError(image.captureInfoResult, image.captureInfo);
}

std::string formatImage(const ToolEvent& event, unsigned sequence, bool allZero, int quality,
                        const std::string& outcome) {
    const ImageDetails& image = event.image;
    std::string line = lineStart(event) + " image " + std::to_string(sequence) + " " + std::to_string(image.width) +
                       "x" + std::to_string(image.height);
    if (image.xResolution != 500 || image.yResolution != 500)
        line += " at " + std::to_string(image.xResolution) + "x" + std::to_string(image.yResolution) + " dpi";
    line += allZero ? " fake finger (all zero)" : " fingerprint";
    if (quality >= 0) line += ", quality " + std::to_string(quality);
    line += ", capture info " + captureInfoText(image);
    return line + "," + outcome;
}

std::string formatPrompt(const ToolEvent& event, unsigned sequence, const std::string& prompt) {
    return lineStart(event) + " image " + std::to_string(sequence) + ": " + prompt;
}
