#include "tools/cli/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "tools/capture/ParameterCheck.h"
#include "tools/trace/TraceCommands.h"
#include "imaging/wsq/WsqCodec.h"
#include "platform/diagnostics.h"

#if !defined(ZOCAP_PLUGIN_FILE_NAME) || !defined(ZOCAP_INSTALLED_PLUGIN_DIR) || !defined(ZOCAP_TOOL_VERSION)
#error "the build names the plug-in's file, its installed folder and the tool's version"
#endif

namespace {

bool readCount(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 1000000) return false;
    out = static_cast<int>(value);
    return true;
}

bool readReal(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0';
}

bool readSeconds(const std::string& text, double& out) {
    double value = 0.0;
    // A day is far beyond any capture session; the bound keeps the
    // millisecond arithmetic in range.
    if (!readReal(text, value) || !(value >= 0.0) || value > 86400.0) return false;
    out = value;
    return true;
}

bool readFormat(const std::string& text, ImageFormat& out) {
    if (text == "png") out = ImageFormat::Png;
    else if (text == "iso") out = ImageFormat::IsoRecord;
    else if (text == "wsq") out = ImageFormat::Wsq;
    else if (text == "an2k") out = ImageFormat::AnsiNist;
    else return false;
    return true;
}

// "png,wsq,an2k": each format once, in the order given.
bool readFormats(const std::string& text, std::vector<ImageFormat>& out) {
    std::vector<ImageFormat> formats;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        ImageFormat format;
        if (!readFormat(text.substr(start, comma == std::string::npos ? comma : comma - start), format)) return false;
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) formats.push_back(format);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out = formats;
    return true;
}

bool readBitRate(const std::string& text, double& out) {
    double value = 0.0;
    if (!readReal(text, value) || !(value > 0.0) || value > kLargestWsqBitRate) return false;
    out = value;
    return true;
}

// The operands of convert, IN then OUT.
bool takeOperand(const std::string& argument, Options& options) {
    if (options.command != Command::Convert) return false;
    std::string& slot = options.inputPath.empty() ? options.inputPath : options.outputPath;
    if (!options.outputPath.empty() || argument.empty()) return false;
    slot = argument;
    return true;
}

std::string setImageOption(const std::string& name, const std::string& value, Options& options) {
    if (name == "--format") {
        if (!readFormats(value, options.formats)) return "--format needs a list of png, iso, wsq, an2k, not '" + value + "'";
    } else if (name == "--finger") {
        if (!readCount(value, options.finger) || options.finger > kLargestFingerCode)
            return "--finger needs a finger code from 0 (unknown) to 10, not '" + value + "'";
    } else if (name == "--iso-image") {
        if (value != "raw" && value != "wsq") return "--iso-image needs raw or wsq, not '" + value + "'";
        options.isoImage = value == "wsq" ? IsoImageCoding::Wsq : IsoImageCoding::Uncompressed;
    } else if (name == "--an2k-image") {
        if (value != "png" && value != "wsq") return "--an2k-image needs png or wsq, not '" + value + "'";
        options.an2kImage = value == "wsq" ? AnsiNistImageCoding::Wsq : AnsiNistImageCoding::Png;
    } else if (!readBitRate(value, options.wsqBitRate)) {
        return "--wsq-bitrate needs bits per pixel above 0 and at most 8, not '" + value + "'";
    }
    return std::string();
}

bool isImageOption(const std::string& name) {
    return name == "--format" || name == "--finger" || name == "--iso-image" || name == "--an2k-image" ||
           name == "--wsq-bitrate";
}

bool readCommand(const std::string& word, Command& out) {
    if (word == "capture") out = Command::Capture;
    else if (word == "wait") out = Command::Wait;
    else if (word == "info") out = Command::Info;
    else if (word == "sensors") out = Command::Sensors;
    else if (word == "doctor") out = Command::Doctor;
    else if (word == "convert") out = Command::Convert;
    else return false;
    return true;
}

