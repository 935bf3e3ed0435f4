// What the user asked for on the command line: one parse for every command,
// driven by the rows of tools/cli/CommandTable.cpp.
#ifndef TOOLS_COMMANDLINE_H
#define TOOLS_COMMANDLINE_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/wsq/WsqCodec.h"

enum class Command {
    Capture,          // wait for a scanner, capture touches, save each image
    Wait,             // wait for a scanner and report it
    Info,             // wait for a scanner and list its information strings
    Sensors,          // print the sensor table only
    Doctor,           // check what the plug-in would load, loading nothing
    Convert,          // convert an image file to another format, loading nothing
    TraceToScenario,  // a trace log's session as an emulator scenario
    TraceSummary,     // what a trace log says, for a person
    Replay,           // a trace log's session played under the plug-in
    Live,             // capture (or enrol) with a page the person at the scanner sees
    Enroll,           // N accepted prints of each finger in turn, one transaction of all
    Synth             // a test set of synthetic fingers' impressions, loading nothing
};

enum class ImageFormat {
    Png,        // 8-bit grey PNG recording 500 dpi
    IsoRecord,  // ISO/IEC 19794-4:2005 finger image record
    Wsq,        // WSQ-compressed image
    AnsiNist    // ANSI/NIST-ITL 1-2011 transaction with one Type-14 image
};

// Not given on the command line: convert keeps the input's finger position.
const int kFingerNotGiven = -1;

struct Options {
    Command command = Command::Capture;
    // Named on the command line rather than taken by default.
    bool commandGiven = false;
    // Empty: the plug-in's file name in the tool's own directory.
    std::string pluginPath;
    // Empty: the plug-in finds the scanner library by the usual search.
    std::string scannerLibraryPath;
    bool hasParameters = false;
    std::string parameters;
    // Touches to capture before stopping; 0 means no limit.
    int touches = 1;
    // Seconds from initialize until the tool gives up; 0 means no limit.
    double timeoutSeconds = 0.0;
    std::string outputDirectory = "captures";
    // Each image is saved once in each format.
    std::vector<ImageFormat> formats = {ImageFormat::Png};
    int finger = kFingerNotGiven;
    IsoImageCoding::Kind isoImage = IsoImageCoding::Uncompressed;
    AnsiNistImageCoding an2kImage = AnsiNistImageCoding::Wsq;
    double wsqBitRate = kDefaultWsqBitRate;
    // convert: the resolution, in pixels per inch, of an input that records
    // none; 0: not given.
    int ppi = 0;
    // ANSI/NIST-ITL: what the receiving system assigns (1.004, 1.007, 1.008)
    // and, for convert, the control number (1.009); empty: the defaults and,
    // for the control number, a safe form of the file's name.
    std::string transactionType;
    std::string destinationAgency;
    std::string originatingAgency;
    std::string controlNumber;
    // convert: the file to read and the file to write.
    std::string inputPath;
    std::string outputPath;
    // capture: a touch whose image's quality figure is lower is not counted,
    // and the person is asked to touch again; 0 keeps every touch.
    int minQuality = 0;
    // The trace commands: the log, where trace-to-scenario writes ("-" or
    // empty: printed), where the recorded frames are now, and which session
    // (process 0: the busiest; session 0: its last).
    std::string logPath;
    std::string scenarioPath;
    std::string framesFolder;
    uint32_t process = 0;
    int session = 0;
    // synth: how many fingers from which identity, and impressions of each.
    long long fingerCount = 0;
    long long impressions = 0;
    uint64_t firstFinger = 0;
    bool help = false;
    bool version = false;
    // live: the port of the page on 127.0.0.1, 0 for any free one; whether
    // the session is an enrolment.
    int port = 0;
    bool enrol = false;
    // enroll, live --enroll: the finger codes in the order asked for, and
    // the accepted prints to take of each.
    std::vector<int> fingers;
    int printsPerFinger = 0;
    // Standard output as JSON Lines (tools/cli/JsonLines.h) instead of text.
    bool json = false;
    // capture: start a capture at each plug (a replay of a host that ran
    // none starts none).
    bool startsCaptures = true;
    // The options given, by name ("--touches"), for defaults that depend on
    // whether the user chose.
    std::set<std::string> given;

    bool wasGiven(const std::string& name) const { return given.count(name) != 0; }
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;
    Options options;
};

// arguments[0] is the program.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// zocap --help: every command and every option.
std::string usageText();

// zocap COMMAND --help: that command and only the options it takes.
std::string commandUsageText(Command command);

// "zocap 1.0.0".
std::string versionText();

// The plug-in's file name in the directory of the program named argv[0], or,
// when it is not there, in the library folder of the tree the tool was
// installed into.
std::string defaultPluginPath(const char* argv0);

#endif
