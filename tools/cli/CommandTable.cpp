// A new option: a field in Options (CommandLine.h), a reader below that
// fills it and answers what is wrong with the value, and a row in kOptions
// naming the commands that take it. A new command: a Command, a row in
// kCommands, its bit in the option rows it takes, and a case in main.cpp.
#include "tools/cli/CommandTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "text/Integer.h"
#include "tools/capture/FingerNames.h"
#include "tools/capture/ParameterCheck.h"

#if !defined(ZOCAP_PLUGIN_FILE_NAME)
#error "the build names the plug-in's file"
#endif

namespace {

// The commands that initialize the plug-in and wait for a scanner, those
// that load it, and those that save images as a capture does.
constexpr CommandSet kEnrollingCommands = commandBit(Command::Live) | commandBit(Command::Enroll);
constexpr CommandSet kSessionCommands = commandBit(Command::Capture) | commandBit(Command::Wait) |
                                        commandBit(Command::Info) | commandBit(Command::Replay) | kEnrollingCommands;
constexpr CommandSet kPluginCommands = kSessionCommands | commandBit(Command::Sensors);
constexpr CommandSet kCapturingCommands =
    commandBit(Command::Capture) | commandBit(Command::Replay) | kEnrollingCommands;
constexpr CommandSet kImageWritingCommands =
    kCapturingCommands | commandBit(Command::Convert) | commandBit(Command::Synth);
constexpr CommandSet kImageSavingCommands = kCapturingCommands | commandBit(Command::Synth);
constexpr CommandSet kSessionChoosingCommands = commandBit(Command::TraceToScenario) | commandBit(Command::Replay);
constexpr CommandSet kEveryCommand = ~CommandSet(0);
constexpr CommandSet kJsonCommands =
    (kPluginCommands & ~commandBit(Command::Replay)) | commandBit(Command::Doctor) | commandBit(Command::TraceSummary);

bool readCount(const std::string& text, long long high, int& out) {
    long long value = 0;
    if (!readInteger(text, 0, high, value)) return false;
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

// ", not 'two'": what was given, after what was wanted.
std::string insteadOf(const std::string& value) { return ", not '" + value + "'"; }

std::string readTouches(const std::string& value, Options& options) {
    return readCount(value, 1000000, options.touches) ? ""
                                                      : "--touches needs a whole number from 0 up" + insteadOf(value);
}

std::string readTimeout(const std::string& value, Options& options) {
    double seconds = 0.0;
    // A day is far beyond any capture session; the bound keeps the
    // millisecond arithmetic in range.
    if (!readReal(value, seconds) || !(seconds >= 0.0) || seconds > 86400.0)
        return "--timeout needs seconds from 0 to 86400" + insteadOf(value);
    options.timeoutSeconds = seconds;
    return "";
}

std::string readParameters(const std::string& value, Options& options) {
    std::string problem = parameterStringProblem(value);
    if (!problem.empty()) return problem;
    options.hasParameters = true;
    options.parameters = value;
    return "";
}

std::string readOutputFolder(const std::string& value, Options& options) {
    if (value.empty()) return "--out needs a directory";
    options.outputDirectory = value;
    return "";
}

std::string readMinQuality(const std::string& value, Options& options) {
    return readCount(value, 100, options.minQuality)
               ? ""
               : "--min-quality needs a whole number from 0 to 100" + insteadOf(value);
}

std::string readFormatList(const std::string& value, Options& options) {
    return readFormats(value, options.formats) ? "" : "--format needs a list of png, iso, wsq, an2k" + insteadOf(value);
}

std::string readFingerCount(const std::string& value, Options& options) {
    return readInteger(value, 1, 1000000, options.fingerCount)
               ? ""
               : "--fingers needs a whole number from 1 to 1000000" + insteadOf(value);
}

std::string readImpressions(const std::string& value, Options& options) {
    return readInteger(value, 1, 1000, options.impressions)
               ? ""
               : "--impressions needs a whole number from 1 to 1000" + insteadOf(value);
}

// Any identity from 0 to 2^64 - 1, in decimal.
std::string readFirstFinger(const std::string& value, Options& options) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long first = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || value[0] < '0' || value[0] > '9' || errno != 0 || *end != '\0')
        return "--first-finger needs a whole number from 0 to 18446744073709551615" + insteadOf(value);
    options.firstFinger = first;
    return "";
}