// Splits "--name=value" so that both spellings of an option read alike.
void splitOption(const std::string& argument, std::string& name, std::string& value, bool& hasValue) {
    std::string::size_type equals = argument.find('=');
    hasValue = equals != std::string::npos;
    name = hasValue ? argument.substr(0, equals) : argument;
    value = hasValue ? argument.substr(equals + 1) : std::string();
}

}  // namespace

ParsedCommandLine parseCommandLine(int argc, const char* const* argv) {
    ParsedCommandLine result;
    Options& options = result.options;
    bool commandSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument.compare(0, 2, "--") != 0) {
            if (commandSeen && takeOperand(argument, options)) continue;
            if (commandSeen || !readCommand(argument, options.command)) {
                result.error = "unexpected argument '" + argument + "'";
                return result;
            }
            commandSeen = true;
            continue;
        }
        std::string name, value;
        bool hasValue = false;
        splitOption(argument, name, value, hasValue);
        if (name == "--help" || name == "--version") {
            (name == "--help" ? options.help : options.version) = true;
            continue;
        }
        if (name != "--plugin" && name != "--scanner-lib" && name != "--params" && name != "--touches" &&
            name != "--timeout" && name != "--out" && name != "--min-quality" && !isImageOption(name)) {
            result.error = "unknown option '" + name + "'";
            return result;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                result.error = "option " + name + " needs a value";
                return result;
            }
            value = argv[++i];
        }
        if (name == "--plugin") {
            options.pluginPath = value;
        } else if (name == "--scanner-lib") {
            options.scannerLibraryPath = value;
        } else if (name == "--params") {
            result.error = parameterStringProblem(value);
            if (!result.error.empty()) return result;
            options.hasParameters = true;
            options.parameters = value;
        } else if (name == "--touches") {
            if (!readCount(value, options.touches)) {
                result.error = "--touches needs a whole number from 0 up, not '" + value + "'";
                return result;
            }
        } else if (name == "--timeout") {
            if (!readSeconds(value, options.timeoutSeconds)) {
                result.error = "--timeout needs seconds from 0 to 86400, not '" + value + "'";
                return result;
            }
        } else if (name == "--min-quality") {
            if (!readCount(value, options.minQuality) || options.minQuality > 100) {
                result.error = "--min-quality needs a whole number from 0 to 100, not '" + value + "'";
                return result;
            }
        } else if (isImageOption(name)) {
            result.error = setImageOption(name, value, options);
            if (!result.error.empty()) return result;
        } else if (value.empty()) {
            result.error = "--out needs a directory";
            return result;
        } else {
            options.outputDirectory = value;
        }
    }
    if (options.command == Command::Convert && options.outputPath.empty()) {
        result.error = "convert needs an input file and an output file";
        return result;
    }
    result.ok = true;
    return result;
}

