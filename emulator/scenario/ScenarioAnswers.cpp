#include "emulator/scenario/ScenarioAnswers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <iterator>

#include "emulator/scenario/ScenarioGrammar.h"
#include "imaging/PngCodec.h"

namespace emu {
namespace {

bool readCode(const std::string& text, uint32_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || parsed > UINT32_MAX) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool splitKey(const std::string& token, std::string& key, std::string& value) {
    const size_t equals = token.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    key = token.substr(0, equals);
    value = token.substr(equals + 1);
    return true;
}

bool isAbsolute(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() > 1 && path[1] == ':');
}

}  // namespace

bool parseFailKeys(const ScenarioTokens& tokens, FailAnswer& answer, std::string& why) {
    for (const std::string& token : tokens) {
        std::string key, value;
        uint32_t number = 0;
        bool good = splitKey(token, key, value) && readCode(value, number);
        if (good && key == "system") answer.codes.system = number;
        else if (good && key == "scanner") answer.codes.scanner = number;
        else if (good && key == "skip" && number <= INT32_MAX) answer.skip = static_cast<int32_t>(number);
        else {
            why = "bad fail setting '" + token + "' (skip=, system= or scanner=)";
            return false;
        }
    }
    return true;
}

bool parseAnswerCodes(const ScenarioTokens& tokens, AnswerCodes& codes, std::string& why) {
    if (tokens.empty()) {
        why = "errors takes nodevice=, nofinger=, nofinger-scanner= or fake=";
        return false;
    }
    for (const std::string& token : tokens) {
        std::string key, value;
        uint32_t number = 0;
        bool good = splitKey(token, key, value) && readCode(value, number);
        if (good && key == "nodevice") codes.noDevice = number;
        else if (good && key == "nofinger") codes.noFinger = number;
        else if (good && key == "nofinger-scanner") codes.noFingerScanner = number;
        else if (good && key == "fake") codes.fakeFingerSystem = number;
        else {
            why = "bad errors setting '" + token + "'";
            return false;
        }
    }
    return true;
}

bool parseDeviceSettings(const ScenarioTokens& tokens, std::vector<DeviceSetting>& settings, std::string& why) {
    EmuDevice check{};
    bool sizeGiven = false;
    for (const std::string& token : tokens) {
        DeviceSetting setting;
        if (!splitKey(token, setting.key, setting.value) ||
            !applyAttachKey(setting.key, setting.value, sizeGiven, check)) {
            why = "bad set setting '" + token + "'";
            return false;
        }
        settings.push_back(setting);
    }
    if (settings.empty()) why = "set takes one or more keys of attach";
    return !settings.empty();
}

bool parseFingerImage(const std::string& token, bool realFinger, std::string& path, std::string& why) {
    if (!realFinger || token.compare(0, 6, "image=") != 0 || !percentDecode(token.substr(6), path)) {
        why = realFinger ? "finger on takes image=<file>, with %XX for spaces, '#' and '%'"
                         : "only a real finger takes image=<file>";
        return false;
    }
    return true;
}

namespace {

// A FIFO or a device would block the host or feed it without end: refused
// by what the name is, before it is opened.
bool readRegularFile(const std::string& path, std::uint64_t limit, std::vector<unsigned char>& bytes,
                     std::string& why) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (status.type() != std::filesystem::file_type::regular) {
        why = status.type() == std::filesystem::file_type::not_found ? "it does not exist" : "it is not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    char chunk[65536];
    while (file) {
        file.read(chunk, sizeof chunk);
        const std::size_t got = static_cast<std::size_t>(file.gcount());
        if (bytes.size() + got > limit) {
            why = "it is larger than " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (file.bad() || bytes.empty()) {
        why = bytes.empty() ? "it is empty or cannot be read" : "cannot read it";
        return false;
    }
    return true;
}

}  // namespace

bool loadRecordedFrame(const std::string& path, const std::string& scenarioFolder, RecordedFrame& frame,
                       std::string& why) {
    const std::string full = isAbsolute(path) || scenarioFolder.empty() ? path : scenarioFolder + "/" + path;
    std::vector<unsigned char> bytes;
    if (!readRegularFile(full, kLargestRecordedFrameFile, bytes, why)) {
        why = "cannot read the frame " + full + ": " + why;
        return false;
    }
    GreyImage image;
    std::string error;
    if (!decodeGreyPng(bytes, image, error)) {
        why = "cannot read the frame " + full + ": " + error;
        return false;
    }
    frame.width = image.width;
    frame.height = image.height;
    frame.pixels.swap(image.pixels);
    return true;
}

void copyRecordedFrame(unsigned char* out, int32_t width, int32_t height, size_t limit, const RecordedFrame& frame) {
    if (!out || width < 1 || height < 1) return;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t size = pixels < limit ? pixels : limit;
    std::memset(out, 0xFF, size);
    const size_t columns = static_cast<size_t>(width < frame.width ? width : frame.width);
    for (size_t y = 0; y < static_cast<size_t>(height < frame.height ? height : frame.height); ++y) {
        const size_t at = y * static_cast<size_t>(width);
        if (at >= size) break;
        const size_t count = columns < size - at ? columns : size - at;
        std::memcpy(out + at, frame.pixels.data() + y * static_cast<size_t>(frame.width), count);
    }
}

}  // namespace emu