std::string readFinger(const std::string& value, Options& options) {
    return readCount(value, kLargestFingerCode, options.finger)
               ? ""
               : "--finger needs a finger code from 0 (unknown) to 10" + insteadOf(value);
}

std::string readIsoImage(const std::string& value, Options& options) {
    if (value != "raw" && value != "wsq") return "--iso-image needs raw or wsq" + insteadOf(value);
    options.isoImage = value == "wsq" ? IsoImageCoding::Wsq : IsoImageCoding::Uncompressed;
    return "";
}

std::string readAn2kImage(const std::string& value, Options& options) {
    if (value != "png" && value != "wsq") return "--an2k-image needs png or wsq" + insteadOf(value);
    options.an2kImage = value == "wsq" ? AnsiNistImageCoding::Wsq : AnsiNistImageCoding::Png;
    return "";
}

std::string readBitRate(const std::string& value, Options& options) {
    double rate = 0.0;
    if (!readReal(value, rate) || !(rate > 0.0) || rate > kLargestWsqBitRate)
        return "--wsq-bitrate needs bits per pixel above 0 and at most 8" + insteadOf(value);
    options.wsqBitRate = rate;
    return "";
}

std::string readPpi(const std::string& value, Options& options) {
    return readCount(value, 99999, options.ppi) && options.ppi > 0
               ? ""
               : "--ppi needs pixels per inch from 1 to 99999" + insteadOf(value);
}

// What a receiver accepts in an identifier: printable 7-bit characters, which
// leave out the separators of the format.
bool isPlainText(const std::string& value) {
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string readIdentifier(const char* name, const std::string& value, std::string& field) {
    if (!isPlainText(value)) return std::string(name) + " needs printable ASCII characters" + insteadOf(value);
    field = value;
    return "";
}

std::string readTransactionType(const std::string& value, Options& options) {
    const bool letters = !value.empty() && value.size() <= 16 && std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!letters) return "--tot needs 1 to 16 letters" + insteadOf(value);
    options.transactionType = value;
    return "";
}

std::string readProcess(const std::string& value, Options& options) {
    long long number = 0;
    if (!readInteger(value, 1, UINT32_MAX, number))
        return "--process needs a whole number from 1 up" + insteadOf(value);
    options.process = static_cast<uint32_t>(number);
    return "";
}

std::string readSession(const std::string& value, Options& options) {
    long long number = 0;
    if (!readInteger(value, 1, INT32_MAX, number)) return "--session needs a whole number from 1 up" + insteadOf(value);
    options.session = static_cast<int>(number);
    return "";
}

std::string readPort(const std::string& value, Options& options) {
    return readCount(value, 65535, options.port) ? "" : "--port needs a port number from 0 to 65535" + insteadOf(value);
}

std::string readFingers(const std::string& value, Options& options) {
    std::string problem;
    return readFingerList(value, options.fingers, problem) ? "" : "--fingers: " + problem;
}

std::string readPrints(const std::string& value, Options& options) {
    long long prints = 0;
    if (!readInteger(value, 1, 100, prints)) return "--prints needs a whole number from 1 to 100" + insteadOf(value);
    options.printsPerFinger = static_cast<int>(prints);
    return "";
}

std::string noOperands(const std::vector<std::string>& operands, Options&) {
    return operands.empty() ? "" : "unexpected argument '" + operands.front() + "'";
}

// An enrolment names its fingers and its prints; a live capture takes
// neither.
std::string enrolmentNamed(const std::vector<std::string>& operands, Options& options) {
    std::string problem = noOperands(operands, options);
    if (!problem.empty()) return problem;
    const bool enrols = options.command == Command::Enroll || options.enrol;
    const std::string name = options.command == Command::Enroll ? "enroll" : "live --enroll";
    if (!enrols && (options.wasGiven("--fingers") || options.wasGiven("--prints")))
        return "live takes --fingers and --prints with --enroll only";
    if (enrols && !options.wasGiven("--fingers"))
        return name + " needs --fingers, e.g. --fingers right-index,left-index";
    if (enrols && !options.wasGiven("--prints")) return name + " needs --prints, the accepted prints of each finger";
    if (enrols && options.wasGiven("--touches")) return name + " ends when every print is taken, not after --touches";
    return "";
}

std::string inputAndOutput(const std::vector<std::string>& operands, Options& options) {
    for (const std::string& operand : operands)
        if (operand.empty()) return "unexpected argument ''";
    if (operands.size() > 2) return "unexpected argument '" + operands[2] + "'";
    if (operands.size() < 2) return "convert needs an input file and an output file";
    options.inputPath = operands[0];
    options.outputPath = operands[1];
    return "";
}

