// What the user asked for on the command line.
#ifndef TOOLS_COMMANDLINE_H
#define TOOLS_COMMANDLINE_H

#include <string>
#include <vector>

#include "imaging/records/AnsiNistTransaction.h"
#include "imaging/records/IsoRecord.h"
#include "imaging/wsq/WsqCodec.h"

enum class Command {
    Capture,  // wait for a scanner, capture touches, save each image
    Wait,     // wait for a scanner and report it
    Info,     // wait for a scanner and list its information strings
    Sensors,  // print the sensor table only
    Doctor,   // check what the plug-in would load, loading nothing
    Convert   // convert an image file to another format, loading nothing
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
    // convert: the file to read and the file to write.
    std::string inputPath;
    std::string outputPath;
    // capture: a touch whose image's quality figure is lower is not counted,
    // and the person is asked to touch again; 0 keeps every touch.
    int minQuality = 0;
    bool help = false;
    bool version = false;
    // capture: start a capture at each plug (a replay of a host that ran
    // none starts none).
    bool startsCaptures = true;
};

struct ParsedCommandLine {
    bool ok = false;
    std::string error;
    Options options;
};

ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

std::string usageText();

// "zocap 1.0.0".
std::string versionText();

// The plug-in's file name in the directory of the program named argv[0], or,
// when it is not there, in the library folder of the tree the tool was
// installed into.
std::string defaultPluginPath(const char* argv0);

#endif
