#include "tools/capture/ScannerWatch.h"

#include "platform/diagnostics.h"
#include "platform/entry_call_typed.h"
#include "scanner/ScanApi.h"

namespace {

struct EntryPoint {
    const char* name;
    uint32_t argumentBytes;
};

const EntryPoint kEntryPoints[] = {
#define WATCH_ENTRY_POINT(result, name, params, args) \
    {#name, platformArgumentBytes(static_cast<result(*) params>(nullptr))},
    FTR_SCAN_ENTRY_POINTS(WATCH_ENTRY_POINT)
#undef WATCH_ENTRY_POINT
};

typedef int32_t (*ScenarioState)(char* message, int32_t size);

// The plug-in retries a scanner it passed over every 100 ms: a few rounds
// make the pattern plain.
const int32_t kOpeningsToJudge = 3;

}  // namespace

ScannerWatch::ScannerWatch(const char* fileName) {
    if (platformLoadedLibraryPath(fileName).empty()) return;
    library_ = platformLoadLibrary(fileName);
    callCount_ = reinterpret_cast<CallCount>(platformLookupSymbol(library_, "emuCallCount"));
    restart();
}

ScannerWatch::~ScannerWatch() { platformFreeLibrary(library_); }

std::string ScannerWatch::missingEntryPoints() const {
    if (!library_) return std::string();
    std::string missing;
    for (const EntryPoint& entry : kEntryPoints)
        if (!platformLookupEntryPoint(library_, entry.name, entry.argumentBytes))
            missing += (missing.empty() ? "" : ", ") + std::string(entry.name);
    if (missing.empty()) return missing;
    const std::string path =
        platformModulePathOf(reinterpret_cast<const void*>(platformLookupSymbol(library_, "ftrScanOpenDevice")));
    return "the scanner library " + (path.empty() ? std::string("ftrScanAPI.dll") : path) + " lacks " + missing;
}

bool ScannerWatch::emulatorWithoutScenario() const {
    ScenarioState state = reinterpret_cast<ScenarioState>(platformLookupSymbol(library_, "emuScenarioState"));
    char message[8] = {};
    return state && state(message, sizeof message) == 0;
}

int32_t ScannerWatch::calls(const char* entryPoint) const { return callCount_ ? callCount_(entryPoint) : 0; }

void ScannerWatch::restart() {
    sized_ = calls("ftrScanGetImageSize");
    configured_ = calls("ftrScanSetOptions");
    identified_ = calls("ftrScanGetDeviceInfo");
    identifying_ = told_ = false;
}

// The plug-in opens a scanner, reads its image size, sets its options and
// identifies it (device information, serial number) before event 21: where
// the calls stop tells where it gave up. A size it refuses it asks for again
// at each retry, every 100 ms; a scanner it cannot identify ends its watch.
ScannerWatch::Verdict ScannerWatch::judge() {
    if (told_ || !callCount_) return Verdict();
    if (calls("ftrScanGetDeviceInfo") > identified_) {
        // Identified, event 21 would have come by the next question.
        if (!identifying_) {
            identifying_ = true;
            return Verdict();
        }
        told_ = true;
        return Verdict{
            "the plug-in opened the attached scanner and gave up on it: the scanner cannot be identified "
            "(its device information is not read), and the plug-in watches for no other",
            true};
    }
    if (calls("ftrScanGetImageSize") - sized_ >= kOpeningsToJudge && calls("ftrScanSetOptions") == configured_) {
        told_ = true;
        return Verdict{
            "the plug-in opens the attached scanner and passes over it: it refuses the image size the "
            "scanner reports (none, or one it cannot hold); waiting for another scanner",
            false};
    }
    return Verdict();
}