std::string oneLog(const std::vector<std::string>& operands, Options& options) {
    if (operands.size() > 1) return "unexpected argument '" + operands[1] + "'";
    if (operands.empty() || operands[0].empty())
        return commandRow(options.command).name + std::string(" needs the trace log to read");
    options.logPath = operands[0];
    return "";
}

// replay takes the log to convert, or with --scenario a scenario instead.
std::string logOrScenario(const std::vector<std::string>& operands, Options& options) {
    if (!options.wasGiven("--scenario")) return oneLog(operands, options);
    if (!operands.empty()) return "replay takes a trace log or --scenario FILE, not both";
    for (const char* option : {"--process", "--session", "--frames"})
        if (options.wasGiven(option))
            return std::string(option) + " chooses from a trace log; a scenario is replayed whole";
    return "";
}

const std::vector<CommandRow> kCommands = {
    {Command::Capture, "capture", "", noOperands,
     "(default) wait for a scanner and capture touches; each image is saved as "
     "<sensor id>-<number>-<date>-<time>.png (and .wsq, .fir or .an2, as --format lists) and shown, with the "
     "timeline, in the folder's index.html"},
    {Command::Wait, "wait", "", noOperands, "wait until a scanner is plugged, report it and exit"},
    {Command::Info, "info", "", noOperands, "wait for a scanner and list its information strings"},
    {Command::Sensors, "sensors", "", noOperands, "print the sensor table and exit"},
    {Command::Doctor, "doctor", "", noOperands,
     "check, reading their headers, the plug-in and the scanner library it would load: where from, architecture, "
     "exports; on Linux the system's loader also tries the scanner library in a child process; one verdict line "
     "and a remedy for each problem (exit status 1 if any)"},
    {Command::Convert, "convert", "IN OUT", inputAndOutput,
     "convert an image file, keeping its resolution; the format of each is named by its extension: .png, .wsq, "
     ".fir (ISO/IEC 19794-4) or .an2 (ANSI/NIST-ITL); loads no plug-in"},
    {Command::TraceToScenario, "trace-to-scenario", "LOG", oneLog,
     "turn a tracing library's log into an emulator scenario that answers as the scanner library did (to FILE, or "
     "printed); lists the sessions found and takes the last one of the process that made the most calls unless "
     "told otherwise"},
    {Command::Replay, "replay", "LOG", logOrScenario,
     "convert and play it at once: the plug-in against the emulator (--scanner-lib names it); with the plug-in's "
     "host edge in the log the traced host's calls are made again from its threads and callbacks, and each call "
     "and callback is printed, else the timeline is printed as capture prints it, with the host it stands in for "
     "named; the scenario is kept in the --out folder; recorded frames, when the log has them, stand in for "
     "synthetic prints; with --scenario FILE in place of LOG, a scenario (one trace-to-scenario wrote, edited or "
     "not) is played as it stands and its host steps are made"},
    {Command::Live, "live", "", enrolmentNamed,
     "capture as capture does, and show the person at the scanner a page: the scanner, each image as it comes with "
     "its quality and what to do, and the prints taken; served on 127.0.0.1 only, at an address with a random key "
     "that the tool prints (open it in any browser on this machine); with --enroll, an enrolment on the page"},
    {Command::Enroll, "enroll", "", enrolmentNamed,
     "ask for each finger of --fingers in turn by name and take --prints accepted prints of each, a finger lifted "
     "between prints, turning fake fingers and prints below --min-quality away with what to do; saves every image "
     "as capture does and one ANSI/NIST-ITL transaction (enrolment-....an2) of every finger with its position and "
     "quality"},
    {Command::Synth, "synth", "", noOperands,
     "write a test set of synthetic fingerprints: every impression of each finger, named "
     "finger-<F>-impression-<K> in each format --format lists, with manifest.csv (file, finger, impression, class, "
     "quality) and a README; the same options give the same bytes on every run and platform; loads no plug-in"},
    {Command::TraceSummary, "trace-summary", "LOG", oneLog,
     "sessions, scanners, captures, touches, fake fingers and every failure by entry point and error, for reading a "
     "long log"},
};