std::string usageText() {
    return "usage: zocap [command] [options]\n"
           "\n"
           "Loads a fingerprint-capture plug-in, prints its sensor table and every\n"
           "event it raises, with the time in seconds since the tool started.\n"
           "\n"
           "commands:\n"
           "  capture   (default) wait for a scanner and capture touches; each image\n"
           "            is saved as <sensor id>-<number>-<date>-<time>.png (and .wsq,\n"
           "            .fir or .an2, as --format lists) and shown, with the\n"
           "            timeline, in the folder's index.html\n"
           "  wait      wait until a scanner is plugged, report it and exit\n"
           "  info      wait for a scanner and list its information strings\n"
           "  sensors   print the sensor table and exit\n"
           "  doctor    check, without loading them, the plug-in and the scanner library\n"
           "            it would load: where from, architecture, exports; one verdict\n"
           "            line and a remedy for each problem (exit status 1 if any)\n"
           "  convert IN OUT\n"
           "            convert an image file, keeping its resolution; the format of each\n"
           "            is named by its extension: .png, .wsq, .fir (ISO/IEC 19794-4)\n"
           "            or .an2 (ANSI/NIST-ITL); loads no plug-in\n" +
           traceCommandsUsage() +
           "\n"
           "options:\n"
           "  --plugin PATH       the plug-in library (default: " ZOCAP_PLUGIN_FILE_NAME
           " next to\n"
           "                      this program)\n"
           "  --scanner-lib PATH  load the scanner library from PATH first, so that the\n"
           "                      plug-in uses that copy (default: the usual search)\n"
           "  --params STRING     parameter string applied to each scanner before the\n"
           "                      capture, e.g. LFD=1&LFD_LEVEL=3; checked first by the\n"
           "                      plug-in's rules\n"
           "  --touches N         capture: stop after N touches; a fake finger counts as\n"
           "                      one; 0 means until the timeout or Ctrl-C (default 1)\n"
           "  --timeout SECONDS   give up after this long; 0 means never (default 0)\n"
           "  --out DIR           where the image files go (default: captures)\n"
           "  --min-quality N     capture: a touch whose image's quality figure (0 to\n"
           "                      100, see docs/QUALITY.md) is below N is reported as\n"
           "                      too poor, with what pulled it down, and not counted:\n"
           "                      the person is asked to touch again (default 0)\n"
           "  --format FORMAT     png: 8-bit grey PNG at 500 dpi (default); iso: an\n"
           "                      ISO/IEC 19794-4:2005 finger image record (.fir),\n"
           "                      500 ppi, one image per record; wsq: a WSQ-compressed\n"
           "                      image (.wsq); an2k: an ANSI/NIST-ITL 1-2011\n"
           "                      transaction with one Type-14 image (.an2); a list\n"
           "                      such as png,wsq,an2k saves each image in each\n"
           "  --finger N          the finger position the records state: 0 unknown\n"
           "                      (default), 1-5 right thumb to little, 6-10 left\n"
           "  --iso-image KIND    raw (default) or wsq: the image inside ISO records\n"
           "  --an2k-image KIND   wsq (default) or png: the image inside ANSI/NIST-ITL\n"
           "  --wsq-bitrate BPP   WSQ target bits per pixel, above 0 up to 8\n"
           "                      (default 0.75, about 15:1)\n"
           "  -h, --help          this text\n"
           "  --version           the tool's version and the plug-in's\n"
           "\n"
           "exit status: 0 done, 1 an error (named), 2 a usage error, 3 timed out,\n"
           "130 interrupted (Ctrl-C; the plug-in is finalized first).\n"
           "\n"
           "The tracing scanner library logs to ZOCAP_TRACE_LOG (capped at ZOCAP_TRACE_MAX_MB,\n"
           "default 64); with ZOCAP_TRACE_FRAMES=DIR it also saves every frame as a PNG:\n"
           "fingerprints of whoever touched the scanner, biometric data to protect.\n";
}

std::string versionText() { return "zocap " ZOCAP_TOOL_VERSION; }

std::string defaultPluginPath(const char* argv0) {
    std::string program = argv0 ? argv0 : "";
    std::string::size_type slash = program.find_last_of("/\\");
    if (slash == std::string::npos) return ZOCAP_PLUGIN_FILE_NAME;
    const std::string toolDirectory = program.substr(0, slash + 1);
    const std::string beside = toolDirectory + ZOCAP_PLUGIN_FILE_NAME;
    const std::string installed = toolDirectory + ZOCAP_INSTALLED_PLUGIN_DIR + "/" + ZOCAP_PLUGIN_FILE_NAME;
    if (std::string(ZOCAP_INSTALLED_PLUGIN_DIR).empty() || std::ifstream(platformFileSystemPath(beside)) ||
        !std::ifstream(platformFileSystemPath(installed)))
        return beside;
    return installed;
}