const std::vector<OptionRow> kOptions = {
    {"--plugin", nullptr, "PATH", kPluginCommands | commandBit(Command::Doctor),
     [](const std::string& value, Options& options) {
         options.pluginPath = value;
         return std::string();
     },
     "the plug-in library (default: " ZOCAP_PLUGIN_FILE_NAME " next to this program)"},
    {"--scanner-lib", nullptr, "PATH", kPluginCommands | commandBit(Command::Doctor),
     [](const std::string& value, Options& options) {
         options.scannerLibraryPath = value;
         return std::string();
     },
     "load the scanner library from PATH first, so that the plug-in uses that copy (default: the usual search)"},
    {"--params", nullptr, "STRING", kSessionCommands, readParameters,
     "parameter string applied to each scanner before the capture, e.g. LFD=1&LFD_LEVEL=3; checked first by the "
     "plug-in's rules"},
    {"--touches", nullptr, "N", kCapturingCommands & ~commandBit(Command::Enroll), readTouches,
     "stop after N touches; a fake finger counts as one; 0 means until the timeout or Ctrl-C (default 1; replay "
     "and live: 0)"},
    {"--timeout", nullptr, "SECONDS", kSessionCommands, readTimeout,
     "give up after this long; 0 means never (default 0; replay: as long as the traced session)"},
    {"--out", nullptr, "DIR", kCapturingCommands, readOutputFolder, "where the image files go (default: captures)"},
    {"--out", nullptr, "DIR", commandBit(Command::Synth), readOutputFolder, "where the test set goes (needed)"},
    {"--fingers", nullptr, "N", commandBit(Command::Synth), readFingerCount, "how many fingers (needed)"},
    {"--impressions", nullptr, "K", commandBit(Command::Synth), readImpressions,
     "how many impressions of each finger, each a touch of its own (needed)"},
    {"--first-finger", nullptr, "F", commandBit(Command::Synth), readFirstFinger,
     "the identity of the first finger; the others follow it (default: 0)"},
    {"--out", nullptr, "FILE", commandBit(Command::TraceToScenario),
     [](const std::string& value, Options& options) {
         options.scenarioPath = value;
         return std::string();
     },
     "write the scenario to FILE; - prints it (default: printed)"},
    {"--min-quality", nullptr, "N", kCapturingCommands, readMinQuality,
     "a touch whose image's quality figure (0 to 100, see docs/QUALITY.md) is below N is reported as too poor, "
     "with what pulled it down, and not counted: the person is asked to touch again (default 0)"},
    {"--format", nullptr, "FORMAT", kImageSavingCommands, readFormatList,
     "png: 8-bit grey PNG at 500 dpi (default); iso: an ISO/IEC 19794-4:2005 finger image record (.fir), 500 ppi, "
     "one image per record; wsq: a WSQ-compressed image (.wsq); an2k: an ANSI/NIST-ITL 1-2011 transaction with one "
     "Type-14 image (.an2); a list such as png,wsq,an2k saves each image in each",
     "png iso wsq an2k"},
    {"--finger", nullptr, "N", kImageWritingCommands & ~commandBit(Command::Enroll), readFinger,
     "the finger position the records state: 0 unknown (default; convert: the input's), 1-5 right thumb to little, "
     "6-10 left"},
    {"--iso-image", nullptr, "KIND", kImageWritingCommands, readIsoImage,
     "raw (default) or wsq: the image inside ISO records", "raw wsq"},
    {"--an2k-image", nullptr, "KIND", kImageWritingCommands, readAn2kImage,
     "wsq (default) or png: the image inside ANSI/NIST-ITL", "wsq png"},
    {"--wsq-bitrate", nullptr, "BPP", kImageWritingCommands, readBitRate,
     "WSQ target bits per pixel, above 0 up to 8 (default 0.75, about 15:1)"},
    {"--ppi", nullptr, "N", commandBit(Command::Convert), readPpi,
     "the resolution in pixels per inch of an input that records none, which ISO and ANSI/NIST-ITL records need "
     "(500 for these scanners), 1 to 99999; an input that records a resolution keeps it, and another --ppi is "
     "refused"},
    {"--tot", nullptr, "TYPE", kImageWritingCommands, readTransactionType,
     "ANSI/NIST-ITL type of transaction (1.004), 1 to 16 letters, as the receiving system defines it (default CAPT)"},
    {"--dai", nullptr, "ID", kImageWritingCommands,
     [](const std::string& value, Options& options) {
         return readIdentifier("--dai", value, options.destinationAgency);
     },
     "ANSI/NIST-ITL destination agency (1.007), as the receiving system assigns it (default UNASSIGNED)"},
    {"--ori", nullptr, "ID", kImageWritingCommands,
     [](const std::string& value, Options& options) {
         return readIdentifier("--ori", value, options.originatingAgency);
     },
     "ANSI/NIST-ITL originating agency (1.008 and the image's source agency 14.004; default UNASSIGNED)"},
    {"--tcn", nullptr, "ID", commandBit(Command::Convert),
     [](const std::string& value, Options& options) { return readIdentifier("--tcn", value, options.controlNumber); },
     "ANSI/NIST-ITL transaction control number (1.009; default: the output file's name, letters, digits, '-', '_' "
     "and '.' kept, any other character as '_')"},
    {"--port", nullptr, "PORT", commandBit(Command::Live), readPort,
     "the port the page is served on, on 127.0.0.1 only (default: any free port)"},
    {"--enroll", nullptr, nullptr, commandBit(Command::Live),
     [](const std::string&, Options& options) {
         options.enrol = true;
         return std::string();
     },
     "run an enrolment (--fingers, --prints, as enroll does) instead of a count of touches, shown on the page"},
    {"--fingers", nullptr, "LIST", kEnrollingCommands, readFingers,
     "the fingers to enrol, in order: right-thumb, right-index, right-middle, right-ring, right-little, the same "
     "for left, or their codes 1 to 10, e.g. right-index,left-index"},
    {"--prints", nullptr, "N", kEnrollingCommands, readPrints, "accepted prints to take of each finger, 1 to 100"},
    {"--process", nullptr, "PID", kSessionChoosingCommands, readProcess,
     "the traced process whose session to take (default: the one that made the most calls)"},
    {"--session", nullptr, "N", kSessionChoosingCommands, readSession,
     "which of its sessions, counted from 1 (default: the last)"},
    {"--scenario", nullptr, "FILE", commandBit(Command::Replay),
     [](const std::string& value, Options& options) {
         options.scenarioPath = value;
         return value.empty() ? std::string("--scenario needs the scenario file to replay") : std::string();
     },
     "replay this scenario instead of converting a log: the emulator plays it and the replay makes its host steps "
     "(a host step it cannot read is refused, with its line, before anything runs)"},
    {"--frames", nullptr, "DIR", kSessionChoosingCommands,
     [](const std::string& value, Options& options) {
         options.framesFolder = value;
         return std::string();
     },
     "where the recorded frames are now (default: where the tracer wrote them if there, else the log's folder)"},
    {"--json", nullptr, nullptr, kJsonCommands,
     [](const std::string&, Options& options) {
         options.json = true;
         return std::string();
     },
     "print JSON Lines instead of text: one object per event or finding, each with its type and its time in ISO "
     "8601 (fields in docs/INTEGRATION.md); errors are also told on the error stream as text"},
    {"--help", "-h", nullptr, kEveryCommand,
     [](const std::string&, Options& options) {
         options.help = true;
         return std::string();
     },
     "this text"},
    {"--version", nullptr, nullptr, kPluginCommands & ~commandBit(Command::Replay),
     [](const std::string&, Options& options) {
         options.version = true;
         return std::string();
     },
     "the tool's version and the plug-in's"},
};

}  // namespace

const std::vector<CommandRow>& commandRows() { return kCommands; }

std::string commandNamesOf(CommandSet commands) {
    std::string names;
    size_t count = 0;
    for (const CommandRow& row : kCommands)
        if (commands & commandBit(row.command)) {
            names += (names.empty() ? "" : ", ") + std::string(row.name);
            ++count;
        }
    return count == kCommands.size() ? std::string() : names;
}
const std::vector<OptionRow>& optionRows() { return kOptions; }

const CommandRow* commandNamed(const std::string& name) {
    for (const CommandRow& row : kCommands)
        if (name == row.name) return &row;
    return nullptr;
}

const CommandRow& commandRow(Command command) {
    for (const CommandRow& row : kCommands)
        if (row.command == command) return row;
    return kCommands.front();
}

namespace {
bool named(const OptionRow& row, const std::string& name) {
    return name == row.name || (row.shortName && name == row.shortName);
}
}  // namespace

const OptionRow* optionFor(Command command, const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (named(row, name) && (row.commands & commandBit(command))) return &row;
    return nullptr;
}

bool isOptionName(const std::string& name) {
    return std::any_of(kOptions.begin(), kOptions.end(), [&](const OptionRow& row) { return named(row, name); });
}
